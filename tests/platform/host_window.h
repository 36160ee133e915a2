// A window of the host with the platform view over all of it, handed to the
// delegate as the window layer does, for tests that drive input by script.
#pragma once

#include <vector>

#include "platform/kd.h"
#include "standin/application.h"
#include "standin/views.h"

namespace test {

class HostWindow {
 public:
  explicit HostWindow(KDint32 scale = 1)
      : window_(standin::Rect{0, 0, 480, 320}), view_(standin::Rect{0, 0, 480, 320}) {
    record_.userptr = &record_;
    record_.width = 480;
    record_.height = 320;
    record_.scale = scale;
    record_.native = nullptr;
    record_.view = nullptr;
    view_.kdwindow = &record_;
    window_.addSubview(&view_);
    window_.makeKeyAndVisible();
    kdUIKitAppDelegate* delegate = kdUIKitAppDelegate::sharedAppDelegate();
    delegate->setWindow(&record_);
    delegate->setInputView(&view_);
  }
  ~HostWindow() {
    kdUIKitAppDelegate* delegate = kdUIKitAppDelegate::sharedAppDelegate();
    delegate->setWindow(nullptr);
    delegate->setInputView(nullptr);
  }
  KDWindow* record() { return &record_; }
  kdUIKitView& view() { return view_; }

 private:
  KDWindow record_{};
  standin::Window window_;
  kdUIKitView view_;
};

// Script input for the host.
inline void queue(standin::HostInput::Kind kind, int finger = 0, float x = 0, float y = 0,
                  const char* text = "") {
  standin::HostInput input;
  input.kind = kind;
  input.finger = finger;
  input.x = x;
  input.y = y;
  input.text = text;
  standin::queueInput(input);
}

// Lets the host deliver everything queued and reach its idle turn, pumping
// events on the way (installed callbacks see them).
inline void runHostUntilIdle() {
  do {
    kdPumpEvents();
  } while (standin::inputPending());
  kdPumpEvents();
  kdPumpEvents();
}

// What a test keeps of an event.
struct SeenEvent {
  KDint32 type;
  KDint32 index;
  KDint32 value;
  KDint32 x;
  KDint32 y;
  bool operator==(const SeenEvent&) const = default;
};

inline SeenEvent describe(const KDEvent& event) {
  switch (event.type) {
    case KD_EVENT_INPUT_POINTER:
      return {event.type, event.data.inputpointer.index, event.data.inputpointer.select,
              event.data.inputpointer.x, event.data.inputpointer.y};
    case KD_EVENT_INPUT:
      return {event.type, event.data.input.index, event.data.input.value.i, 0, 0};
    case KD_EVENT_WINDOW_FOCUS:
      return {event.type, 0, event.data.windowfocus.focusstate, 0, 0};
    default:
      return {event.type, 0, 0, 0, 0};
  }
}

// Takes every queued event (without callbacks for them).
inline std::vector<SeenEvent> takeQueuedEvents() {
  std::vector<SeenEvent> seen;
  while (const KDEvent* event = kdWaitEvent(0)) seen.push_back(describe(*event));
  return seen;
}

}  // namespace test
