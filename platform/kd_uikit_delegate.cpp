// The application delegate: life cycle to events and fiber hand-overs.
#include "platform/kd_attrib.h"
#include "platform/kd_fiber.h"
#include "platform/kd_platform.h"
#include "platform/kd_string.h"
#include "platform/kd_thread.h"
#include "platform/kd_uikit.h"

namespace {
// Upper limit on the turns given to the game while resigning, so that a queue which keeps filling
// cannot hold the host for ever.
constexpr int kResignHandOvers = 10;
constexpr KDint kLandscapeLeft = 3;
constexpr KDint kLandscapeRight = 4;
const char* const kYieldName = "yield";
}  // namespace

kdUIKitAppDelegate::kdUIKitAppDelegate() {
  standin::NotificationCenter::defaultCenter().addObserver(
      this, kYieldName, this, [this](const standin::Notification& notification) { yield(notification); });
}

kdUIKitAppDelegate::~kdUIKitAppDelegate() {
  // The registered lambda captures this, so the registration has to go before the object does.
  standin::NotificationCenter::defaultCenter().removeObserver(this);
  window_ = nullptr;
}

kdUIKitAppDelegate* kdUIKitAppDelegate::sharedAppDelegate() {
  return dynamic_cast<kdUIKitAppDelegate*>(standin::sharedDelegate());
}

standin::ApplicationDelegate* kdUIKitCreateDelegate() {
  return new kdUIKitAppDelegate;
}

void kdUIKitAppDelegate::applicationDidFinishLaunching() {
  yield(standin::Notification{kYieldName, this});
}

// Each call queues its notification again, which keeps the turns coming. The countdown picks what
// a turn does: with an interval of 5 it runs 4, 3, 2, 1 with a plain thread yield, then reaches 0,
// is reloaded and hands over to the game. A changed interval counts from the next reload on.
void kdUIKitAppDelegate::yield(const standin::Notification& notification) {
  yieldCountdown -= 1;
  if (yieldCountdown < 1) {
    yieldCountdown = yieldInterval;
    fiberYieldToMain();
  } else {
    threadYield();
  }
  standin::NotificationQueue::defaultQueue().enqueueNotification(notification, standin::kPostWhenIdle);
}

// Reads window_ without a test, so callers check it first.
void kdUIKitAppDelegate::postFocus(KDint32 focused) {
  KDEvent* event = kdCreateEvent();
  if (!event) return;
  event->type = KD_EVENT_WINDOW_FOCUS;
  event->userptr = window_->userptr;
  event->data.windowfocus.focusstate = focused;
  kdPostEvent(event);
}

void kdUIKitAppDelegate::dispatchAtOnce(KDint32 type) {
  KDEvent* event = kdCreateEvent();
  if (!event) return;
  event->type = type;
  event->timestamp = kdGetTimeUST();
  // The callback runs before this method returns and nothing is queued, so the event is freed
  // here.
  callbackDispatch(event);
  kdFreeEvent(event);
}

void kdUIKitAppDelegate::applicationDidBecomeActive() {
  if (isActive_) return;
  isActive_ = true;
  if (window_) postFocus(1);
}

void kdUIKitAppDelegate::applicationWillResignActive() {
  if (!isActive_) return;
  isActive_ = false;
  if (!window_) return;
  // Held touches are ended before the focus event is posted, so the game sees the releases ahead
  // of the loss of focus.
  if (inputView_) inputView_->resetInput();
  postFocus(0);
  // Let the game react before the application goes inactive.
  for (int i = 0; i < kResignHandOvers && uikitBusyCount == 0 && eventQueueNotEmpty(); ++i)
    fiberYieldToMain();
}

void kdUIKitAppDelegate::applicationDidEnterBackground() {
  // Lowered again in applicationWillEnterForeground. While the count is above zero the view drops
  // key presses and typed text, and a resigning application stops its hand-overs.
  uikitBusyCount += 1;
  dispatchAtOnce(KD_EVENT_PAUSE);
}

void kdUIKitAppDelegate::applicationWillEnterForeground() {
  uikitBusyCount -= 1;
  dispatchAtOnce(KD_EVENT_RESUME);
}

void kdUIKitAppDelegate::applicationWillTerminate() {
  uikitBusyCount = 0;
  platformQuitRequested = 1;
  if (window_) {
    if (KDEvent* event = kdCreateEvent()) {
      event->type = KD_EVENT_WINDOW_CLOSE;
      event->userptr = window_->userptr;
      kdPostEvent(event);
    }
  }
  while (platformRunning) fiberYieldToMain();
}

bool kdUIKitAppDelegate::shouldAutorotateToInterfaceOrientation(KDint orientation) const {
  return orientation == kLandscapeLeft || orientation == kLandscapeRight;
}

void kdUIKitAppDelegate::willRotateToInterfaceOrientation(KDint, double) {
  // Holds the game's key input for the length of the turn; didRotateFromInterfaceOrientation must
  // follow to release it.
  uikitBusyCount += 1;
}

void kdUIKitAppDelegate::didRotateFromInterfaceOrientation(KDint) {
  uikitBusyCount -= 1;
}

void kdUIKitAppDelegate::accelerometerDidAccelerate(KDfloat32 x, KDfloat32 y, KDfloat32 z,
                                                    double timestampSeconds) {
  KDEvent* event = kdCreateEvent();
  if (!event) return;
  event->type = KD_EVENT_ACCELEROMETER;
  // Seconds to nanoseconds: 1.5 becomes 1500000000.
  event->timestamp = static_cast<KDust>(timestampSeconds * 1e9);
  event->data.accelerometer = KDEventAccelerometer{0, x, y, z};
  kdPostEvent(event);
}
