// The dialog manager and the playback under it: the start statuses, the
// queue, the taps a two-speaker dialog takes by the rules and the one
// "dialog finished" event at the frame they give, and the segment clock.
#include "game/screens/dialog_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/generator.h"
#include "framework/widget_manager.h"
#include "game/app/game_app_event.h"
#include "tests/framework/cancelled_press.h"
#include "tests/game/screens/dialog_test_support.h"

namespace {

using GameDialog::DialogManager;
using GameDialog::Monolog;
using dlgtest::Frame;

class FinishedDialogs : public Orix::Subscriber<Orix::GameAppEvent> {
 public:
  FinishedDialogs() { Orix::Generator<Orix::GameAppEvent>::Instance().Subscribe(this, 0); }
  void OnEvent(Orix::GameAppEvent& event) override {
    if (event.kind == Orix::GameAppEvent::kDialogFinished)
      names.push_back(*static_cast<const std::string*>(event.argument));
  }
  std::vector<std::string> names;
};

class DialogManagerTest : public dlgtest::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    manager.SetHost(&location);
  }
  // Speakers a (fade 0.5, 3 s of text) and b (fade 0.5, 2 s of text).
  std::string TwoSpeakers(const std::string& name, const std::string& rootAttributes = "") {
    return WriteDialog("res/locations/Test/Dialogs/" + name, "<Dialog " + rootAttributes + R"(>
  <Character id="a" path="A"/><Character id="b" path="B"/>
  <Speaker id="a" time_transition="0.5"><Text text="ONE" time="3"/></Speaker>
  <Speaker id="b" time_transition="0.5"><Text text="TWO" time="2"/></Speaker>
</Dialog>)");
  }
  // A tap as the game routes it: the manager when it takes taps there, else
  // the location board, which ends the dialog through the manager.
  void Tap() {
    if (manager.IsPointVisible(10, 10)) {
      manager.MouseButtonUp(10, 10, 0, 1);
    } else if (manager.CanEndByTap()) {
      manager.Skip(false);
    }
  }

  dlgtest::FakeLocation location;
  DialogManager manager;
};

TEST_F(DialogManagerTest, StartStatuses) {
  const std::string first = TwoSpeakers("first.xml");
  const std::string second = TwoSpeakers("second.xml");
  const std::string guarded = TwoSpeakers("guarded.xml", R"(CheckObjectToBeAlive="Key")");
  const std::string broken = WriteDialog("res/locations/Test/Dialogs/broken.xml", "<Dialog><Speaker id=\"x\"/></Dialog>");
  int status = -1;

  for (int state : {2, 3}) {
    location.states["Key"] = state;
    EXPECT_FALSE(manager.TryStartDialog(guarded, false, &status));
    EXPECT_EQ(status, DialogManager::kDropped) << state;
  }
  EXPECT_FALSE(manager.TryStartDialog(broken, false, &status));
  EXPECT_EQ(status, DialogManager::kNotLoaded);
  EXPECT_FALSE(manager.IsBusy(false));
  EXPECT_TRUE(manager.GetPendingDialogs().empty());

  location.states["Key"] = 1;
  location.notifying = true;  // a notice holds every request, also with no dialog running
  EXPECT_FALSE(manager.TryStartDialog(guarded, false, &status));
  EXPECT_EQ(status, DialogManager::kQueued);
  location.notifying = false;
  manager.ClearPendingDialogs();

  EXPECT_TRUE(manager.TryStartDialog(first, true, &status));
  EXPECT_EQ(status, DialogManager::kStarted);
  EXPECT_EQ(manager.GetCurrentDialogName(), first);
  EXPECT_TRUE(manager.GetCurrentDialog()->GetNoTapEnd());
  EXPECT_FALSE(manager.TryStartDialog(first, false, &status));
  EXPECT_EQ(status, DialogManager::kAlreadyRunning);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(manager.TryStartDialog(second, false, &status));
    EXPECT_EQ(status, DialogManager::kQueued);
  }
  EXPECT_EQ(manager.GetPendingDialogs().size(), 2u);  // not searched for duplicates
  EXPECT_TRUE(manager.IsDialogActive(second, true));

  EXPECT_TRUE(manager.Skip(true));
  EXPECT_FALSE(manager.IsBusy(true));
  EXPECT_TRUE(manager.IsBusy(false));
  EXPECT_FALSE(manager.TryStartDialog(first, false, &status));
  EXPECT_EQ(status, DialogManager::kInBackground);
  EXPECT_FALSE(manager.IsDialogActive(first, true));
  EXPECT_TRUE(manager.IsDialogActive(first, false));

  // The next frame finishes the background dialog and starts the oldest queued one.
  Frame(manager, 10.0f);
  EXPECT_TRUE(manager.GetBackgroundDialogs().empty());
  EXPECT_EQ(manager.GetCurrentDialogName(), second);
  EXPECT_EQ(manager.GetPendingDialogs().size(), 1u);
  // The duplicate waits while the first copy runs, and starts once it has finished.
  Frame(manager, 10.0f);
  EXPECT_EQ(manager.GetPendingDialogs().size(), 1u);
  manager.Skip(true);
  Frame(manager, 10.0f);
  EXPECT_TRUE(manager.GetPendingDialogs().empty());
  EXPECT_EQ(manager.GetCurrentDialogName(), second);
  EXPECT_TRUE(manager.GetBackgroundDialogs().empty());
}

