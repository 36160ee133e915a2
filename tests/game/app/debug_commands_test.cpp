/*
 * Sends debug commands as text and checks which host calls come out. SendCommand hands the text to
 * the process-wide command generator, the handlers that RegisterDebugCommands attached through the
 * fixture's dispatcher pick it up, and RecordingHost notes each resulting call as a string.
 * Developer mode gates the handlers when a command arrives, not when they are registered, so the
 * tests set it after SetUp. The particle and crossfade switches change engine globals instead of
 * calling the host. Two further tests cover parsing the scene index and building the lines of the
 * levels list.
 */
#include "game/app/debug_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/game_cpu.h"
#include "engine/game_events.h"
#include "engine/generator.h"
#include "engine/sgx/particle_system.h"
#include "engine/sgx/sgx_sprite_params.h"
#include "game/app/developer_mode.h"
#include "game/app/game_structure.h"
#include "tests/engine/resource_test_support.h"

namespace {

// Stands in for the game: each command method only appends its name and arguments to calls_, so a
// test can compare the calls and their order as plain strings.
class RecordingHost : public DebugCommandHost {
 public:
  void StepLevel(int step) override { Record("StepLevel " + std::to_string(step)); }
  void ToggleLens() override { Record("ToggleLens"); }
  void CompleteActiveBoard() override { Record("CompleteActiveBoard"); }
  void AddBeltPackItem(const std::string& item, int count) override {
    Record("AddBeltPackItem " + item + " " + std::to_string(count));
  }
  void TogglePopup(int popup) override { Record("TogglePopup " + std::to_string(popup)); }
  void FillHintAndSkipButtons() override { Record("FillHintAndSkipButtons"); }
  void CloseMainScreen() override { Record("CloseMainScreen"); }
  // Makes 0 to 2 the valid scene indexes, so "cm:level.start 2" is the last accepted and
  // "cm:level.start 3" the first refused.
  size_t GetSceneCount() const override { return 3; }
  void GoToScene(int index, bool reset) override {
    Record("GoToScene " + std::to_string(index) + (reset ? " reset" : ""));
  }
  void StepScene(int step) override { Record("StepScene " + std::to_string(step)); }
  void ReloadLocation(bool reset) override { Record(reset ? "ReloadLocation reset" : "ReloadLocation"); }
  void CmdQuit() override { Record("CmdQuit"); }
  void ShowLevelsList(bool show) override { Record(show ? "ShowLevelsList" : "HideLevelsList"); }

  // Hands over the calls and leaves the list empty, so in a loop each command is compared with its
  // own calls only.
  std::vector<std::string> Take() { return std::exchange(calls_, {}); }

 private:
  void Record(const std::string& call) { calls_.push_back(call); }
  std::vector<std::string> calls_;
};

// The generator is a singleton, so the text is not addressed to one dispatcher; it reaches
// whatever is registered at that moment.
void SendCommand(const std::string& text) {
  Orix::Generator<Orix::Game::Command>::Instance().Send(Orix::Game::Command{text});
}

// A command text and the exact host calls it must cause, in order. An empty list means that
// nothing may reach the host, even in developer mode.
struct CommandCase {
  const char* text;
  std::vector<std::string> calls;
};

// Starting a level takes two calls, and their order matters: the main screen closes first, then
// the scene is entered with reset. The closing does not depend on the index being usable.
const CommandCase kCommands[] = {
    {"cm:level.prev", {"StepLevel -1"}},
    {"cm:level.next", {"StepLevel 1"}},
    {"cm:level.showLens", {"ToggleLens"}},
    {"cm:level.complete", {"CompleteActiveBoard"}},
    {"cm:level.add_apply1", {"AddBeltPackItem OBJ_bolt 1"}},
    {"cm:level.add_apply2", {"AddBeltPackItem OBJ_bolt 14"}},
    {"cm:level.switchPopups", {}},
    {"cm:scene.prev", {"StepScene -1"}},
    {"cm:scene.next", {"StepScene 1"}},
    {"cm:location.showPopup", {"TogglePopup 1"}},
    {"cm:location.fillHint", {"FillHintAndSkipButtons"}},
    {"cm:location.reload", {"ReloadLocation"}},
    {"cm:location.reset", {"ReloadLocation reset"}},
    {"cm:location.hideObjects", {}},
    {"cm:app.quit", {"CmdQuit"}},
    {"cm:app.showlevs", {"ShowLevelsList"}},
    {"cm:app.console", {"ShowLevelsList"}},
    {"cm:app.togglefull", {}},
    {"cm:level.start 2", {"CloseMainScreen", "GoToScene 2 reset"}},
    {"cm:level.start 0", {"CloseMainScreen", "GoToScene 0 reset"}},
    // Not a number, negative, or past the scene list: the main screen closes, the scene stays.
    {"cm:level.start abc", {"CloseMainScreen"}},
    {"cm:level.start -1", {"CloseMainScreen"}},
    {"cm:level.start 3", {"CloseMainScreen"}},
    {"cm:level.start 99999999999", {"CloseMainScreen"}},
};

class DebugCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    int steps = 0;
    // Registration reports progress through the callback, four times in all. The counter is a
    // local captured by reference, so the callback may run only during this call.
    ASSERT_TRUE(RegisterDebugCommands(dispatcher_, &host_, [&steps] { ++steps; }));
    EXPECT_EQ(steps, 4);
  }
  // Developer mode is global to the process, so it is switched off again to keep one test from
  // enabling commands in the next.
  void TearDown() override { SetDeveloperMode(false); }

  Orix::GameCPU dispatcher_;
  RecordingHost host_;
};

