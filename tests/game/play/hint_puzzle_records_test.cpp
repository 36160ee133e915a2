// The hints of a puzzle level: its hint dialogs for places still waiting,
// else places that point at the pieces their solving state names (a click
// place at itself), and the no-hint entries that keep hints off.
#include "game/play/hint_puzzle_records.h"

#include <gtest/gtest.h>

#include "game/play/hint_track.h"
#include "tests/game/play/fake_fx_host.h"
#include "tests/game/play/puzzle_test_support.h"

namespace {

class PuzzleHintsTest : public puzzletest::PuzzleTest {
 protected:
  PuzzleHintAnswer Collect() {
    records.clear();
    return CollectPuzzleHints(level, dialogs, noHints, "res/levels/Box/", [](size_t count) { return count - 1; },
                              records);
  }
  // A lock that is solved by the key (its state 1 is the right one) and a
  // dial that is clicked.
  void BuildLockAndDial() {
    PuzzleObjectDesc& lock = Place("Lock", PuzzleObjectDesc::kMount, {0, 1});
    StateOf(lock, 1).right = 1;
    AddList(StateOf(lock, 1), {"Key", "Pin"});
    Piece("Key");
    Piece("Pin");
    Place("Dial", PuzzleObjectDesc::kClick, {0, 1});
    Build();
  }

  std::vector<HintDialogEntry> dialogs;
  std::vector<NoHintEntry> noHints;
  std::vector<HintRecord> records;
};

TEST_F(PuzzleHintsTest, APlacePointsAtThePiecesOfItsSolutionAndAClickPlaceAtItself) {
  BuildLockAndDial();
  const PuzzleHintAnswer answer = Collect();
  EXPECT_FALSE(answer.refillButton);
  EXPECT_TRUE(answer.dialog.empty());
  ASSERT_EQ(records.size(), 3u);
  const struct {
    const char* first;
    const char* second;
    uint32_t free;
  } expected[] = {{"Lock", "Key", 0}, {"Lock", "Pin", 0}, {"Dial", "", 1}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(records[i].first.name, expected[i].first) << i;
    EXPECT_EQ(records[i].second.name, expected[i].second) << i;
    EXPECT_EQ(records[i].free, expected[i].free) << i;
    EXPECT_EQ(records[i].priority, 0u) << i;
  }
}

TEST_F(PuzzleHintsTest, WhatIsDoneCarriedOrShutGivesNoHint) {
  const struct {
    const char* what;
    const char* object;
    void (*change)(GameObjectPuzzle&);
    size_t records;
  } cases[] = {
      {"the key is carried", "Key", [](GameObjectPuzzle& o) { o.carried = true; }, 2},
      {"the key lies right on its place", "Key",
       [](GameObjectPuzzle& o) {
         o.placed = true;
         o.description->right = 1;
       },
       2},
      {"the pin waits for another piece", "Pin", [](GameObjectPuzzle& o) { o.enabled = GameObjectPuzzle::kWaiting; },
       2},
      {"the lock is right", "Lock", [](GameObjectPuzzle& o) { o.description->right = 1; }, 1},
      {"the lock holds a piece", "Lock", [](GameObjectPuzzle& o) { o.placed = true; }, 1},
      {"the dial is disabled", "Dial", [](GameObjectPuzzle& o) { o.disabled = true; }, 2},
  };
  for (const auto& c : cases) {
    descriptions.clear();
    level.objects.clear();
    BuildLockAndDial();
    c.change(Object(c.object));
    Collect();
    EXPECT_EQ(records.size(), c.records) << c.what;
  }
}

TEST_F(PuzzleHintsTest, AnApplyPlaceSkipsThePiecesItHoldsAlready) {
  PuzzleObjectDesc& altar = Place("Altar", PuzzleObjectDesc::kApply, {0, 1});
  StateOf(altar, 1).right = 1;
  AddList(StateOf(altar, 1), {"Cup", "Gem"}, true);
  Piece("Cup");
  Piece("Gem");
  Build();
  Object("Altar").collected = {"Cup"};
  Collect();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].second.name, "Gem");
}

TEST_F(PuzzleHintsTest, TheLevelsHintDialogIsForAPlaceStillWaiting) {
  BuildLockAndDial();
  dialogs = {{PooledString("Lock"), "Dialogs/hint_lock.xml"}, {PooledString("Dial"), "Dialogs/hint_dial.xml"}};
  PuzzleHintAnswer answer = Collect();
  EXPECT_TRUE(answer.refillButton);
  EXPECT_EQ(answer.dialog, "res/levels/Box/Dialogs/hint_dial.xml");  // the last one, by the pick
  EXPECT_TRUE(records.empty());
  // Both places done: no dialog, and the records are collected (none here).
  Object("Lock").description->right = 1;
  Object("Dial").description->right = 1;
  answer = Collect();
  EXPECT_TRUE(answer.refillButton);
  EXPECT_TRUE(answer.dialog.empty());
  EXPECT_TRUE(records.empty());
}

TEST_F(PuzzleHintsTest, ANoHintEntryWithoutACountKeepsHintsOffItsObject) {
  BuildLockAndDial();
  noHints = {{PooledString("Key"), -1, 1}, {PooledString("Dial"), 2, 1}};
  Collect();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].second.name, "Pin");
  EXPECT_EQ(records[1].first.name, "Dial");
  EXPECT_EQ(noHints[0].counter, 0);  // switched off
  EXPECT_EQ(noHints[1].counter, 1);
}

// A puzzle level as the hint track sees it.
struct PuzzleTrackHost : FakeFXHost, puzzletest::PuzzleBoard {
  const std::vector<HintDialogEntry>& HintDialogs() const override { return hintDialogs; }
  std::vector<NoHintEntry>* NoHints() override { return &noHintEntries; }
  void RefillHintButtonLater() override { ++refills; }

  std::vector<HintDialogEntry> hintDialogs;
  std::vector<NoHintEntry> noHintEntries;
  int refills = 0;
};

TEST_F(PuzzleHintsTest, TheHintButtonOnAPuzzleLevelGivesItsDialogOrPointsFromAPlaceToAPiece) {
  BuildLockAndDial();
  PuzzleTrackHost host;
  host.FakeFXHost::directory = "res/levels/Box/";
  host.objects = std::move(level.objects);
  host.hintDialogs = {{PooledString("Dial"), "Dialogs/hint_dial.xml"}};
  PSCTrack track;
  EXPECT_FALSE(track.ShowHint(host, nullptr));
  EXPECT_EQ(host.FakeFXHost::dialogs, std::vector<std::string>{"res/levels/Box/Dialogs/hint_dial.xml"});
  EXPECT_EQ(track.hintState, PSCTrack::kIdle);
  EXPECT_EQ(host.refills, 1);
  // Without dialogs: a two-end hint from the lock to one of its pieces.
  host.hintDialogs.clear();
  host.objects.back()->description->right = 1;  // the dial is done
  ASSERT_TRUE(track.ShowHint(host, nullptr));
  EXPECT_EQ(track.records.front().first.name, "Lock");
  EXPECT_EQ(track.hintState, PSCTrack::kFlying);
}

}  // namespace