TEST_F(DialogManagerTest, SkipAllWithNothingOnScreenChangesNothing) {
  EXPECT_TRUE(manager.Skip(true));
  EXPECT_FALSE(manager.Skip(false));
  EXPECT_FALSE(manager.CanEndByTap());
  EXPECT_FALSE(manager.IsBusy(false));
  EXPECT_EQ(manager.HitTest(1, 1), nullptr);
}

TEST_F(DialogManagerTest, TwoSpeakersTappedThroughRaiseTheEventOnceAtTheRuleFrame) {
  FinishedDialogs finished;
  const std::string path = TwoSpeakers("begin.xml");
  ASSERT_TRUE(manager.StartDialog(path, false));
  // Frames of a quarter second; taps after the listed frames.
  const std::vector<int> taps = {3, 6, 9, 11};
  int finishedAt = -1;
  for (int frame = 1; frame <= 20 && finishedAt < 0; ++frame) {
    Frame(manager, 25.0f);
    if (!finished.names.empty()) finishedAt = frame;
    for (int t : taps)
      if (t == frame) Tap();
    if (frame == 6) {
      // The tap landed on the manager after the guard: the first speaker fades out.
      EXPECT_TRUE(manager.IsBusy(true));
      EXPECT_EQ(manager.GetCurrentDialog()->GetSegments()[0]->GetState(), Monolog::kDisappearing);
    }
    if (frame == 8) {
      EXPECT_FALSE(manager.IsPointVisible(1, 1));  // the last speaker: taps reach the board
    }
    if (frame == 9) {
      EXPECT_TRUE(manager.IsBusy(true));  // within its guard the board's tap does nothing
    }
  }
  // frame 7 the second speaker starts (guard 1 s), frame 11 the guard has run
  // out and the tap sends it to its fade-out, which ends at frame 13.
  EXPECT_EQ(finishedAt, 13);
  ASSERT_EQ(finished.names.size(), 1u);
  EXPECT_EQ(finished.names[0], path);
  EXPECT_FALSE(manager.IsBusy(false));
  for (int i = 0; i < 8; ++i) Frame(manager, 25.0f);
  EXPECT_EQ(finished.names.size(), 1u);
}

// A press already held as a dialog comes up was made for what the screen
// showed before: its release is not the dialog's; the next press is.
TEST_F(DialogManagerTest, APressHeldAsTheDialogStartsIsNotItsOwn) {
  Stage::WidgetManager* pointer = app->GetWidgetManager();
  pointer->MouseDown(10, 10, 1);
  ASSERT_TRUE(manager.StartDialog(TwoSpeakers("under.xml"), false));
  for (int frame = 0; frame < 8; ++frame) Frame(manager, 25.0f);  // the tap guard has run out
  pointer->MouseUp(10, 10, 1);
  EXPECT_FALSE(manager.SawPress());
  manager.MouseButtonUp(10, 10, 0, 1);
  EXPECT_EQ(manager.GetCurrentDialog()->GetSegments()[0]->GetState(), Monolog::kShowing);
  pointer->MouseDown(10, 10, 1);
  EXPECT_TRUE(manager.SawPress());
  pointer->MouseUp(10, 10, 1);
  manager.MouseButtonUp(10, 10, 0, 1);
  EXPECT_EQ(manager.GetCurrentDialog()->GetSegments()[0]->GetState(), Monolog::kDisappearing);
}