// The switch commands leave no trace in the host, so their refusal is checked on the engine flags,
// which must still be on.
TEST_F(DebugCommandsTest, RefusedOutsideDeveloperMode) {
  SetDeveloperMode(false);
  for (const CommandCase& c : kCommands) SendCommand(c.text);
  SendCommand("cm:app.switchPSysDraw");
  SendCommand("cm:app.switchCrossfade");
  EXPECT_TRUE(host_.Take().empty());
  EXPECT_TRUE(Orix::particle_system::drawEnabled);
  EXPECT_TRUE(Orix::gCrossfadeEnabled);
}

TEST_F(DebugCommandsTest, EachCommandReachesTheHostInDeveloperMode) {
  SetDeveloperMode(true);
  for (const CommandCase& c : kCommands) {
    SendCommand(c.text);
    EXPECT_EQ(host_.Take(), c.calls) << c.text;
  }
}

// Each switch is sent twice: the first round turns the global flag off, and the second turns it
// back on for the tests that follow.
TEST_F(DebugCommandsTest, ParticleAndCrossfadeSwitchesToggle) {
  SetDeveloperMode(true);
  SendCommand("cm:app.switchPSysDraw");
  SendCommand("cm:app.switchPSysUpdate");
  SendCommand("cm:app.switchCrossfade");
  EXPECT_FALSE(Orix::particle_system::drawEnabled);
  EXPECT_FALSE(Orix::particle_system::updateEnabled);
  EXPECT_FALSE(Orix::gCrossfadeEnabled);
  SendCommand("cm:app.switchPSysDraw");
  SendCommand("cm:app.switchPSysUpdate");
  SendCommand("cm:app.switchCrossfade");
  EXPECT_TRUE(Orix::particle_system::drawEnabled);
  EXPECT_TRUE(Orix::particle_system::updateEnabled);
  EXPECT_TRUE(Orix::gCrossfadeEnabled);
}

// Developer mode is on here, so the silence can come only from the unregistering. One command
// without an argument and one with an argument are tried.
TEST_F(DebugCommandsTest, UnregisteredCommandsNoLongerReachTheHost) {
  SetDeveloperMode(true);
  UnregisterDebugCommands(dispatcher_);
  SendCommand("cm:app.quit");
  SendCommand("cm:level.start 1");
  EXPECT_TRUE(host_.Take().empty());
}

// Leading spaces are skipped and reading stops at the first non-digit, so "7x" gives 7. Text with
// no leading number, and null, give -1, which is never a valid scene index.
TEST(DebugCommandsParseTest, SceneIndex) {
  EXPECT_EQ(ParseSceneIndex(" 12"), 12);
  EXPECT_EQ(ParseSceneIndex("7x"), 7);
  EXPECT_EQ(ParseSceneIndex(""), -1);
  EXPECT_EQ(ParseSceneIndex("x7"), -1);
  EXPECT_EQ(ParseSceneIndex(nullptr), -1);
}

TEST(DebugLevelsListTest, OneLinePerSceneWithCutScenesAsDashes) {
  restest::MountedFolder folder;
  folder.Write("res/locations/GameStructure.xml",
               "<GameStructure><Paralax path=\"PX_intro\"/><Location path=\"Demo\"/></GameStructure>");
  GameStructure structure;
  ASSERT_EQ(structure.Load(GameStructure::kDirectory), 2);
  EXPECT_EQ(LevelsListLines(structure), (std::vector<std::string>{"----------", "Demo"}));
}

}  // namespace
