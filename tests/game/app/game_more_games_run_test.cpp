// The more-games panel in the whole program, headless: on the main menu the
// panel's grip appears once the promotion pages that ship with the game have
// been copied into the saved-data folder; a tap on the grip opens the panel
// over the menu on those pages, with the content page's title in the header,
// and the pages' own Close button closes it; opened again, on the same page,
// the panel's new header shows the title again.
// The program is driven by input lines and looked at through "shot PATH".
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/app/frame_shots.h"
#include "tests/game/app/game_environment.h"
#include "tests/game/app/hold_taps.h"
#include "tests/support/child_process.h"

namespace {

struct Colour {
  int r, g, b;
};

bool Near(const al_test::Shot& shot, int x, int y, Colour want) {
  if (shot.rgb.empty()) return false;
  const unsigned char* p = shot.At(x, y);
  constexpr int kTolerance = 12;  // the window's framebuffer may be 16-bit
  return std::abs(p[0] - want.r) <= kTolerance && std::abs(p[1] - want.g) <= kTolerance &&
         std::abs(p[2] - want.b) <= kTolerance;
}

// Places of the phone screen (480 x 320 points). The demo's site puts the grip
// at the bottom right (352..457, 285..); the pages paint a header bar of 36
// points, a dark content page and a footer bar of 40 points with "Close" at
// its right end.
constexpr Colour kGripAmber = {239, 162, 49};
constexpr Colour kHeaderBar = {132, 76, 24};
constexpr Colour kPageBackground = {42, 28, 22};
constexpr Colour kEveningSky = {74, 42, 40};

bool GripShown(const al_test::Shot& shot) {
  return Near(shot, 360, 315, kGripAmber) && Near(shot, 400, 318, kGripAmber);
}
bool PanelShown(const al_test::Shot& shot) {
  return Near(shot, 470, 10, kHeaderBar) && Near(shot, 4, 150, kPageBackground) && !GripShown(shot);
}
bool MenuShown(const al_test::Shot& shot) {
  return Near(shot, 20, 150, kEveningSky) && GripShown(shot);
}
// The header page writes the content page's title ("More games") in light
// bold letters at the left end of its dark bar; without it the bar is empty.
bool TitleShown(const al_test::Shot& shot) {
  if (shot.rgb.empty()) return false;
  int light = 0;
  for (int y = 4; y < 32; ++y) {
    for (int x = 6; x < 160; ++x) {
      const unsigned char* p = shot.At(x, y);
      if (p[0] > 200 && p[1] > 185 && p[2] > 150) ++light;
    }
  }
  return light >= 40;
}

const auto Tap = al_test::TapLines;

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(GameMoreGamesRun, TheGripOpensThePromotionPagesOverTheMenuAndTheirCloseButtonClosesThem) {
  al_test::TempFolder data("al_game_more_games");
  const std::filesystem::path saves = gamerun::CopySavedPlayer(data.path());

  // Pictures are asked for every half second until each step's sight shows.
  // The panel is opened twice: a header without its title, once the panel is
  // shown whole, is looked at for a few pictures and then told.
  enum Step { kWaitForMenu, kWaitForGrip, kWaitForPanel, kWaitForMenuAgain, kDone };
  constexpr int kOpenings = 2;
  constexpr int kPicturesWithoutTitle = 6;
  Step step = kWaitForMenu;
  int openings = 0;
  int shownWithoutTitle = 0;
  size_t tappedAt = 0;  // the output's length when the grip was last tapped
  std::vector<int> untitledOpenings;
  al_test::ShotTaker shots(data.path());
  std::string openPicture;
  al_test::HoldTaps holds;  // the logos and the intro tapped through
  const auto respond = [&](const std::string& out) {
    al_test::Reply reply{holds.Next(out)};
    if (step == kWaitForMenu) {
      if (out.find("menu: active\n") == std::string::npos) return reply;
      step = kWaitForGrip;
    }
    if (const std::optional<al_test::Shot> shot = shots.Arrived(out)) {
      if (step == kWaitForGrip && GripShown(*shot)) {
        reply.input += Tap(400, 305);
        tappedAt = out.size();
        shownWithoutTitle = 0;
        ++openings;
        step = kWaitForPanel;
      } else if (step == kWaitForPanel && PanelShown(*shot) &&
                 out.find("menu: more-games panel shown\n", tappedAt) != std::string::npos) {
        // The game's own line for the panel shown whole comes too (tools/screenshot waits for it).
        const bool titled = TitleShown(*shot);
        if (!titled && ++shownWithoutTitle == kPicturesWithoutTitle) untitledOpenings.push_back(openings);
        if (titled || shownWithoutTitle >= kPicturesWithoutTitle) {
          if (openPicture.empty()) openPicture = shots.Path(shots.count());
          reply.input += Tap(437, 301);  // the footer page's Close
          step = kWaitForMenuAgain;
        }
      } else if (step == kWaitForMenuAgain && MenuShown(*shot)) {
        step = openings < kOpenings ? kWaitForGrip : kDone;
      }
    }
    if (step != kDone) reply.input += shots.Ask();
    reply.done = step == kDone;
    return reply;
  };
  const al_test::WatchedRun run = al_test::RunChildConversation(
      gamerun::WithErrorsInOutput(AMBERLANTERN_RUN), gamerun::LineDrivenEnvironment(data.path()), respond, 150);
  ASSERT_TRUE(run.sawStopText) << "stopped at step " << step << " after " << shots.count() << " pictures\n"
                               << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;

  // The pages were shown from the saved-data folder, where the game copied them
  // at this first start, with no warning of the site not being there yet.
  EXPECT_TRUE(std::filesystem::exists(saves / "crossad" / "games.html"));
  EXPECT_EQ(run.out.find("[crossad] warning"), std::string::npos) << run.out;
  const std::string log = ReadText(saves / "crossad.log");
  for (const char* line :
       {"ui(true)\n", "moregames(true)\n", "web('crossad/games.html')\n", "moregames(false)\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_FALSE(openPicture.empty());
  EXPECT_TRUE(untitledOpenings.empty()) << "the header had no title at opening " << untitledOpenings.front()
                                        << " of " << kOpenings;
  EXPECT_EQ(openings, kOpenings);
}

}  // namespace
