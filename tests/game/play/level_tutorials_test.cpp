// The level's tutorial dialogs: groups in turn, each dialog after the
// group's delay about an object still to find, entries dropped when their
// object is found or touched, "anyone" groups ending on the first drop.
#include "game/play/level_tutorials.h"

#include <gtest/gtest.h>

#include "tests/game/play/hidden_object_fixture.h"

namespace {

// Runs LevelTutorials on a hand-stepped clock against a fake host. Each test fills a vector of
// groups, builds the tutorials over it and moves time on with Frames. The results are read from
// two places: the host's records of dialogs started and stepped, and the active, enabled and
// elapsed fields of the test's own groups, which the tutorials change in place. Those groups
// therefore have to outlive the tutorials.
struct FakeTutorialHost : TutorialHost {
  std::vector<GameObjectNormal*> ObjectsNamed(const std::string& name) const override {
    std::vector<GameObjectNormal*> found;
    // Entries give the bare name ("Key") while objects carry their level's name too ("Hall.Key"),
    // so the prefix is added before comparing.
    for (GameObjectNormal* object : *objects)
      if (object->GetName() == "Hall." + name) found.push_back(object);
    return found;
  }
  bool IsDialogPending(const std::string& path) const override {
    return std::find(pending.begin(), pending.end(), path) != pending.end();
  }
  bool IsDialogInBackground(const std::string&) const override { return false; }
  void StepDialog() override { ++steps; }
  void StartTutorialDialog(const std::string& path, bool dontSkip) override {
    started.push_back(path);
    dontSkips.push_back(dontSkip);
  }
  void SetBoardTime(uint32_t ms) override { boardTime = ms; }

  // Points at the fixture's own list, so objects added after SetUp are found too; null until SetUp
  // sets it.
  const std::vector<GameObjectNormal*>* objects = nullptr;
  // Filled by the tests alone: starting a dialog does not add it here, so a test that expects a
  // step must first list the dialog's full path.
  std::vector<std::string> pending;
  std::vector<std::string> started;
  std::vector<bool> dontSkips;
  int steps = 0;
  uint32_t boardTime = 0;
};

class LevelTutorialsTest : public BoardNormalFXTest {
 protected:
  void SetUp() override {
    BoardNormalFXTest::SetUp();
    tutorialHost.objects = &host.objects;
  }
  TutorialInfo Entry(const char* object, const char* dialog) {
    TutorialInfo entry;
    entry.object = PooledString(object);
    entry.dialog = PooledString(dialog);
    return entry;
  }
  // A quarter second is exact in binary, so four frames add up to exactly 1.0 and a delay is
  // reached on a predictable frame.
  void Frames(LevelTutorials& tutorials, int count, float seconds = 0.25f) {
    for (int i = 0; i < count; ++i) tutorials.Update(tutorialHost, seconds);
  }

