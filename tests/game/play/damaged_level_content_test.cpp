// The demo location opened on damaged copies of its level, board and object
// files, as Play opens it: the game structure read again, the location's
// board built, then a few seconds of frames updated and drawn. Each copy
// either opens and plays or is refused with a content error (a file that
// does not read to its end, or a named pipe in its place, is told either
// way); none hangs, takes memory
// without bound or trips the sanitizers. The boards of the main menu and of
// the intro cut-scene are swept the same way on their screens.
// (The three damages of the Hall's board that once hung the program are also
// run as the whole program: game_damaged_content_run_test.cpp.)
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "engine/loading_progress.h"
#include "game/app/content_errors.h"
#include "game/app/game_structure.h"
#include "game/play/game_board.h"
#include "game/play/level_board.h"
#include "game/play/location_board.h"
#include "game/screens/main_screen.h"
#include "game/screens/parallax_board.h"
#include "game/screens/sprite_anima.h"
#include "tests/framework/gl_test_support.h"
#include "tests/game/app/damaged_content.h"
#include "tests/game/play/demo_copy_fixture.h"
#include "tests/game/screens/menu_test_support.h"
#include "tests/support/fifo_releaser.h"

namespace {

using damaged::EveryNumber;

struct Damage {
  const char* name;
  std::string (*apply)(const std::string& text);  // null: a named pipe no one writes in its place
  bool unreadable;  // the file no longer parses to its end
};

const Damage kDamages[] = {
    {"every number 2147483647", [](const std::string& t) { return EveryNumber(t, "2147483647"); }, false},
    {"every number -2147483648", [](const std::string& t) { return EveryNumber(t, "-2147483648"); }, false},
    {"every number 0", [](const std::string& t) { return EveryNumber(t, "0"); }, false},
    {"every number 99999999999999999999",
     [](const std::string& t) { return EveryNumber(t, "99999999999999999999"); }, false},
    {"100,000 nested elements", [](const std::string&) { return damaged::Nested(100000); }, true},
    {"cut in half", [](const std::string& t) { return t.substr(0, t.size() / 2); }, true},
    {"a named pipe in its place", nullptr, true},
};

// What the location reads when it is opened: its level list, each level's
// objects, board and tutorial, the board animations' and particles' own
// files, the dialog lists, the task list, the belt-pack items with the
// picture of the one given, and the upgrade panel's skins.
const char* const kFiles[] = {
    "res/locations/Demo/Location.xml",
    "res/locations/Demo/Hall/gameobjects.xml",
    "res/locations/Demo/Hall/board.xml",
    "res/locations/Demo/Hall/tutorial.xml",
    "res/locations/Demo/Hall/animas/moon.xml",
    "res/locations/Demo/Hall/particles/dust.xml",
    "res/locations/Demo/Hall/Dialogs/DialogLists.xml",
    "res/locations/Demo/Box/gameobjects.xml",
    "res/locations/Demo/Box/board.xml",
    "res/locations/Demo/Box/animas/lid_glow.xml",
    "res/locations/Demo/Cabinet/gameobjects.xml",
    "res/locations/Demo/Cabinet/board.xml",
    "res/locations/Demo/Cellar/gameobjects.xml",
    "res/locations/Demo/Cellar/board.xml",
    "res/locations/Demo/TaskList.xml",
    "res/locations/BeltPackItems.xml",
    "res/locations/Demo/Items/key.xml",
    "res/guis/Skins.xml",
    "res/locations/Settings.xml",
    "res/mainmenu/board.xml",
    "res/pxs/PX_intro/board.xml",
};

// A level that cannot be read whole cannot be played, nor a location without levels.
bool RefusedWhenUnreadable(const std::string& file) {
  if (!file.starts_with("res/locations/")) return false;
  for (const char* name : {"/Location.xml", "/gameobjects.xml", "/board.xml"}) {
    if (file.ends_with(name)) return true;
  }
  return false;
}

// The menu's and the cut-scenes' boards, shown on their own screens.
bool ScreenBoard(const std::string& file) {
  return file.starts_with("res/mainmenu/") || file.starts_with("res/pxs/");
}

// The most memory the process has held so far.
size_t PeakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<size_t>(usage.ru_maxrss) * 1024;
}

// The menu's animations made as the game makes them.
class AnimatedMenuHost : public menutest::RecordingMainScreenHost {
 public:
  using RecordingMainScreenHost::RecordingMainScreenHost;
  Orix::SGxNode* AnimaNode(const AnimaInfo& anima) override { return new SpriteAnima(anima, nullptr); }
};

