/*
 * Checks how command text finds its callback. Tests bind names on a GameCPU and send text through
 * the shared command generator; recording callbacks leave their tags in a list that is compared as
 * one string. Two fallbacks bound in SetUp make misses visible: one takes text that starts with
 * cm: but matches no command, the other takes text without that prefix.
 */
#include "engine/game_cpu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/game_events.h"
#include "engine/generator.h"

namespace {

class GameCPUTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cpu_.Bind(nullptr, [this](const char* text) { calls_.push_back("unknown:" + std::string(text)); });
    cpu_.Bind("", [this](const char* text) { calls_.push_back("noprefix:" + std::string(text)); });
  }

  void BindRecorder(const char* name, const std::string& tag) {
    ASSERT_TRUE(
        cpu_.Bind(name, [this, tag](const char* argument) { calls_.push_back(tag + "(" + argument + ")"); }));
  }

  // Clears the record first, so the result holds just the calls this text caused; it is empty when
  // no recording callback ran.
  std::string Send(const std::string& text) {
    calls_.clear();
    Orix::Generator<Orix::Game::Command>::Instance().Send({text});
    std::string joined;
    for (const std::string& call : calls_) joined += (joined.empty() ? "" : ",") + call;
    return joined;
  }

  Orix::GameCPU cpu_;
  std::vector<std::string> calls_;
};

TEST_F(GameCPUTest, LongestPrefixCaseBlindWithTheRestAsArgument) {
  BindRecorder("cm:app.quit", "quit");
  BindRecorder("cm:level.start", "start");
  BindRecorder("cm:level.next", "next");
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"CM:APP.QUIT", "quit()"},
      {"cm:app.quit", "quit()"},
      {"cm:level.start3", "start(3)"},
      {"cm:level.start 3", "start( 3)"},
      {"Cm:Level.Next", "next()"},
      {"cm:nothing", "unknown:cm:nothing"},
      {"cm:level.sta", "unknown:cm:level.sta"},
      {"cm:", "unknown:cm:"},
      {"hello", "noprefix:hello"},
      {"c", "noprefix:c"},
      {"", "noprefix:"},
  };
  for (const Case& c : cases) EXPECT_EQ(Send(c.text), c.expected) << c.text;
}

TEST_F(GameCPUTest, ShorterBoundNameCapturesLongerOnes) {
  // cm:a bound first: binding cm:ab returns cm:a's entry and replaces it.
  BindRecorder("cm:a", "a");
  EXPECT_EQ(cpu_.GetCommandId("cm:ab"), cpu_.GetCommandId("cm:a"));
  BindRecorder("cm:ab", "ab");
  // The entry still matches at cm:a, so the b left over becomes the argument.
  EXPECT_EQ(Send("cm:ab"), "ab(b)");
  EXPECT_EQ(Send("cm:a"), "ab()");
}

TEST_F(GameCPUTest, NewerSiblingIsTriedFirst) {
  BindRecorder("cm:ab", "ab");
  BindRecorder("cm:a", "a");
  // cm:ab fits this text too and is longer, but cm:a was bound later and wins, leaving bc as the
  // argument.
  EXPECT_EQ(Send("cm:abc"), "a(bc)");
  EXPECT_EQ(Send("cm:xyz"), "unknown:cm:xyz");
}

TEST_F(GameCPUTest, VoidBindingsAndEmptyCallbacks) {
  int quits = 0;
  ASSERT_TRUE(cpu_.BindVoid("cm:app.quit", [&quits] { ++quits; }));
  Send("cm:app.quit now");
  EXPECT_EQ(quits, 1);
  // An empty callback is skipped (and logged), reaching no fallback.
  ASSERT_TRUE(cpu_.Bind("cm:app.quit", Orix::GameCPU::Callback()));
  EXPECT_EQ(Send("cm:app.quit"), "");
  EXPECT_EQ(quits, 1);
}

TEST_F(GameCPUTest, CallbackMayRebindItselfWhileRunning) {
  int runs = 0;
  ASSERT_TRUE(cpu_.Bind("cm:once", [this, &runs](const char*) {
    ++runs;
    // Replaces the very callback that is running; the second send reaches the empty one.
    cpu_.Bind("cm:once", [](const char*) {});
  }));
  Send("cm:once");
  Send("cm:once");
  EXPECT_EQ(runs, 1);
}

TEST_F(GameCPUTest, TableFullIsRefusedAtBindTime) {
  int bound = 0;
  for (int i = 0; i < 300; ++i) {
    // The closing x keeps cm:cmd1x from being a prefix of cm:cmd10x. Without it the shorter name
    // would capture the longer one and no new entry would be taken.
    std::string name = "cm:cmd" + std::to_string(i) + "x";
    if (!cpu_.Bind(name.c_str(), [](const char*) {})) break;
    ++bound;
  }
  // Root and "cm:" take two entries.
  EXPECT_EQ(bound, Orix::GameCPU::kMaxEntries - 2);
  EXPECT_EQ(cpu_.GetCommandId("cm:another"), -1);
  EXPECT_EQ(Send("cm:cmd0x"), "");
  EXPECT_EQ(Send("cm:another"), "unknown:cm:another");
}

}  // namespace