  FakeTutorialHost tutorialHost;
  const std::string dir = "res/locations/Demo/Hall/";
};

TEST_F(LevelTutorialsTest, TheFirstDialogComesASecondInAndAFoundObjectsEntryIsDropped) {
  Add("Hall.Candle", kFreeObj, 100.0f);
  GameObjectNormal& key = Add("Hall.Key", kFreeObj, 200.0f);
  key.SetState(GameObjectNormal::kFinished);
  std::vector<TutorialGroupInfo> groups(1);
  groups[0].delay = 8.0f;
  groups[0].tutorials = {Entry("Key", "key.xml"), Entry("Candle", "candle.xml")};
  groups[0].tutorials[1].dontSkip = 1;
  groups[0].tutorials[1].once = 1;
  groups[0].tutorials[1].boardTime = 30;
  LevelTutorials tutorials(groups, dir);
  tutorials.Reset(tutorialHost);
  // Reset alone drops the entry of the finished key, before any update.
  EXPECT_EQ(groups[0].tutorials[0].active, 0);
  // 3 x 0.25 = 0.75 s shows nothing; the fourth frame reaches 1 s and shows the candle's dialog,
  // well before the group's delay of 8 s.
  Frames(tutorials, 3);
  EXPECT_TRUE(tutorialHost.started.empty());
  Frames(tutorials, 1);
  EXPECT_EQ(tutorialHost.started, std::vector<std::string>{dir + "Dialogs/candle.xml"});
  EXPECT_EQ(tutorialHost.dontSkips, std::vector<bool>{true});
  EXPECT_EQ(tutorialHost.boardTime, 30u);
  // "once": never again, though the entry stays (DontSkip).
  Frames(tutorials, 40);
  EXPECT_EQ(tutorialHost.started.size(), 1u);
  EXPECT_EQ(groups[0].tutorials[1].active, 1);
}

TEST_F(LevelTutorialsTest, AGroupEndsWhenItsEntriesAreGoneAndTheNextStartsFromZero) {
  GameObjectNormal& candle = Add("Hall.Candle", kFreeObj, 100.0f);
  Add("Hall.Box", kFreeObj, 200.0f);
  std::vector<TutorialGroupInfo> groups(2);
  groups[0].delay = 1.0f;
  groups[0].tutorials = {Entry("Candle", "candle.xml")};
  // Keeps the entry after its dialog was shown, so that finding the candle is what drops it and
  // ends the group.
  groups[0].tutorials[0].dontSkip = 1;
  groups[1].delay = 2.0f;
  groups[1].tutorials = {Entry("Box", "box.xml")};
  LevelTutorials tutorials(groups, dir);
  tutorials.Reset(tutorialHost);
  Frames(tutorials, 4);  // a second in
  EXPECT_EQ(tutorialHost.started.size(), 1u);
  tutorialHost.pending = {dir + "Dialogs/candle.xml"};
  candle.SetState(GameObjectNormal::kFound);
  Frames(tutorials, 1);
  EXPECT_EQ(tutorialHost.steps, 1);  // its dialog on screen steps on
  EXPECT_EQ(groups[0].enabled, 0);
  EXPECT_EQ(groups[1].elapsed, 0.0f);
  // Seven frames make 1.75 s of the second group's 2 s delay; the eighth completes it.
  Frames(tutorials, 7);
  EXPECT_EQ(tutorialHost.started.size(), 1u);
  Frames(tutorials, 1);
  EXPECT_EQ(tutorialHost.started.back(), dir + "Dialogs/box.xml");
  // Shown without DontSkip or "found": dropped, so the group ends.
  Frames(tutorials, 1);
  EXPECT_EQ(groups[1].enabled, 0);
}

TEST_F(LevelTutorialsTest, AnAnyoneGroupEndsOnItsFirstDroppedEntry) {
  GameObjectNormal& key = Add("Hall.Key", kFreeObj, 100.0f);
  Add("Hall.Box", kFreeObj, 200.0f);
  std::vector<TutorialGroupInfo> groups(1);
  groups[0].delay = 20.0f;
  groups[0].anyone = 1;
  groups[0].tutorials = {Entry("Key", "key.xml"), Entry("Box", "box.xml")};
  LevelTutorials tutorials(groups, dir);
  tutorials.Reset(tutorialHost);
  key.touched = true;  // touched, and its entry does not wait for "found"
  Frames(tutorials, 1);
  EXPECT_EQ(groups[0].tutorials[0].active, 0);
  // The entry goes in one update and the group ends in the next, with the box's entry never shown.
  Frames(tutorials, 1);
  EXPECT_EQ(groups[0].enabled, 0);
  // 100 frames are 25 s, past the 20 s delay, so a group still running would have shown the box's
  // dialog.
  Frames(tutorials, 100);
  EXPECT_TRUE(tutorialHost.started.empty());
}

TEST_F(LevelTutorialsTest, ATapOnAnObjectDropsItsEntryUnlessItWaitsForFound) {
  Add("Hall.Key", kFreeObj, 100.0f);
  Add("Hall.Box", kFreeObj, 200.0f);
  std::vector<TutorialGroupInfo> groups(1);
  groups[0].delay = 20.0f;
  groups[0].tutorials = {Entry("Key", "key.xml"), Entry("Box", "box.xml")};
  groups[0].tutorials[0].found = 1;
  LevelTutorials tutorials(groups, dir);
  tutorialHost.pending = {dir + "Dialogs/box.xml"};
  // A tap names the object in full, unlike the entry. Only the box's dialog is pending, so the
  // single step counted below is its own.
  tutorials.OnObjectTapped(tutorialHost, "Hall.Key");
  tutorials.OnObjectTapped(tutorialHost, "Hall.Box");
  EXPECT_EQ(groups[0].tutorials[0].active, 1);
  EXPECT_EQ(groups[0].tutorials[1].active, 0);
  EXPECT_EQ(tutorialHost.steps, 1);
}

}  // namespace
