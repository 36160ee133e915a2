/*
 * Follows events from creation to release. An event is created, filled in and posted; a pump
 * offers it to the installed callbacks, and one that no callback takes stays queued until
 * kdWaitEvent hands it out. The pool, the queue, the callbacks and the timers belong to the whole
 * process, so the fixture empties the queue around each test, and a test that installs a callback
 * removes it itself. The timer tests feed the same queue, and the last tests pump again from
 * inside a callback.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/kd.h"
#include "tests/platform/host_window.h"

namespace {

std::vector<test::SeenEvent> dispatched;
// Keeps a description and not the pointer, because the event may be reused once its dispatch is
// over.
void recordEvent(const KDEvent* event) {
  dispatched.push_back(test::describe(*event));
}

// The caller owns the event until it is posted. Events of other types also carry index, where it
// merely tells one event from another.
KDEvent* makeEvent(KDint32 type, void* userptr = nullptr, KDint32 index = 0) {
  KDEvent* event = kdCreateEvent();
  event->type = type;
  event->userptr = userptr;
  event->data.inputpointer.index = index;
  return event;
}

class EventQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    test::takeQueuedEvents();
    dispatched.clear();
  }
  // Taking out what a test left queued keeps its events from reaching the next test, which may
  // count on an empty pool.
  void TearDown() override { test::takeQueuedEvents(); }
};

// The pool holds 16 events, so this needs all of them free at the start. Indexes 0 to 15 come from
// the pool and 16 from the heap.
TEST_F(EventQueue, SeventeenthLiveEventComesFromTheHeap) {
  std::vector<KDEvent*> events;
  for (int i = 0; i < 17; ++i) events.push_back(kdCreateEvent());
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(eventIsFromPool(events[i])) << i;
  EXPECT_FALSE(eventIsFromPool(events[16]));
  EXPECT_EQ(events[16]->type, -1);
  EXPECT_EQ(events[16]->timestamp, 0u);
  EXPECT_EQ(events[16]->userptr, nullptr);
  kdFreeEvent(events[16]);
  // The pool is still full: the next one comes from the heap again.
  KDEvent* another = kdCreateEvent();
  EXPECT_FALSE(eventIsFromPool(another));
  kdFreeEvent(another);
  // Giving the sixteen back lets the next event come from the pool again.
  for (int i = 0; i < 16; ++i) kdFreeEvent(events[i]);
  KDEvent* fromPool = kdCreateEvent();
  EXPECT_TRUE(eventIsFromPool(fromPool));
  kdFreeEvent(fromPool);
}

TEST_F(EventQueue, PostingNullFailsAndPostingStamps) {
  EXPECT_EQ(kdPostEvent(nullptr), -1);
  KDEvent* event = makeEvent(KD_EVENT_QUIT);
  KDust before = kdGetTimeUST();
  ASSERT_EQ(kdPostEvent(event), 0);
  // Posting fills in the time if the stamp is still 0; the second event shows that a stamp already
  // set, 1234, is kept.
  EXPECT_GE(event->timestamp, before);
  KDEvent* stamped = makeEvent(KD_EVENT_QUIT);
  stamped->timestamp = 1234;
  kdPostEvent(stamped);
  EXPECT_EQ(stamped->timestamp, 1234u);
}

TEST_F(EventQueue, WaitOnAnEmptyQueueReturnsNullAndFreesThePreviousEvent) {
  EXPECT_EQ(kdWaitEvent(0), nullptr);
  KDEvent* event = makeEvent(KD_EVENT_WINDOW_FOCUS);
  kdPostEvent(event);
  EXPECT_EQ(kdWaitEvent(0), event);
  EXPECT_EQ(event->type, KD_EVENT_WINDOW_FOCUS);  // still the caller's until the next wait
  // Finds nothing to return but still releases the event handed out last, so a caller must be done
  // with an event before it waits again.
  EXPECT_EQ(kdWaitEvent(0), nullptr);
  EXPECT_EQ(event->type, 0);  // back in the pool
}

TEST_F(EventQueue, CatchAllCallbackTakesEveryEventInThePump) {
  // Type 0 with a null user pointer matches both events, so the wait below, which pumps first,
  // finds nothing left to return.
  ASSERT_EQ(kdInstallCallback(recordEvent, 0, nullptr), 0);
  kdPostEvent(makeEvent(KD_EVENT_WINDOW_FOCUS));
  kdPostEvent(makeEvent(KD_EVENT_INPUT));
  EXPECT_EQ(kdWaitEvent(0), nullptr);
  EXPECT_EQ(dispatched.size(), 2u);
  EXPECT_EQ(kdInstallCallback(nullptr, 0, nullptr), 0);
  // With the queue empty and the callback removed, the pump answers -1.
  EXPECT_EQ(kdPumpEvents(), -1);
}

TEST_F(EventQueue, CallbacksMatchByTypeAndUserPointerNewestFirst) {
  int owner = 0;
  std::vector<int> calls;
  // The lambdas must convert to plain function pointers and so cannot capture calls; they reach it
  // through this static.
  static std::vector<int>* log = nullptr;
  log = &calls;
  auto first = [](const KDEvent*) { log->push_back(1); };
  auto second = [](const KDEvent*) { log->push_back(2); };
  ASSERT_EQ(kdInstallCallback(first, KD_EVENT_TIMER, &owner), 0);
  kdPostEvent(makeEvent(KD_EVENT_TIMER, &owner));
  kdPostEvent(makeEvent(KD_EVENT_TIMER, nullptr));  // no callback matches: stays queued
  kdPumpEvents();
  ASSERT_EQ(kdInstallCallback(second, KD_EVENT_TIMER, &owner), 0);
  kdPostEvent(makeEvent(KD_EVENT_TIMER, &owner));
  kdPumpEvents();
  // The event posted after the second install went to the second callback alone: one event gets
  // one callback, the newest that matches.
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  EXPECT_EQ(kdInstallCallback(nullptr, KD_EVENT_TIMER, nullptr), -1);  // exact match only
  EXPECT_EQ(kdInstallCallback(nullptr, KD_EVENT_TIMER, &owner), 0);    // removes the newest
  kdPostEvent(makeEvent(KD_EVENT_TIMER, &owner));
  kdPumpEvents();
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(kdInstallCallback(nullptr, KD_EVENT_TIMER, &owner), 0);
  EXPECT_EQ(kdInstallCallback(nullptr, KD_EVENT_TIMER, &owner), -1);
  EXPECT_EQ(test::takeQueuedEvents().size(), 1u);  // the unmatched one, in order
}

TEST_F(EventQueue, QueuedMovesOfOnePointerCoalesce) {
  int window = 0;
  // The index combines the kind of input with the pointer's number: pointer n moves at
  // KD_INPUT_POINTER_X + n * KD_POINTER_SLOT_STRIDE.
  const KDint32 movePointer1 = KD_INPUT_POINTER_X + KD_POINTER_SLOT_STRIDE;
  KDEvent* older = makeEvent(KD_EVENT_INPUT_POINTER, &window, movePointer1);
  older->data.inputpointer.x = 1;
  kdPostEvent(older);
  kdPostEvent(makeEvent(KD_EVENT_INPUT_POINTER, &window, KD_INPUT_POINTER_X));  // pointer 0
  KDEvent* newer = makeEvent(KD_EVENT_INPUT_POINTER, &window, movePointer1);
  newer->data.inputpointer.x = 2;
  // Has to run before newer is posted. It takes out the queued move with the same index and leaves
  // pointer 0 alone, so the queue ends as pointer 0, then the move with x = 2.
  eventQueueDropPointerMoves(newer);
  kdPostEvent(newer);
  std::vector<test::SeenEvent> seen = test::takeQueuedEvents();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].index, KD_INPUT_POINTER_X);
  EXPECT_EQ(seen[1].index, movePointer1);
  EXPECT_EQ(seen[1].x, 2);
}

TEST_F(EventQueue, OneShotTimerFiresOnceWithItsUserPointer) {
  int owner = 0;
  ASSERT_EQ(kdInstallCallback(recordEvent, KD_EVENT_TIMER, &owner), 0);
  KDTimer* timer = kdSetTimer(0, KD_TIMER_ONESHOT, &owner);
  ASSERT_NE(timer, nullptr);
  // An interval of 0 is due at the first pump; the second shows that the timer does not fire
  // again.
  kdPumpEvents();
  kdPumpEvents();
  EXPECT_EQ(dispatched, (std::vector<test::SeenEvent>{{KD_EVENT_TIMER, 0, 0, 0, 0}}));
  EXPECT_EQ(kdCancelTimer(timer), -1);  // already gone
  EXPECT_EQ(kdInstallCallback(nullptr, KD_EVENT_TIMER, &owner), 0);
}

TEST_F(EventQueue, PeriodicTimerKeepsOnePendingEvent) {
  int owner = 0;
  // No callback is installed, so the event stays queued and each further pump finds one still
  // pending. Three pumps leave one event, and cancelling the timer does not take it away.
  KDTimer* timer = kdSetTimer(0, KD_TIMER_PERIODIC_AVERAGE, &owner);
  kdPumpEvents();
  kdPumpEvents();
  kdPumpEvents();
  ASSERT_EQ(kdCancelTimer(timer), 0);
  EXPECT_EQ(test::takeQueuedEvents().size(), 1u);
}

TEST(EventState, IdleTimerOutputAndState) {
  struct Case {
    KDint32 written;
    KDint32 read;
  };
  // The state is kept as 0 or 1, so 7 reads back as 1. Going 1, 0, 7 shows that it can be switched
  // off again.
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{0, 0}, Case{7, 1}}) {
    EXPECT_EQ(kdOutputSeti(KD_STATE_IDLE_TIMER, 1, &c.written), 1);
    KDint32 value = -1;
    EXPECT_EQ(kdStateGeti(KD_STATE_IDLE_TIMER, 1, &value), 1);
    EXPECT_EQ(value, c.read) << c.written;
  }
}

TEST(EventState, UnknownIndexesLeaveTheBufferAlone) {
  KDint32 buffer[3] = {-5, -5, -5};
  // An unknown index still returns 1, the count asked for, and writes nothing, so a caller has to
  // set the buffer beforehand.
  EXPECT_EQ(kdStateGeti(0x3FFF, 1, buffer), 1);
  EXPECT_EQ(kdStateGeti(KD_IOGROUP_POINTER + 40, 1, buffer + 1), 1);
  EXPECT_EQ(buffer[0], -5);
  EXPECT_EQ(buffer[1], -5);
}

// The statement runs in a child process, since the default action for a quit event is to exit,
// here with status 0.
TEST(EventDeathTest, DefaultActionOfQuitEndsTheProcessWithZero) {
  EXPECT_EXIT(
      {
        KDEvent* quit = kdCreateEvent();
        quit->type = KD_EVENT_QUIT;
        kdDefaultEvent(quit);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(EventDefault, OtherEventsAreIgnored) {
  KDEvent* focus = kdCreateEvent();
  focus->type = KD_EVENT_WINDOW_FOCUS;
  kdDefaultEvent(focus);
  // The default action does not take the event over, so it is freed here.
  kdFreeEvent(focus);
  SUCCEED();
}

}  // namespace

namespace {

// A modal wait inside an input handler pumps from inside the pump: the inner
// pump must neither dispatch the handler's own event again nor free events
// the outer pump still walks (AddressSanitizer watches every access).
struct NestedPump {
  // depth counts the handlers now running, maxDepth the deepest nesting seen. typeReturnedInside
  // stays 0 if the inner wait gives nothing.
  int depth = 0;
  int maxDepth = 0;
  std::vector<KDint32> handled;
  KDint32 typeReturnedInside = 0;
};
NestedPump nested;

// The handler of event 1 pumps until events 2, 3 and 4 have run inside it, then waits for an event
// of its own.
void modalWaitingCallback(const KDEvent* event) {
  const KDint32 index = event->data.inputpointer.index;
  nested.handled.push_back(index);
  nested.maxDepth = std::max(nested.maxDepth, ++nested.depth);
  if (index == 1) {
    kdPostEvent(makeEvent(KD_EVENT_WINDOW_FOCUS, nullptr, 2));  // no callback: left for kdWaitEvent
    // handled already contains event 1, so three more are needed. A pump that does not return 0
    // ends the loop early.
    while (nested.handled.size() < 4 && kdPumpEvents() == 0) {
    }
    const KDEvent* inside = kdWaitEvent(0);
    nested.typeReturnedInside = inside ? inside->type : 0;
  }
  EXPECT_EQ(event->data.inputpointer.index, index);  // still ours after the nested pumps
  --nested.depth;
}

TEST_F(EventQueue, CallbacksMayPumpAndWaitAgain) {
  nested = NestedPump();
  kdInstallCallback(modalWaitingCallback, KD_EVENT_INPUT_POINTER, nullptr);
  // The queue starts as pointers 1 to 4, then focus event 1; the handler adds focus event 2 behind
  // them.
  for (KDint32 index = 1; index <= 4; ++index) kdPostEvent(makeEvent(KD_EVENT_INPUT_POINTER, nullptr, index));
  kdPostEvent(makeEvent(KD_EVENT_WINDOW_FOCUS, nullptr, 1));
  const KDEvent* outer = kdWaitEvent(0);
  EXPECT_EQ(nested.handled, (std::vector<KDint32>{1, 2, 3, 4}));
  // Event 1 is handled at depth 1 and the other three inside it at depth 2, none inside another.
  EXPECT_EQ(nested.maxDepth, 2);
  // The wait inside the handler took the first focus event; the outer one
  // gets the second, and it stays valid after the nested waits.
  EXPECT_EQ(nested.typeReturnedInside, KD_EVENT_WINDOW_FOCUS);
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->type, KD_EVENT_WINDOW_FOCUS);
  EXPECT_EQ(outer->data.inputpointer.index, 2);
  EXPECT_EQ(kdWaitEvent(0), nullptr);
  kdInstallCallback(nullptr, KD_EVENT_INPUT_POINTER, nullptr);
}

}  // namespace
