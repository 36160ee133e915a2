// The menus' windows as a player meets them, pictured in the presented frame:
// the credits from the main menu, then in the Hall the in-game menu, its
// achievements window and the detail panel of a locked achievement. Every
// framed window in a picture keeps its rim whole: none is cut by the screen's
// edge and nothing is drawn over a frame's border. (The demo has pictures for
// the phone's screen only, so a scale-2 screen shows the same 480x320 frame;
// the windows' 960x640 layouts are drawn by window_layout_test.cpp.)
// AL_KEEP_FRAMES=1 keeps the pictures in /tmp.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/stage_rect.h"
#include "game/app/player_profile.h"
#include "game/app/profile_access.h"
#include "game/app/profile_file.h"
#include "tests/game/app/frame_shots.h"
#include "tests/game/app/game_environment.h"
#include "tests/game/app/hold_taps.h"
#include "tests/game/app/window_rims.h"
#include "tests/support/child_process.h"

// Named around the file-local names, which stay apart when sources are
// compiled together.
namespace game_windows_run_test {
namespace {

using al_test::Shot;
const auto Tap = al_test::TapLines;

// The bounds of an enabled menu button's face in the picture: the largest
// solid patch of its brown (a disabled one is grey; a frame's rim is a thin
// line); empty when there is none.
Stage::TRect<int> ButtonFace(const Shot& shot) {
  const auto face = [&](int x, int y) {
    const unsigned char* p = shot.At(x, y);
    return p[0] >= 140 && p[0] <= 190 && p[1] >= 85 && p[1] <= 145 && p[0] - p[2] >= 75;
  };
  std::vector<char> seen(static_cast<size_t>(shot.width) * shot.height, 0);
  Stage::TRect<int> best;
  long bestCount = 0;
  for (int y0 = 0; y0 < shot.height; ++y0) {
    for (int x0 = 0; x0 < shot.width; ++x0) {
      if (seen[static_cast<size_t>(y0) * shot.width + x0] || !face(x0, y0)) continue;
      int left = x0, top = y0, right = x0, bottom = y0;
      long count = 0;
      std::vector<std::pair<int, int>> stack{{x0, y0}};
      seen[static_cast<size_t>(y0) * shot.width + x0] = 1;
      while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        ++count;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        for (const auto& [nx, ny] : {std::pair{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}}) {
          if (nx < 0 || ny < 0 || nx >= shot.width || ny >= shot.height) continue;
          char& mark = seen[static_cast<size_t>(ny) * shot.width + nx];
          if (mark || !face(nx, ny)) continue;
          mark = 1;
          stack.emplace_back(nx, ny);
        }
      }
      const long area = static_cast<long>(right - left + 1) * (bottom - top + 1);
      if (count * 2 < area || count <= bestCount) continue;
      bestCount = count;
      best = {left, top, right - left + 1, bottom - top + 1};
    }
  }
  return best;
}

// A run's steps in order: each waits for a line of the output, after the
// line the step before it waited for, then gives its input. While the step
// waited on has tapMenu set, the Hall's Menu button is tapped every 1.5 s
// (the opening dialog may take the first taps), at most 60 times.
struct Step {
  std::string waitFor;
  std::string input;
  bool tapMenu = false;
};
class StepRun {
 public:
  StepRun(std::vector<Step> steps, std::string menuTap)
      : steps_(std::move(steps)), menuTap_(std::move(menuTap)) {}

  // The input owed for the output so far; inputOf makes a step's input when
  // given (else the step's own).
  std::string Next(const std::string& out, const std::function<std::string(const Step&)>& inputOf = {}) {
    std::string input = holds_.Next(out);
    for (size_t found;
         next_ < steps_.size() && (found = out.find(steps_[next_].waitFor, from_)) != std::string::npos;
         ++next_) {
      from_ = found + steps_[next_].waitFor.size();
      input += inputOf ? inputOf(steps_[next_]) : steps_[next_].input;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!Done() && steps_[next_].tapMenu && now - lastMenuTap_ > std::chrono::milliseconds(1500) &&
        menuTaps_ < 60) {
      input += menuTap_;
      lastMenuTap_ = now;
      ++menuTaps_;
    }
    return input;
  }
  bool Done() const { return next_ == steps_.size(); }
  // The line the run still waits for.
  const std::string& Waiting() const { return steps_[std::min(next_, steps_.size() - 1)].waitFor; }