// A press held on a line whose touch is cancelled (a view came over the
// game as it was held) is no tap: the line stays. A tap there steps it on.
TEST_F(DialogManagerTest, ACancelledPressOnALineIsNoTap) {
  manager.Resize(0, 0, 480, 320);
  root->AddWidget(&manager);
  ASSERT_TRUE(manager.StartDialog(TwoSpeakers("cancel.xml"), false));
  for (int frame = 0; frame < 8; ++frame) Frame(manager, 25.0f);  // the tap guard has run out
  cancelledpress::ExpectCancelledPressIsNoTap(app.get(), &manager, 10, 10, [&] {
    return "first speaker in state " +
           std::to_string(manager.GetCurrentDialog()->GetSegments()[0]->GetState());
  });
  root->RemoveWidget(&manager);
}

TEST_F(DialogManagerTest, NoTapEndDialogsIgnoreTheBoardsTaps) {
  ASSERT_TRUE(manager.StartDialog(TwoSpeakers("held.xml"), true));
  for (int frame = 0; frame < 12; ++frame) Frame(manager, 25.0f);
  EXPECT_FALSE(manager.IsPointVisible(1, 1));
  EXPECT_FALSE(manager.CanEndByTap());
}

TEST_F(DialogManagerTest, TheWheelHintWaitsForTheWheel) {
  const std::string path = WriteDialog("res/locations/Test/Dialogs/tutorialApply3.xml",
                                       R"(<Dialog><Character id="a" path="A"/><Speaker id="a"><Text text="T" time="5"/></Speaker></Dialog>)");
  for (const char* held : {"OBJ_other", "OBJ_whellofdesteny"}) {
    location.heldItem = held;
    location.notifying = true;
    manager.TryStartDialog(path, false, nullptr);
    location.notifying = false;
    Frame(manager, 1.0f);
    EXPECT_EQ(manager.IsBusy(true), location.heldItem == DialogManager::kWheelItem) << held;
  }
}

TEST_F(DialogManagerTest, SegmentClockFadesAndMirroredSkip) {
  const std::string path = WriteDialog("d/clock.xml", R"(<Dialog>
  <Character id="a" path="A"/><Character id="b" path="B"/>
  <Speaker id="a" time_transition="1" color_start="0,0,0,0" color_talk="200,100,0,255" color_end="0,0,0,0"><Text text="X" time="4"/><Text text="Y" time="2"/></Speaker>
  <Speaker id="a" time_transition="1" color_start="9,9,9,9" color_end="1,1,1,1"><Text text="Z" time="2"/></Speaker>
  <Speaker id="b"><Text text="W" time="1"/></Speaker>
</Dialog>)");
  GameDialog::DialogDesc d;
  ASSERT_TRUE(GameDialog::LoadDialogFile(d, path));
  auto dialog = GameDialog::CreateDialog(d, false);
  const auto& segments = dialog->GetSegments();
  ASSERT_EQ(segments.size(), 3u);
  // The same character twice in a row keeps its talking colour between the two.
  EXPECT_EQ(segments[0]->GetSpeaker().colorEnd, Color(200, 100, 0, 255));
  EXPECT_EQ(segments[1]->GetSpeaker().colorStart, segments[1]->GetSpeaker().colorTalk);

  Monolog& first = *segments[0];
  first.Start();
  first.SetTimes(1.0f, 6.0f);  // as built: A 1, B 4 + 2
  first.Update(0.25f);
  EXPECT_EQ(first.GetState(), Monolog::kAppearing);
  EXPECT_EQ(first.GetAlpha(), 64);
  EXPECT_EQ(first.GetShownText(), first.GetTextNodes()[0].get());  // only the first text shows
  first.SkipToEnd(true);  // from 25 % of the fade-in into the fade-out at 25 %
  EXPECT_FLOAT_EQ(first.GetClock(), 6.75f);
  first.Update(0.0f);
  EXPECT_EQ(first.GetState(), Monolog::kDisappearing);
  EXPECT_EQ(first.GetAlpha(), 64);
  first.SkipToEnd(false);
  EXPECT_FALSE(first.Update(0.0f));
  EXPECT_EQ(first.GetState(), Monolog::kDone);
  EXPECT_EQ(first.GetShownText(), nullptr);

  // No transition: full colour at once, gone at B with no fade.
  Monolog& last = *segments[2];
  last.Start();
  last.Update(0.5f);
  EXPECT_EQ(last.GetState(), Monolog::kShowing);
  EXPECT_EQ(last.GetAlpha(), 255);
  EXPECT_FALSE(last.Update(0.5f));
}

TEST_F(DialogManagerTest, FadeGivesABackdropOnlyWithTheTilesImage) {
  GameDialog::DialogDesc d;
  d.name = "x";
  EXPECT_FALSE(GameDialog::CreateDialog(d, false)->HasBackdrop());
}

}  // namespace
