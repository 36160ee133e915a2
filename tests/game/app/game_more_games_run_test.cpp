// The more-games panel in the whole program, headless: on the main menu the
// panel's grip appears once the promotion pages that ship with the game have
// been copied into the saved-data folder; a tap on the grip opens the panel
// over the menu on those pages, with the content page's title in the header,
// and the pages' own Close button closes it; opened again, on the same page,
// the panel's new header shows the title again.
// The program is driven by input lines and looked at through "shot PATH".
// The scripted player (AL_PLAY_PANEL) closes the panel in each way it closes
// and presses the desktop's mouse as it goes, in each phase of a press: the
// press is the closing's and does nothing else.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/crossad/loopback_server.h"
#include "tests/game/app/frame_shots.h"
#include "tests/game/app/game_environment.h"
#include "tests/game/app/hold_taps.h"
#include "tests/support/child_process.h"
#include "tests/support/web_processes.h"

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
  EXPECT_TRUE(untitledOpenings.empty())
      << "the header had no title at opening " << untitledOpenings.front() << " of " << kOpenings;
  EXPECT_EQ(openings, kOpenings);
}

// Ways the pages of an opening of the panel are cut: past what an opening
// may bring (a gallery of 64 pictures of 1 MiB), past the time it may spend
// loading (a page its server sends a byte at a time), or with the web
// processes that show them killed. Each is cut while the panel opens or once
// it shows, and the panel closes by itself with a line, back to the menu;
// tapped again, the grip opens it on a page of 12 MiB, which loads whole (the
// opening has its whole allowance), and the footer's Close closes it. The
// site's games page goes on by itself to the promotion server's page.
TEST(GameMoreGamesRun, ThePanelWhosePagesAreCutClosesAndOpensAgainWithItsWholeAllowance) {
  al_test::TempFolder data("al_game_more_games_cut");
  gamerun::CopySavedPlayer(data.path());
  const std::filesystem::path root = data.path() / "promotion";
  std::filesystem::create_directories(root);
  crossad_test::LoopbackServer promotion;
  ASSERT_TRUE(promotion.Start(root.string()));
  // The pages are drawn as the demo's are: a dark page under the site's
  // header, which shows the page's title.
  const auto page = [](const std::string& title, const std::string& body) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head><body style=\"margin: 0; background: rgb(42, 28, 22)\">" + body + "</body></html>";
  };
  std::string pictures;
  for (int i = 0; i < 64; ++i) pictures += "<img src=\"/picture?" + std::to_string(i) + "\">";
  std::ofstream(root / "gallery.html") << page("Pictures of the games", pictures);
  std::ofstream(root / "next.html") << page("Slow games", std::string(4000, 'x'));
  std::ofstream(root / "plain.html") << page("Plain games", "");
  std::ofstream(root / "whole.html") << page("More games again", "<img src=\"/whole\">");
  promotion.SetRule("/picture", "blob 1024");
  promotion.SetRule("/whole", "blob 12288");
  const std::string gamesPage =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>More games</title>"
      "<script>location.href = 'x@goto(" +
      promotion.Url("/next.html") + ")';</script></head><body></body></html>";
  const std::filesystem::path content =
      gamerun::ContentCopy(data.path(), "crossad/games.html", gamerun::Rewritten(&gamesPage));

  const struct {
    const char* way;
    const char* next;  // the rule of the server's page
    const char* told;  // why the pages were cut
    bool killed;       // the test kills the web processes once the panel shows
  } ways[] = {
      {"bytes", "reply gallery.html", "the pages of its opening brought more than 16 MiB", false},
      {"time", "trickle 50", "the pages of its opening loaded for more than 60 s", false},
      {"killed", "reply plain.html", "its web process ended", true},
  };
  constexpr char kCloses[] = "[crossad] the panel's pages were cut: the panel closes\n";
  constexpr char kShown[] = "menu: more-games panel shown\n";
  enum Step { kWaitForMenu, kOpen, kWaitToKill, kWaitForCut, kWaitForWhole, kWaitForMenuAgain, kDone };
  Step step = kWaitForMenu;
  size_t way = 0;
  size_t shownBefore = 0;  // the game's lines for the panel shown whole before the last tap on the grip
  std::vector<std::string> killed;
  al_test::ShotTaker shots(data.path());
  al_test::HoldTaps holds;
  const auto respond = [&](const std::string& out) {
    al_test::Reply reply{holds.Next(out)};
    if (step == kWaitForMenu) {
      if (out.find("menu: active\n") == std::string::npos) return reply;
      step = kOpen;
    }
    if (const std::optional<al_test::Shot> shot = shots.Arrived(out)) {
      const bool shown = PanelShown(*shot) && gamerun::CountOf(out, kShown) > shownBefore;
      if (step == kOpen && MenuShown(*shot)) {
        promotion.SetRule("/next.html", ways[way].next);
        shownBefore = gamerun::CountOf(out, kShown);
        reply.input += Tap(400, 305);
        step = ways[way].killed ? kWaitToKill : kWaitForCut;
      } else if (step == kWaitToKill && shown) {
        for (const test::WebProcess& process : test::webProcesses(true)) {
          if (process.name != "WPEWebProcess") continue;
          kill(process.pid, SIGKILL);
          killed.push_back(std::to_string(process.pid));
        }
        step = kWaitForCut;
      } else if (step == kWaitForCut && MenuShown(*shot) && gamerun::CountOf(out, kCloses) == way + 1) {
        promotion.SetRule("/next.html", "reply whole.html");
        shownBefore = gamerun::CountOf(out, kShown);
        reply.input += Tap(400, 305);
        step = kWaitForWhole;
      } else if (step == kWaitForWhole && shown && TitleShown(*shot)) {
        reply.input += Tap(437, 301);  // the footer page's Close
        step = kWaitForMenuAgain;
      } else if (step == kWaitForMenuAgain && MenuShown(*shot)) {
        step = ++way < std::size(ways) ? kOpen : kDone;
      }
    }
    if (step != kDone) reply.input += shots.Ask();
    reply.done = step == kDone;
    return reply;
  };
  const al_test::WatchedRun run = al_test::RunChildConversation(
      gamerun::WithErrorsInOutput(AMBERLANTERN_RUN),
      gamerun::LineDrivenEnvironment(data.path(), {"KD_APP_PATH=" + content.string()}), respond, 300);
  promotion.Stop();
  ASSERT_TRUE(run.sawStopText) << "stopped at step " << step << " of the way '"
                               << ways[std::min(way, std::size(ways) - 1)].way << "' after " << shots.count()
                               << " pictures\n"
                               << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  EXPECT_FALSE(killed.empty()) << "no web process to kill";
  for (const auto& cut : ways) {
    EXPECT_NE(run.out.find(std::string("': ") + cut.told + "\n"), std::string::npos) << cut.way << "\n"
                                                                                     << run.out;
  }
  EXPECT_EQ(gamerun::CountOf(run.out, kCloses), std::size(ways));
  // Each opening after a cut took its 12 MiB picture whole.
  const std::vector<long long> whole = promotion.Served("/whole");
  EXPECT_EQ(whole.size(), std::size(ways));
  for (const long long bytes : whole) EXPECT_GT(bytes, 12ll << 20);
}