class DamagedLevelContentTest : public demotest::DemoCopyTest {
 protected:
  // Reads the structure again and opens the location as Play does; when it
  // opens, gives it the key and plays two seconds of frames (every tenth one
  // drawn). Whether it opened.
  bool OpenAndPlay(const gltest::Frame& frame) {
    EXPECT_TRUE(app->LoadGameStructure());
    app->SyncProfileWithGameStructure();
    std::unique_ptr<PlayedLocation> board(Game_Board::Create("Demo", progress));
    if (!board) return false;
    Stage::Widget& widget = *board->GetWidget();
    widget.Resize(0, 0, 480, 320);
    root->AddWidget(&widget);  // as shown: the task list and the opening dialog start
    board->AddBeltPackItem("OBJ_key", 1);
    for (int step = 0; step < 20; ++step) {
      widget.UpdateF(10.0f);
      if (step % 10 == 0) frame.DrawWidget(widget, Color(0, 0, 0, 255), 480, 320);
    }
    board->Shutdown();
    root->RemoveWidget(&widget);
    return true;
  }

  // The screen that shows a board file: two seconds of its frames, every
  // tenth one drawn. Always true: these screens show what they could read.
  bool ShowAndPlay(const std::string& file, const gltest::Frame& frame) {
    AnimatedMenuHost host(*app);
    std::unique_ptr<Stage::Widget> screen;
    if (file.starts_with("res/mainmenu/")) {
      screen = std::make_unique<MainScreen>(host);
    } else {
      screen = std::make_unique<ParallaxBoard>("PX_intro", true, 10.0f);
    }
    screen->Resize(0, 0, 480, 320);
    root->AddWidget(screen.get());
    for (int step = 0; step < 20; ++step) {
      screen->UpdateF(10.0f);
      if (step % 10 == 0) frame.DrawWidget(*screen, Color(0, 0, 0, 255), 480, 320);
    }
    root->RemoveWidget(screen.get());
    return true;
  }
};

TEST_F(DamagedLevelContentTest, EachDamagedFileIsPlayedOrRefusedWithAContentError) {
  gltest::Frame frame(480, 320, 480, 320);
  ASSERT_TRUE(frame.ok());
  ASSERT_TRUE(OpenAndPlay(frame)) << "the intact content opens";
  // Room for the frames, particles and fish of any copy and for the blocks a
  // sanitized build holds back after they are freed (256 MB), far below what
  // an unbounded count would take.
  const size_t limit = PeakResidentBytes() + (512u << 20);
  for (const char* file : kFiles) {
    const std::string intact = damaged::ReadText(std::filesystem::path(AL_CONTENT_DIR) / file);
    ASSERT_FALSE(intact.empty()) << file;
    const std::filesystem::path copy = MountedFolders::app / file;
    std::filesystem::create_directories(copy.parent_path());
    for (const Damage& damage : kDamages) {
      SCOPED_TRACE(std::string(file) + ", " + damage.name);
      std::filesystem::remove(copy);
      if (damage.apply) {
        testsupport::writeHostFile(copy, damage.apply(intact));
      } else {
        ASSERT_EQ(mkfifo(copy.c_str(), 0600), 0);
      }
      al_test::FifoReleaser releaser(copy.string());  // were it waited on
      const int errors = ContentErrorCount();
      const bool opened = ScreenBoard(file) ? ShowAndPlay(file, frame) : OpenAndPlay(frame);
      if (!opened) EXPECT_GT(ContentErrorCount(), errors) << "refused without a word";
      if (damage.unreadable) EXPECT_GT(ContentErrorCount(), errors) << "a file that does not read went untold";
      if (damage.unreadable && RefusedWhenUnreadable(file)) EXPECT_FALSE(opened);
      EXPECT_LT(PeakResidentBytes(), limit);
    }
    std::filesystem::remove(copy);
  }
}

