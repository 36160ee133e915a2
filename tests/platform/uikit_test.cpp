/*
 * Feeds scripted touches, keys and life cycle changes to the host and compares the events the
 * game's side then takes from its queue. Queued input becomes events only once the host has run,
 * so a test first fills the script, then calls run() or runHostUntilIdle. An expected event lists
 * type, index, value, x and y, where a pointer event's value is its select state. The event queue
 * outlives a single test, so the fixture empties it before and after each one. The last tests call
 * inputTranslate and the app delegate directly, without a script.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "platform/kd.h"
#include "tests/platform/host_window.h"

namespace {

using Kind = standin::HostInput::Kind;
using test::SeenEvent;

constexpr KDint32 kPointer = KD_EVENT_INPUT_POINTER;
constexpr KDint32 kInput = KD_EVENT_INPUT;
constexpr KDint32 kFocus = KD_EVENT_WINDOW_FOCUS;

class ScriptedInput : public ::testing::Test {
 protected:
  void SetUp() override {
    // Emptied before the window is made, so events left by an earlier test cannot appear at the
    // head of this one's list.
    test::takeQueuedEvents();
    window_ = std::make_unique<test::HostWindow>(scale());
  }
  void TearDown() override {
    // Some tests end with a finger still down or the keyboard up. Both are undone while the window
    // still exists, and the queue is emptied after that, so whatever the undoing queues is dropped
    // as well.
    window_->view().resetInput();
    window_->view().hideKeyboard();
    test::takeQueuedEvents();
    window_.reset();
  }
  // Read in SetUp and not in a constructor, where a derived fixture's override would not yet
  // apply.
  virtual KDint32 scale() const { return 1; }
  // Runs the host through the queued script, then takes what was queued.
  std::vector<SeenEvent> run() {
    test::runHostUntilIdle();
    return test::takeQueuedEvents();
  }

  std::unique_ptr<test::HostWindow> window_;
};

TEST_F(ScriptedInput, TapBeforeThePumpGivesPressThenRelease) {
  test::queue(Kind::kTouchBegan, 0, 100.7f, 50.2f);
  test::queue(Kind::kTouchEnded, 0, 100.7f, 50.2f);
  // Positions lose their fraction, so 100.7 becomes 100 and not 101. Press and release stay two
  // events although both were waiting before the host ran.
  EXPECT_EQ(run(), (std::vector<SeenEvent>{{kPointer, 0x4003, 1, 100, 50}, {kPointer, 0x4003, 0, 100, 50}}));
}

// A touch that makes the second (or a later) tap of a quick series says so
// in its press's select value; its release and the state table do not.
TEST_F(ScriptedInput, ATouchOfATapSeriesCarriesItsTapCountInItsPress) {
  const struct {
    // The tap count sits above the press bit and is left out for a single tap, whose select is
    // plain 1.
    int taps;
    KDint32 select;
  } cases[] = {{1, 1}, {2, 1 | 2 << KD_POINTER_SELECT_TAPS_SHIFT}, {3, 1 | 3 << KD_POINTER_SELECT_TAPS_SHIFT}};
  for (const auto& c : cases) {
    standin::HostInput press;
    press.kind = Kind::kTouchBegan;
    press.x = 10;
    press.y = 20;
    press.taps = c.taps;
    standin::queueInput(press);
    // Only the press has run here, so the state table is read while the finger is down. Its event
    // stays queued, which is why run() below returns it together with the release.
    test::runHostUntilIdle();
    // Starts at -1, so a call that wrote nothing would not pass for a pressed pointer.
    KDint32 state = -1;
    kdStateGeti(KD_INPUT_POINTER_SELECT, 1, &state);
    EXPECT_EQ(state, 1) << c.taps;
    test::queue(Kind::kTouchEnded, 0, 10, 20);
    EXPECT_EQ(run(), (std::vector<SeenEvent>{{kPointer, 0x4003, c.select, 10, 20}, {kPointer, 0x4003, 0, 10, 20}}))
        << c.taps;
  }
}

TEST_F(ScriptedInput, PointerStateAfterATap) {
  test::queue(Kind::kTouchBegan, 0, 30, 40);
  run();
  KDint32 state[4] = {};
  EXPECT_EQ(kdStateGeti(KD_IOGROUP_POINTER, 4, state), 4);
  // The last three values are x, y and select: 1 while the finger is down, 0 once it is lifted.
  EXPECT_EQ(std::vector<KDint32>(state, state + 4), (std::vector<KDint32>{7, 30, 40, 1}));
  // Lifted at another place than it was pressed, without a move between: the release alone must
  // carry the new position into the state table.
  test::queue(Kind::kTouchEnded, 0, 31, 42);
  run();
  kdStateGeti(KD_IOGROUP_POINTER, 4, state);
  EXPECT_EQ(std::vector<KDint32>(state, state + 4), (std::vector<KDint32>{7, 31, 42, 0}));
}

TEST_F(ScriptedInput, SecondFingerTakesSlotOne) {
  test::queue(Kind::kTouchBegan, 0, 10, 10);
  test::queue(Kind::kTouchBegan, 1, 20, 20);
  test::queue(Kind::kTouchMoved, 1, 21, 22);
  test::queue(Kind::kTouchEnded, 1, 21, 22);
  test::queue(Kind::kTouchEnded, 0, 10, 10);
  // Each slot adds 8 to the index: the second finger presses and releases as 0x400b against 0x4003
  // and moves as 0x4009 against 0x4001. Its one move is kept although a release follows it.
  EXPECT_EQ(run(), (std::vector<SeenEvent>{{kPointer, 0x4003, 1, 10, 10},
                                           {kPointer, 0x400b, 1, 20, 20},
                                           {kPointer, 0x4009, 0, 21, 22},
                                           {kPointer, 0x400b, 0, 21, 22},
                                           {kPointer, 0x4003, 0, 10, 10}}));
}

TEST_F(ScriptedInput, QueuedMovesOfAFingerKeepOnlyTheLatest) {
  test::queue(Kind::kTouchBegan, 0, 10, 10);
  test::queue(Kind::kTouchMoved, 0, 11, 10);
  test::queue(Kind::kTouchMoved, 0, 12, 10);
  test::queue(Kind::kTouchMoved, 0, 13, 10);
  // The moves to 11 and 12 are replaced by the one to 13, while the press before them keeps its
  // own position.
  EXPECT_EQ(run(), (std::vector<SeenEvent>{{kPointer, 0x4003, 1, 10, 10}, {kPointer, 0x4001, 0, 13, 10}}));
}

TEST_F(ScriptedInput, SixthFingerIsIgnored) {
  for (int finger = 0; finger < 6; ++finger) test::queue(Kind::kTouchBegan, finger, 10.0f * finger, 5);
  std::vector<SeenEvent> seen = run();
  ASSERT_EQ(seen.size(), 5u);
  // There are five slots, so the last event belongs to the fifth finger, at index 0x4003 + 32 =
  // 0x4023; the sixth press leaves no event at all.
  EXPECT_EQ(seen.back().index, 0x4003 + 4 * 8);
}

TEST_F(ScriptedInput, KeyboardDeletionTypingAndReturn) {
  windowShowKeyboard(window_->record(), 1);
  EXPECT_TRUE(window_->view().keyboardVisible());
  test::queue(Kind::kBackspaceKey);
  test::queue(Kind::kText, 0, 0, 0, "\xC3\xA9");  // e with an acute accent
  test::queue(Kind::kReturnKey);
  // Backspace and return each give press, character and release, while typed text gives a
  // character alone: 0x40000100 + 0xE9 is 0x400001E9. Return presses key 13 but types character
  // 10.
  EXPECT_EQ(run(), (std::vector<SeenEvent>{{kInput, 0x40000008, 1, 0, 0},
                                           {kInput, 0x40000108, 2, 0, 0},
                                           {kInput, 0x40000008, 0, 0, 0},
                                           {kInput, 0x400001E9, 2, 0, 0},
                                           {kInput, 0x4000000d, 1, 0, 0},
                                           {kInput, 0x4000010a, 2, 0, 0},
                                           {kInput, 0x4000000d, 0, 0, 0}}));
  // Nothing in the test hides the keyboard, so the return key has done it.
  EXPECT_FALSE(window_->view().keyboardVisible());
  // The field ends as a single space: the typed letter has gone out as an event and is not kept.
  EXPECT_EQ(window_->view().textField().text(), u" ");
}

TEST_F(ScriptedInput, TypedTextArrivesAsUtf16Units) {
  windowShowKeyboard(window_->record(), 1);
  test::queue(Kind::kText, 0, 0, 0, "a\xF0\x9F\x98\x80");  // a, then one character outside the BMP
  test::queue(Kind::kText, 0, 0, 0, "\xFF\xC3");           // broken bytes
  // The character outside the BMP, U+1F600, arrives as its two surrogates, D83D then DE00, in two
  // events. Each of the two broken bytes gives a replacement character of its own, FFFD.
  EXPECT_EQ(run(), (std::vector<SeenEvent>{{kInput, 0x40000161, 2, 0, 0},
                                           {kInput, 0x40000100 + 0xD83D, 2, 0, 0},
                                           {kInput, 0x40000100 + 0xDE00, 2, 0, 0},
                                           {kInput, 0x40000100 + 0xFFFD, 2, 0, 0},
                                           {kInput, 0x40000100 + 0xFFFD, 2, 0, 0}}));
}

TEST(OpenURL, RefusesWhatCouldPassForAnOption) {
  EXPECT_EQ(systemOpenURL(nullptr), -1);
  EXPECT_EQ(systemOpenURL(""), -1);
  // Null, empty and a leading dash are each refused with -1. No acceptable address is tried, so a
  // passing test opens nothing.
  EXPECT_EQ(systemOpenURL("--help"), -1);
}

// A key of the desktop's keyboard.
void QueueKey(Kind kind, int key, bool typing) {
  standin::HostInput input;
  input.kind = kind;
  input.key = key;
  input.typing = typing;
  standin::queueInput(input);
}

// The desktop's keyboard: every key is a key press and release, and what it
// types a character, while no on-screen keyboard is up; while one is, its
// field takes what is typed, return and backspace (a press then its
// character and release, as the phone's keyboard gives them), and every
// other key is still a key. A release comes only after its own press.
TEST_F(ScriptedInput, TheDesktopsKeysAreKeysAndWhatTheyTypeCharacters) {
  // A key's index is this base plus its code, a character's lies 0x100 higher: key A is 0x40000041
  // and the letter a it types is 0x40000161. The value is 1 for a press, 0 for a release and 2 for
  // a character.
  constexpr KDint32 kKey = 0x40000000;
  constexpr KDint32 kChar = 0x40000100;
  constexpr int kF5 = 116;
  const struct {
    const char* what;
    bool keyboard;
    std::vector<std::pair<Kind, int>> keys;  // a key, or text (its one character)
    std::vector<SeenEvent> seen;
  } cases[] = {
      {"a letter, no keyboard up", false,
       {{Kind::kKeyDown, 'A'}, {Kind::kText, 'a'}, {Kind::kKeyUp, 'A'}},
       {{kInput, kKey + 'A', 1, 0, 0}, {kInput, kChar + 'a', 2, 0, 0}, {kInput, kKey + 'A', 0, 0, 0}}},
      {"return and F5, no keyboard up", false,
       {{Kind::kKeyDown, 13}, {Kind::kKeyUp, 13}, {Kind::kKeyDown, kF5}, {Kind::kKeyUp, kF5}},
       {{kInput, kKey + 13, 1, 0, 0}, {kInput, kKey + 13, 0, 0, 0}, {kInput, kKey + kF5, 1, 0, 0},
        {kInput, kKey + kF5, 0, 0, 0}}},
      {"a letter and F5, the keyboard up", true,
       {{Kind::kKeyDown, 'A'}, {Kind::kText, 'a'}, {Kind::kKeyUp, 'A'}, {Kind::kKeyDown, kF5}, {Kind::kKeyUp, kF5}},
       {{kInput, kChar + 'a', 2, 0, 0}, {kInput, kKey + kF5, 1, 0, 0}, {kInput, kKey + kF5, 0, 0, 0}}},
      {"backspace and return, the keyboard up", true,
       {{Kind::kKeyDown, 8}, {Kind::kKeyUp, 8}, {Kind::kKeyDown, 13}, {Kind::kKeyUp, 13}},
       {{kInput, kKey + 8, 1, 0, 0}, {kInput, kChar + 8, 2, 0, 0}, {kInput, kKey + 8, 0, 0, 0},
        {kInput, kKey + 13, 1, 0, 0}, {kInput, kChar + 10, 2, 0, 0}, {kInput, kKey + 13, 0, 0, 0}}},
      {"a release without its press", false, {{Kind::kKeyUp, 'B'}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.keyboard) windowShowKeyboard(window_->record(), 1);
    for (const auto& [kind, key] : c.keys) {
      if (kind == Kind::kText) {
        const char text[] = {static_cast<char>(key), '\0'};
        test::queue(kind, 0, 0, 0, text);
      } else {
        // Only the letter is marked as typing. With the keyboard up its press and release vanish
        // and just the character remains, while F5, not marked, still gives both. Return and
        // backspace are not marked either, yet give their characters there.
        QueueKey(kind, key, key == 'A');
      }
    }
    EXPECT_EQ(run(), c.seen);
    // All cases share one window, so the keyboard is put away before the next case, which may
    // expect none.
    window_->view().hideKeyboard();
  }
}

// A key held as the window loses the focus is let go first.
TEST_F(ScriptedInput, FocusLossReleasesPressedKeysFirst) {
  QueueKey(Kind::kKeyDown, 17, false);
  test::queue(Kind::kFocusLost);
  test::queue(Kind::kFocusGained);
  QueueKey(Kind::kKeyUp, 17, false);
  // Key 17 is 0x11. Its release comes from the focus loss, ahead of the focus event; the real
  // key-up afterwards finds no press left and adds nothing, so there are four events and not five.
  EXPECT_EQ(run(), (std::vector<SeenEvent>{{kInput, 0x40000011, 1, 0, 0},
                                           {kInput, 0x40000011, 0, 0, 0},
                                           {kFocus, 0, 0, 0, 0},
                                           {kFocus, 0, 1, 0, 0}}));
}

TEST_F(ScriptedInput, FocusLossReleasesPressedPointersFirst) {
  test::queue(Kind::kTouchBegan, 0, 5, 6);
  test::queue(Kind::kFocusLost);
  test::queue(Kind::kFocusGained);
  // No end of the touch is ever queued: the release is made by the focus loss, at the finger's
  // last position.
  EXPECT_EQ(run(), (std::vector<SeenEvent>{{kPointer, 0x4003, 1, 5, 6},
                                           {kPointer, 0x4003, 0, 5, 6},
                                           {kFocus, 0, 0, 0, 0},
                                           {kFocus, 0, 1, 0, 0}}));
}

TEST_F(ScriptedInput, EventsCarryTheWindowsUserPointer) {
  test::queue(Kind::kTouchBegan, 0, 5, 6);
  // Not run(), which would take the event out of the queue before its user pointer could be looked
  // at.
  test::runHostUntilIdle();
  const KDEvent* event = kdWaitEvent(0);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->userptr, window_->record()->userptr);
}

// Kept outside the test because the callback is a plain function that is handed nothing but the
// event. It therefore has to be cleared before use.
std::vector<KDint32> lifeCycle;
void recordLifeCycle(const KDEvent* event) {
  lifeCycle.push_back(event->type);
}

TEST_F(ScriptedInput, BackgroundAndReturnRunThePauseCallbacksAtOnce) {
  lifeCycle.clear();
  kdInstallCallback(recordLifeCycle, KD_EVENT_PAUSE, nullptr);
  kdInstallCallback(recordLifeCycle, KD_EVENT_RESUME, nullptr);
  test::queue(Kind::kEnterBackground);
  test::queue(Kind::kEnterForeground);
  std::vector<SeenEvent> seen = run();
  // A null function removes the callback, so a later pause or resume does not reach
  // recordLifeCycle.
  kdInstallCallback(nullptr, KD_EVENT_PAUSE, nullptr);
  kdInstallCallback(nullptr, KD_EVENT_RESUME, nullptr);
  EXPECT_EQ(lifeCycle, (std::vector<KDint32>{KD_EVENT_PAUSE, KD_EVENT_RESUME}));
  // Pause and resume went to the callbacks and do not show up in the queue as well; only the focus
  // changes are left there.
  EXPECT_EQ(seen, (std::vector<SeenEvent>{{kFocus, 0, 0, 0, 0}, {kFocus, 0, 1, 0, 0}}));
  // Back at zero, so going to the background and returning leaves no busy count behind.
  EXPECT_EQ(uikitBusyCount, 0);
}

TEST_F(ScriptedInput, ShakeEndsAsAShakeEvent) {
  test::queue(Kind::kTouchBegan, 0, 1, 1);  // a touch makes the view first responder
  test::queue(Kind::kTouchEnded, 0, 1, 1);
  test::queue(Kind::kShake);
  test::runHostUntilIdle();
  int shakes = 0;
  // Goes on until the queue is empty and kdWaitEvent returns null. The tap's own events come
  // through here too and are skipped.
  while (const KDEvent* event = kdWaitEvent(0)) {
    if (event->type != KD_EVENT_SHAKE) continue;
    ++shakes;
    EXPECT_EQ(event->userptr, nullptr);  // only window, input and focus events carry the window's
  }
  EXPECT_EQ(shakes, 1);
}

// Overrides only the scale; the base fixture's SetUp passes it on to the window.
class ScriptedInputAtScale2 : public ScriptedInput {
  KDint32 scale() const override { return 2; }
};

TEST_F(ScriptedInputAtScale2, PositionsAreInWindowPixels) {
  test::queue(Kind::kTouchBegan, 0, 100, 50);
  test::queue(Kind::kTouchEnded, 0, 100, 50);
  // The host's 100,50 is multiplied by the scale of 2 to give 200,100.
  EXPECT_EQ(run(),
            (std::vector<SeenEvent>{{kPointer, 0x4003, 1, 200, 100}, {kPointer, 0x4003, 0, 200, 100}}));
}

TEST(InputTranslate, UnknownKindGivesNullAndKeysCarryTheModifierWord) {
  KDWindow record{};
  // Points at the record itself, a value easily recognised in the translated event. No host window
  // is needed, as both records are filled in by hand.
  record.userptr = &record;
  record.scale = 1;
  InputRecord unknown{};
  unknown.kind = 7;  // 6 is a cancelled touch
  EXPECT_EQ(inputTranslate(&record, &unknown), nullptr);
  InputRecord key{};
  key.kind = kInputKeyDown;
  key.key.code = 13;
  key.key.modifiers = 0;
  KDEvent* event = inputTranslate(&record, &key);
  ASSERT_NE(event, nullptr);
  // Even with a modifier word of zero the index keeps 0x40000000 above the key code 13.
  EXPECT_EQ(event->data.input.index, 0x4000000d);
  EXPECT_EQ(event->data.input.value.l, 1);
  EXPECT_EQ(event->userptr, &record);
  // This event never entered the queue, so the test has to free it itself.
  kdFreeEvent(event);
}

TEST(Delegate, RotationParksTheGameOnlyForLandscape) {
  kdUIKitAppDelegate* delegate = kdUIKitAppDelegate::sharedAppDelegate();
  ASSERT_NE(delegate, nullptr);
  for (KDint orientation : {1, 2, 3, 4}) {
    // Orientations 1 and 2 are turned down, 3 and 4 accepted.
    EXPECT_EQ(delegate->shouldAutorotateToInterfaceOrientation(orientation), orientation >= 3) << orientation;
  }
  // The start of a rotation raises the busy count and its end lowers it, so the two calls must
  // come in pairs for the count to return to zero.
  delegate->willRotateToInterfaceOrientation(4, 0.3);
  EXPECT_EQ(uikitBusyCount, 1);
  delegate->didRotateFromInterfaceOrientation(3);
  EXPECT_EQ(uikitBusyCount, 0);
}

TEST(Delegate, AccelerometerSampleIsQueuedWithItsTime) {
  // This test has no fixture to empty the queue, and the next event taken must be the sample.
  test::takeQueuedEvents();
  kdUIKitAppDelegate::sharedAppDelegate()->accelerometerDidAccelerate(0.5f, -1.0f, 0.25f, 2.0);
  const KDEvent* event = kdWaitEvent(0);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->type, KD_EVENT_ACCELEROMETER);
  // The sample's time is given in seconds and the event's in nanoseconds, so 2.0 becomes
  // 2000000000.
  EXPECT_EQ(event->timestamp, 2000000000u);
  EXPECT_EQ(event->data.accelerometer.index, 0u);
  EXPECT_EQ(event->data.accelerometer.y, -1.0f);
}

}  // namespace