// The panel closed in each way it closes, and a press of the desktop's mouse
// as it goes, in each phase a press has (play_run/run_panel.cpp): a click
// on its list, a press let go once it has gone, one dragged onto the menu,
// a double click whose second comes once it has gone. Each press is the
// closing's and does nothing else: the panel does not open again, and no
// menu button is pressed or lit, no window or address opened. A row whose
// press came only once the panel had gone is made again; the rows made
// again are told.
void ExpectPanelPressesDoNothing(const char* name, const std::vector<std::string>& rows, int limitSeconds) {
  al_test::TempFolder data(name);
  const std::filesystem::path saves = gamerun::CopySavedPlayer(data.path());
  // The promotion pages an earlier run put in place: the grip is there from the start.
  std::filesystem::copy(std::filesystem::path(AL_CONTENT_DIR) / "crossad", saves / "crossad",
                        std::filesystem::copy_options::recursive);
  const std::filesystem::path root = data.path() / "promotion";
  std::filesystem::create_directories(root);
  std::string pictures;
  for (int i = 0; i < 64; ++i) pictures += "<img src=\"/picture?" + std::to_string(i) + "\">";
  std::ofstream(root / "gallery.html") << "<!DOCTYPE html><html><body>" << pictures << "</body></html>";
  std::ofstream(root / "slow.html") << "<!DOCTYPE html><html><body>" << std::string(4000, 'x')
                                    << "</body></html>";
  crossad_test::LoopbackServer promotion;
  ASSERT_TRUE(promotion.Start(root.string()));
  promotion.SetRule("/picture", "blob 1024");
  promotion.SetRule("/slow.html", "trickle 50");
  std::string list;
  for (const std::string& row : rows) list += (list.empty() ? "" : ",") + row;
  const al_test::WatchedRun run = al_test::RunChildUntil(
      {AMBERLANTERN_PLAY_RUN},
      gamerun::GameEnvironment(data.path(), {"KD_DEVELOPER_MODE=1", "AL_PLAY_PANEL=" + list,
                                             "AL_PLAY_PANEL_SERVER=http://" + promotion.HostAndPort()}),
      "play: hall done\n", limitSeconds);
  promotion.Stop();
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  for (const std::string& row : rows) {
    const std::string prefix = "play: panel row " + row + ": ";
    const std::vector<const char*> steps =
        row.rfind("rest/", 0) == 0
            ? std::vector<const char*>{" on the grip at rest\n"}
            : std::vector<const char*>{"the panel shows", " as the panel closes\n", "the panel has gone\n"};
    for (const char* step : steps) {
      bool told = false;
      for (size_t at = run.out.find(prefix); at != std::string::npos && !told;
           at = run.out.find(prefix, at + 1))
        told = run.out.compare(at + prefix.size(), std::strlen(step), step) == 0 ||
               run.out.substr(at, run.out.find('\n', at) - at + 1).find(step) != std::string::npos;
      EXPECT_TRUE(told) << row << ": " << step << "\n" << run.out;
    }
    EXPECT_NE(run.out.find(prefix + "the press did nothing\n"), std::string::npos) << row << "\n" << run.out;
    // Each time the row was made again, with what its press did.
    const std::string again = prefix + "the panel had gone before the press came";
    for (size_t at = run.out.find(again); at != std::string::npos; at = run.out.find(again, at + 1))
      std::cout << run.out.substr(at, run.out.find('\n', at) - at + 1);
  }
  EXPECT_NE(run.out.find("play: panel presses done\n"), std::string::npos) << run.out;
}