 private:
  std::vector<Step> steps_;
  std::string menuTap_;
  size_t next_ = 0, from_ = 0;
  al_test::HoldTaps holds_;
  int menuTaps_ = 0;
  std::chrono::steady_clock::time_point lastMenuTap_ = std::chrono::steady_clock::now();
};

TEST(GameWindowsRun, TheWindowsOfTheMenusStayWholeInsideTheirFrames) {
  al_test::TempFolder data("al_game_windows");
  gamerun::CopySavedPlayer(data.path());
  const auto shot = [&](const std::string& name) { return (data.path() / (name + ".ppm")).string(); };
  const auto takeShot = [&](const std::string& name) { return "shot " + shot(name) + "\n"; };
  const auto shotTaken = [&](const std::string& name) { return "[shot] " + shot(name) + "\n"; };
  // Places are in the phone screen's points at both sizes: the main menu's
  // Credits and Play, the credits' Back, the difficulty's easy box and OK,
  // the Hall's Menu button, the in-game
  // menu's Achievements and Continue, the grid's first cell and the two OKs.
  // The panel's OK is tapped where the picture shows it.
  const std::string detailOk = "(the panel's OK)";
  StepRun steps(
      {
          {"menu: active\n", Tap(240, 271)},
          {"window: credits\n", takeShot("credits")},
          {shotTaken("credits"), Tap(240, 299)},
          {"menu: button 25\n", Tap(240, 178)},
          {"window: difficulty\n", Tap(230, 111) + Tap(240, 270)},  // easy, then OK
          {"scene: location Demo shown\n", ""},
          {"window: in-game menu\n", takeShot("ingame"), true},
          {shotTaken("ingame"), Tap(240, 218)},
          {"window: achievements\n", takeShot("achievements")},
          {shotTaken("achievements"), Tap(90, 85)},
          {"window: achievement 0\n", takeShot("detail")},
          {shotTaken("detail"), detailOk},  // then the grid's OK
          {"window: in-game menu\n", Tap(240, 103)},
      },
      Tap(60, 16));
  Stage::TRect<int> okButton;
  const auto inputOf = [&](const Step& step) {
    if (step.input != detailOk) return step.input;
    okButton = ButtonFace(al_test::ReadShot(shot("detail")));
    return Tap(okButton.x + okButton.width / 2, okButton.y + okButton.height / 2) + Tap(240, 287);
  };
  const auto respond = [&](const std::string& out) {
    al_test::Reply reply{steps.Next(out, inputOf)};
    reply.done = steps.Done();
    return reply;
  };
  const al_test::WatchedRun run = al_test::RunChildConversation(
      {AMBERLANTERN_RUN}, gamerun::LineDrivenEnvironment(data.path()), respond, 200);
  ASSERT_TRUE(run.sawStopText) << "still waiting for: " << steps.Waiting() << "\n" << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;

  for (const char* window : {"credits", "ingame", "achievements", "detail"}) {
    if (std::getenv("AL_KEEP_FRAMES"))
      std::filesystem::copy_file(shot(window), std::string("/tmp/run-") + window + ".ppm",
                                 std::filesystem::copy_options::overwrite_existing);
    const Shot picture = al_test::ReadShot(shot(window));
    ASSERT_EQ(picture.width, 480) << window;
    ASSERT_EQ(picture.height, 320) << window;
    EXPECT_EQ(al_test::SpoiltWindowRims(picture), "") << window;
  }
  for (const char* framed : {"achievements", "detail"})
    EXPECT_FALSE(al_test::FindWindowRims(al_test::ReadShot(shot(framed))).empty())
        << framed << ": no frame found";
  // The panel's OK lies inside the panel's frame, over none of the grid.
  ASSERT_GT(okButton.width, 0) << "no OK button in the panel's picture";
  // The grid's frame lies dimmed under the panel: the panel's rim is the one
  // found, the smallest if both are.
  const std::vector<al_test::WindowRim> rims = al_test::FindWindowRims(al_test::ReadShot(shot("detail")));
  ASSERT_FALSE(rims.empty());
  const al_test::WindowRim* panel = &*std::min_element(rims.begin(), rims.end(), [](const auto& a, const auto& b) {
    return (a.right - a.left) * (a.bottom - a.top) < (b.right - b.left) * (b.bottom - b.top);
  });
  EXPECT_TRUE(okButton.x > panel->left && okButton.x + okButton.width - 1 < panel->right && okButton.y > panel->top &&
              okButton.y + okButton.height - 1 < panel->bottom)
      << "OK at (" << okButton.x << ", " << okButton.y << ") " << okButton.width << "x" << okButton.height
      << ", outside the " << panel->Describe();
}

// A saved player of the cheat name: easy, the intro seen, the tutorials
// answered, so that Play opens the Hall at once.
void SaveCheatPlayer(const std::filesystem::path& data) {
  PlayerProfile player(kCheatProfileName);
  player.difficulty = 0;
  player.progress.completedScenes = {"PX_intro"};
  player.progress.tutorialAnswer = 1;
  player.progress.introTutorialSeen = 1;
  player.dirty = 0;
  const std::filesystem::path file = data / "AmberLantern2" / "profiles.dat";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << EncodeProfileFile(0, {player}, 1);
}

// The light ground of the levels list's rows, and the dark text on it, in
// the part of the screen the list covers.
struct ListLook {
  long ground = 0;
  long text = 0;
};
ListLook LookAtList(const Shot& shot) {
  ListLook look;
  for (int y = 52; y < 280; ++y) {
    for (int x = 78; x < 385; ++x) {
      const unsigned char* p = shot.At(x, y);
      if (p[0] >= 240 && p[1] >= 230 && p[2] >= 200 && p[2] <= 225) ++look.ground;
      if (p[0] < 90 && p[1] < 90 && p[2] < 90) ++look.text;
    }
  }
  return look;
}

// In developer mode the cheat name's in-game menu has a "Level list" entry,
// at the top right: it opens the list of the game's scenes, one row
// each (the intro and the location), over the Hall; once the menu is opened
// again, the same entry closes it.
TEST(GameWindowsRun, TheCheatNamesLevelListOpensFilledAndClosesAgainFromTheInGameMenu) {
  al_test::TempFolder data("al_game_level_list");
  SaveCheatPlayer(data.path());
  const auto shot = [&](const std::string& name) { return (data.path() / (name + ".ppm")).string(); };
  const auto takeShot = [&](const std::string& name) { return "shot " + shot(name) + "\n"; };
  const auto shotTaken = [&](const std::string& name) { return "[shot] " + shot(name) + "\n"; };
  const std::string levelList = Tap(345, 25);
  // The Menu button is tapped left of where the list lies.
  StepRun steps({{"menu: active\n", Tap(240, 178)},  // Play
                 {"scene: location Demo shown\n", ""},
                 {"window: in-game menu\n", levelList, true},
                 {"window: levels list, 2 lines\n", takeShot("list")},
                 {shotTaken("list"), ""},
                 {"window: in-game menu\n", levelList, true},
                 {"window: levels list closed\n", takeShot("closed")},
                 {shotTaken("closed"), ""}},
                Tap(30, 16));
  const auto respond = [&](const std::string& out) {
    al_test::Reply reply{steps.Next(out)};
    reply.done = steps.Done();
    return reply;
  };
  const al_test::WatchedRun run = al_test::RunChildConversation(
      {AMBERLANTERN_RUN}, gamerun::LineDrivenEnvironment(data.path(), {"KD_DEVELOPER_MODE=1"}), respond, 200);
  ASSERT_TRUE(run.sawStopText) << "still waiting for: " << steps.Waiting() << "\n" << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  if (std::getenv("AL_KEEP_FRAMES")) {
    for (const char* picture : {"list", "closed"})
      std::filesystem::copy_file(shot(picture), std::string("/tmp/run-levels-") + picture + ".ppm",
                                 std::filesystem::copy_options::overwrite_existing);
  }
  const ListLook shown = LookAtList(al_test::ReadShot(shot("list")));
  EXPECT_GT(shown.ground, 20000) << "the list's rows are not drawn";
  EXPECT_GT(shown.text, 30) << "the list's rows are empty";
  EXPECT_LT(LookAtList(al_test::ReadShot(shot("closed"))).ground, 1000) << "the list stays";
}

// The light ground of the list's rows on a strip left of the main menu's
// buttons, where neither the main menu (whose name field has the rows'
// colour) nor the Hall has any of it.
long ListRowsLeftOfTheMenu(const Shot& shot) {
  long ground = 0;
  for (int y = 170; y <= 280; ++y) {
    for (int x = 78; x <= 138; ++x) {
      const unsigned char* p = shot.At(x, y);
      if (p[0] >= 240 && p[1] >= 230 && p[2] >= 200 && p[2] <= 225) ++ground;
    }
  }
  return ground;
}

// From the levels list's first showing on: "open" for each time it was
// shown, "closed" for each time it went, and each scene line as it stands.
std::vector<std::string> ListAndSceneTrace(const std::string& out) {
  std::vector<std::string> trace;
  for (size_t at = out.find("window: levels list"); at != std::string::npos && at < out.size();) {
    const size_t end = out.find('\n', at);
    if (end == std::string::npos) break;
    const std::string line = out.substr(at, end - at);
    if (line.rfind("window: levels list", 0) == 0) trace.push_back(line.find(" closed") != std::string::npos ? "closed" : "open");
    if (line.rfind("scene: ", 0) == 0) trace.push_back(line);
    at = end + 1;
  }
  return trace;
}

// Every way of leaving the levels list takes it off the screen and counts
// it closed, so that the next "Level list" of the in-game menu opens it at
// once: a jump from a line of the list to the location (its boards come in
// front), a jump to the intro's line, and a return to the main menu from
// the in-game menu opened over the list.
TEST(GameWindowsRun, EveryWayOutOfTheLevelsListClosesItAndTheNextLevelListOpensIt) {
  al_test::TempFolder data("al_game_level_list_ways");
  SaveCheatPlayer(data.path());
  const auto shot = [&](const std::string& name) { return (data.path() / (name + ".ppm")).string(); };
  const auto takeShot = [&](const std::string& name) { return "shot " + shot(name) + "\n"; };
  const auto shotTaken = [&](const std::string& name) { return "[shot] " + shot(name) + "\n"; };
  const std::string levelList = Tap(345, 25);
  // The list's rows: the intro's dashes, then the location's name.
  const std::string introRow = Tap(120, 60);
  const std::string demoRow = Tap(120, 75);
  const std::string mainMenu = Tap(240, 142);
  const std::string yes = Tap(240, 171);
  StepRun steps({{"menu: active\n", Tap(240, 178)},  // Play
                 {"scene: location Demo shown\n", ""},
                 {"window: in-game menu\n", levelList, true},
                 {"window: levels list, 2 lines\n", demoRow},
                 // The jump to the location.
                 {"scene: location Demo shown\n", takeShot("jumped")},
                 {shotTaken("jumped"), ""},
                 {"window: in-game menu\n", levelList, true},
                 {"window: levels list", takeShot("reopened")},
                 // The jump to the intro, which is skipped.
                 {shotTaken("reopened"), introRow},
                 {"scene: PX_intro\n", ""},
                 {"scene: location Demo shown\n", ""},
                 {"window: in-game menu\n", levelList, true},
                 {"window: levels list", takeShot("after-intro")},
                 // Back to the main menu over the list, and into the Hall again.
                 {shotTaken("after-intro"), ""},
                 {"window: in-game menu\n", mainMenu + takeShot("exit"), true},
                 {shotTaken("exit"), yes},
                 {"scene: main menu\n", ""},
                 {"menu: active\n", takeShot("menu")},
                 {shotTaken("menu"), Tap(240, 178)},
                 {"scene: location Demo shown\n", ""},
                 {"window: in-game menu\n", levelList, true},
                 {"window: levels list", takeShot("after-menu")},
                 {shotTaken("after-menu"), ""}},
                Tap(30, 16));
  const std::vector<std::string> expected = {
      "open",   "closed", "scene: Demo",      "scene: location Demo shown",                                // jump
      "open",   "closed", "scene: PX_intro",  "scene: Demo",                "scene: location Demo shown",  // jump
      "open",   "closed", "scene: main menu", "scene: Demo",                "scene: location Demo shown",  // quit
      "open"};
  const auto respond = [&](const std::string& out) {
    al_test::Reply reply{steps.Next(out)};
    // A list that went without closing leaves the steps nothing to wait for.
    const std::vector<std::string> trace = ListAndSceneTrace(out);
    const bool astray = trace.size() > expected.size() || !std::equal(trace.begin(), trace.end(), expected.begin());
    reply.done = steps.Done() || astray;
    return reply;
  };
  const al_test::WatchedRun run = al_test::RunChildConversation(
      {AMBERLANTERN_RUN}, gamerun::LineDrivenEnvironment(data.path(), {"KD_DEVELOPER_MODE=1"}), respond, 200);
  ASSERT_TRUE(run.sawStopText) << "still waiting for: " << steps.Waiting() << "\n" << run.out;
  // Left, the list is closed and shows nowhere; the next Level list shows it.
  ASSERT_EQ(ListAndSceneTrace(run.out), expected) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  const char* const pictures[] = {"jumped", "reopened", "after-intro", "menu", "after-menu"};
  if (std::getenv("AL_KEEP_FRAMES")) {
    for (const char* picture : pictures)
      std::filesystem::copy_file(shot(picture), std::string("/tmp/run-levels-") + picture + ".ppm",
                                 std::filesystem::copy_options::overwrite_existing);
  }
  for (const char* left : {"jumped", "menu"})
    EXPECT_EQ(ListRowsLeftOfTheMenu(al_test::ReadShot(shot(left))), 0) << left << ": the list shows";
  for (const char* reopened : {"reopened", "after-intro", "after-menu"}) {
    const Shot picture = al_test::ReadShot(shot(reopened));
    const ListLook look = LookAtList(picture);
    EXPECT_GT(look.ground, 20000) << reopened << ": the list's rows are not drawn";
    EXPECT_GT(look.text, 30) << reopened << ": the list's rows are empty";
    EXPECT_GT(ListRowsLeftOfTheMenu(picture), 5000) << reopened;
  }
}

}  // namespace
}  // namespace game_windows_run_test