// Something the player must tap or reach, placed off its level's board (a
// close-up's rectangle on the location's board, or that whole board): told
// once as the location opens, naming the board file and the thing, and left
// out of the level's win list, as a win-list object the level lacks is; the
// location opens and plays. So is a close-up whose rectangle leaves the
// board, with what it holds. What it keeps out of reach makes its level one
// that can never be won, and that is told too.
TEST_F(DamagedLevelContentTest, WhatIsPlacedOffItsBoardIsToldAndLeftOutOfTheWinList) {
  const std::string hall = "res/locations/Demo/Hall/board.xml";
  const std::string box = "res/locations/Demo/Box/board.xml";
  const std::string cabinet = "res/locations/Demo/Cabinet/board.xml";
  const std::string offHall = ", off its board 0,0,1024,768: it cannot be tapped";
  const std::string leftOut = "; left out of the win list";
  // What the object off its board keeps out of reach: the level is told.
  const std::string never = "res/locations/Demo/Hall/gameobjects.xml: level Hall can never be won: ";
  const std::string found = " can never be found";
  struct Case {
    const char* what;
    std::string file;
    std::string from, to;  // a pattern of the file's text and its replacement
    std::string level;
    std::string won;  // as the level's win list names it; "" when it is in none
    size_t winCount;  // what is left of the win list
    std::vector<std::string> told;
  } cases[] = {
      {"an object to find", hall, R"(name="Candle" pos="\d+,\d+)", R"(name="Candle" pos="99999,99999)", "Hall",
       "Hall.Candle", 8, {hall + ": Candle lies at 99999,99999" + offHall + leftOut}},
      {"a key's piece", hall, R"(name="LanternHandle" pos="\d+,\d+)", R"(name="LanternHandle" pos="110,6000)",
       "Hall", "", 9, {hall + ": LanternHandle lies at 110,6000" + offHall, never + "Lantern, Box, DarkLantern" + found}},
      {"a close-up's hot spot", hall, R"(name="Box" pos="\d+,\d+)", R"(name="Box" pos="-5000,-5000)", "Hall",
       "Hall.Box", 8, {hall + ": Box lies at -5000,-5000" + offHall + leftOut, never + "DarkLantern" + found}},
      {"a drop place", hall, R"(name="Padlock" pos="\d+,\d+)", R"(name="Padlock" pos="2000,484)", "Hall", "", 9,
       {hall + ": Padlock lies at 2000,484" + offHall, never + "Box, DarkLantern" + found}},
      {"a character", hall, R"(name="Keeper" pos="\d+,\d+)", R"(name="Keeper" pos="940,9000)", "Hall", "", 9,
       {hall + ": Keeper lies at 940,9000" + offHall, never + "Scroll" + found}},
      {"a puzzle's place, on the board but off its close-up", box, R"(name="Dial1" pos="\d+,\d+)",
       R"(name="Dial1" pos="100,508)", "Box", "Dial1", 2,
       {box + ": Dial1 lies at 100,508, off its board 212,134,600,500: it cannot be tapped" + leftOut}},
      {"a close-up's view off the board", cabinet, R"(rect="[^"]*")", R"(rect="2000,2000,400,300")", "Cabinet", "", 0,
       {cabinet + ": the close-up's rect 2000,2000,400,300 does not lie on the board 0,0,1024,768; only its part on "
                  "the board can be reached",
        cabinet + ": Letter lies at 560,432, off its board 0,0,0,0: it cannot be tapped"}},
  };
  gltest::Frame frame(480, 320, 480, 320);
  ASSERT_TRUE(frame.ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string intact = damaged::ReadText(std::filesystem::path(AL_CONTENT_DIR) / c.file);
    const std::string moved = std::regex_replace(intact, std::regex(c.from), c.to,
                                                 std::regex_constants::format_first_only);
    ASSERT_NE(moved, intact);
    const std::filesystem::path copy = MountedFolders::app / c.file;
    std::filesystem::create_directories(copy.parent_path());
    testsupport::writeHostFile(copy, moved);
    const int errors = ContentErrorCount();
    ASSERT_TRUE(app->LoadGameStructure());
    app->SyncProfileWithGameStructure();
    std::unique_ptr<PlayedLocation> played(Game_Board::Create("Demo", progress));
    ASSERT_NE(played, nullptr);
    const std::vector<std::string> told = RecentContentErrors(ContentErrorCount() - errors);
    for (const std::string& line : c.told) EXPECT_EQ(std::count(told.begin(), told.end(), line), 1) << line;
    EXPECT_EQ(told.size(), c.told.size());
    const LocationBoard* location = static_cast<Game_Board*>(played.get())->GetLocationBoard();
    std::vector<Level_Board*> boards = location->GetLevels();
    boards.insert(boards.end(), location->GetPopups().begin(), location->GetPopups().end());
    const auto level = std::find_if(boards.begin(), boards.end(),
                                    [&](const Level_Board* board) { return board->GetInfo().name == c.level; });
    ASSERT_NE(level, boards.end());
    const std::vector<std::string>& winList = (*level)->GetWinList();
    if (!c.won.empty()) EXPECT_EQ(std::count(winList.begin(), winList.end(), c.won), 0) << c.won;
    EXPECT_EQ(winList.size(), c.winCount) << "the rest of the win list stays";
    played->Shutdown();
    std::filesystem::remove(copy);
  }
}

}  // namespace