TEST(GameMoreGamesRun, APressAsThePlayerClosesThePanelDoesNothingElse) {
  ExpectPanelPressesDoNothing("al_game_panel_close", {"close/press", "close/release", "close/drag", "close/repeat"},
                              400);
}

// The grip at rest pressed, dragged onto the menu's Credits and let go
// there: the press is the panel's to its release, which opens nothing and
// lights nothing beneath.
TEST(GameMoreGamesRun, APressOnTheGripAtRestKeepsItsMovesAndRelease) {
  ExpectPanelPressesDoNothing("al_game_panel_rest", {"rest/drag"}, 200);
}

TEST(GameMoreGamesRun, APressAsThePanelIsCutForItsBytesDoesNothingElse) {
  ExpectPanelPressesDoNothing("al_game_panel_bytes", {"bytes/release", "bytes/drag", "bytes/repeat"}, 400);
}

TEST(GameMoreGamesRun, APressAsThePanelsWebProcessEndsDoesNothingElse) {
  ExpectPanelPressesDoNothing("al_game_panel_killed", {"killed/release", "killed/drag", "killed/repeat"}, 400);
}

// The same as the panel's pages are cut past the time they may load (a
// minute). A row made again on a busy machine waits out that minute again.
TEST(GameMoreGamesRun, APressAsThePanelIsCutForItsTimeDoesNothingElse) {
  ExpectPanelPressesDoNothing("al_game_panel_time", {"time/repeat"}, 400);
}

}  // namespace
