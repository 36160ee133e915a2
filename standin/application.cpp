#include "standin/application.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "standin/environment_settings.h"
#include "standin/frame_shot.h"
#include "standin/input_lines.h"
#include "standin/key_codes.h"
#include "standin/notifications.h"
#include "standin/run_loop.h"
#include "standin/sdl_host.h"
#include "standin/views.h"

namespace standin {
namespace {

constexpr int kIdleWaitMs = 5;

// Everything the run loop keeps between turns. The run loop's own stack holds
// nothing that owns memory: it may be left parked when the process ends.
struct Host {
  InputSource source = InputSource::kAuto;
  ApplicationDelegate* delegate = nullptr;
  std::deque<HostInput> input;
  HostInput current;
  std::map<int, std::shared_ptr<Touch>> touches;  // by finger
  TouchSet touchSet;
  bool active = false;
  bool background = false;
  bool terminated = false;
  bool idleTimerDisabled = false;
  bool sdlInput = false;  // SDL events are input (else scripts only)
  View* wheelView = nullptr;  // the view the wheel's fingers go to, or none
  // Keys whose press went out as a key, with the view that took it (null
  // once that view has gone): their release goes there.
  std::map<int, View*> keysDown;
};

Host& host() {
  static Host* instance = new Host;
  return *instance;
}

enum class InputSetting { kStdin, kScript, kSdl };

std::optional<InputSetting> inputSetting() {
  const std::optional<int> choice = settingChoice("AL_STANDIN_INPUT");
  return choice ? std::optional(static_cast<InputSetting>(*choice)) : std::nullopt;
}

bool wantsInputLines() {
  return inputSetting() == InputSetting::kStdin;
}

bool wantsSdl() {
  if (const std::optional<InputSetting> setting = inputSetting()) return *setting == InputSetting::kSdl;
  if (host().source != InputSource::kAuto) return host().source == InputSource::kSdl;
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("SDL_VIDEODRIVER");
}

std::u16string utf8ToUtf16(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    char32_t code = length == 1 ? c : c & (0x7F >> length);
    bool valid = true;
    for (size_t k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      code = (code << 6) | (next & 0x3F);
    }
    i += valid ? length : 1;
    if (!valid || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      out += u'\uFFFD';
    } else if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

void deliverTouch(const HostInput& input) {
  Host& h = host();
  UIEvent event{uptimeSeconds(), 0};
  std::shared_ptr<Touch> touch;
  if (input.kind == HostInput::Kind::kTouchBegan) {
    if (h.touches.count(input.finger)) return;  // that finger is already down
    Window* window = Window::keyWindow();
    if (!window) return;
    touch = std::make_shared<Touch>();
    touch->location = Point{input.x, input.y};
    touch->tapCount = std::max(input.taps, 1);
    touch->view = window->hitTest(touch->location);
    if (input.fromWheel) {
      // The wheel's two fingers are one pinch, for the view under the first
      // and only one that takes several fingers at once: a view that takes
      // one at a time (a web page) would see a tap, so it gets none of them.
      if (input.finger == 0)
        h.wheelView = touch->view && touch->view->multipleTouchEnabled() ? touch->view : nullptr;
      touch->view = h.wheelView;
    }
    if (!touch->view) return;
    h.touches[input.finger] = touch;
  } else {
    auto it = h.touches.find(input.finger);
    if (it == h.touches.end()) return;
    touch = it->second;
    touch->location = Point{input.x, input.y};
    if (input.kind == HostInput::Kind::kTouchEnded) h.touches.erase(it);
  }
  touch->timestamp = event.timestamp;
  h.touchSet.assign(1, touch);
  touch.reset();
  View* view = h.touchSet[0]->view;
  switch (input.kind) {
    case HostInput::Kind::kTouchBegan:
      h.touchSet[0]->phase = TouchPhase::kBegan;
      view->touchesBegan(h.touchSet, event);
      break;
    case HostInput::Kind::kTouchMoved:
      h.touchSet[0]->phase = TouchPhase::kMoved;
      view->touchesMoved(h.touchSet, event);
      break;
    default:
      h.touchSet[0]->phase = TouchPhase::kEnded;
      view->touchesEnded(h.touchSet, event);
      break;
  }
  h.touchSet.clear();
}

// The front view of the key window that takes the keyboard from the rest, if any.
View* keyboardTaker() {
  const Window* window = Window::keyWindow();
  if (!window) return nullptr;
  const std::vector<View*>& views = window->subviews();
  for (auto it = views.rbegin(); it != views.rend(); ++it) {
    if ((*it)->takesKeyboard() && !(*it)->hidden()) return *it;
  }
  return nullptr;
}

// Where the keyboard's keys and text go: a view that takes it, else the first responder.
View* keyboardTarget() {
  View* taker = keyboardTaker();
  return taker ? taker : firstResponder();
}

// The on-screen keyboard's field, while it is up and nothing takes the keyboard from it.
TextField* keyboardField() {
  return keyboardTaker() ? nullptr : dynamic_cast<TextField*>(firstResponder());
}

// Only a key whose press went out as a key goes up, to the view that took the press.
void releaseKey(int key) {
  Host& h = host();
  const auto down = h.keysDown.find(key);
  if (down == h.keysDown.end()) return;
  View* view = down->second;
  h.keysDown.erase(down);
  if (view) view->keyReleased(key);
}

void resignActive() {
  Host& h = host();
  if (!h.active) return;
  h.active = false;
  // A key held as the focus goes is let go: no key stays down.
  while (!h.keysDown.empty()) releaseKey(h.keysDown.begin()->first);
  h.delegate->applicationWillResignActive();
  NotificationCenter::defaultCenter().postNotification({"UIApplicationWillResignActiveNotification", nullptr});
}

void becomeActive() {
  Host& h = host();
  if (h.active || h.background) return;
  h.active = true;
  h.delegate->applicationDidBecomeActive();
  // As the phone's application object does, for observers other than the delegate.
  NotificationCenter::defaultCenter().postNotification({"UIApplicationDidBecomeActiveNotification", nullptr});
}

// A key of the desktop's keyboard: the on-screen keyboard's field, while it is
// up, takes what it types (as the text that follows), return and backspace;
// every other key goes to the first responder (the field's superview, when
// the field is it).
void deliverKeyDown(const HostInput& input) {
  Host& h = host();
  if (TextField* field = keyboardField()) {
    if (input.key == kKeyCodeReturn) {
      field->pressReturn();
      return;
    }
    if (input.key == kKeyCodeBackspace) {
      field->deleteBackward();
      return;
    }
    if (input.typing) return;
  }
  View* responder = keyboardTarget();
  if (responder == nullptr) return;
  // A key held goes on pressing (the desktop repeats it); it is let go
  // where it first went.
  h.keysDown.emplace(input.key, responder);
  responder->keyPressed(input.key);
}

void deliver(const HostInput& input) {
  Host& h = host();
  switch (input.kind) {
    case HostInput::Kind::kTouchBegan:
    case HostInput::Kind::kTouchMoved:
    case HostInput::Kind::kTouchEnded:
      deliverTouch(input);
      break;
    case HostInput::Kind::kText:
      if (TextField* field = keyboardField()) {
        field->insertText(utf8ToUtf16(input.text));
      } else if (View* responder = keyboardTarget()) {
        responder->textTyped(utf8ToUtf16(input.text));
      }
      break;
    case HostInput::Kind::kReturnKey:
      if (TextField* field = keyboardField()) field->pressReturn();
      break;
    case HostInput::Kind::kBackspaceKey:
      if (TextField* field = keyboardField()) field->deleteBackward();
      break;
    case HostInput::Kind::kKeyDown:
      deliverKeyDown(input);
      break;
    case HostInput::Kind::kKeyUp:
      releaseKey(input.key);
      break;
    case HostInput::Kind::kFrameShot:
      requestFrameShot(input.text);
      break;
    case HostInput::Kind::kShake:
      if (View* responder = firstResponder())
        responder->motionEnded(kMotionShake, UIEvent{uptimeSeconds(), 1});
      break;
    case HostInput::Kind::kFocusLost:
      resignActive();
      break;
    case HostInput::Kind::kFocusGained:
      becomeActive();
      break;
    case HostInput::Kind::kEnterBackground:
      if (h.background) break;
      resignActive();
      h.background = true;
      h.delegate->applicationDidEnterBackground();
      NotificationCenter::defaultCenter().postNotification({"UIApplicationDidEnterBackgroundNotification", nullptr});
      break;
    case HostInput::Kind::kEnterForeground:
      if (!h.background) break;
      h.background = false;
      h.delegate->applicationWillEnterForeground();
      NotificationCenter::defaultCenter().postNotification(
          {"UIApplicationWillEnterForegroundNotification", nullptr});
      becomeActive();
      break;
    case HostInput::Kind::kTerminate:
      h.terminated = true;
      h.input.clear();
      h.delegate->applicationWillTerminate();
      break;
  }
}

void queueFromSdl(const HostInput& input) {
  queueInput(input);
}

[[noreturn]] void runLoop() {
  Host& h = host();
  NotificationQueue& queue = NotificationQueue::defaultQueue();
  const bool inputLines = wantsInputLines();
  for (;;) {
    bool worked = false;
    if (inputLines && !h.terminated) pumpInputLines();
    if (h.sdlInput && !h.terminated) {
      sdlHostPumpInput(queueFromSdl);
    } else if (sdlHostDiscardInput() && !h.terminated) {
      // A window made in script mode must not feed the run loop, but Ctrl-C still ends it.
      HostInput quit;
      quit.kind = HostInput::Kind::kTerminate;
      queueInput(quit);
    }
    while (!h.terminated && !h.input.empty()) {
      h.current = h.input.front();
      h.input.pop_front();
      deliver(h.current);
      worked = true;
    }
    if (queue.postASAPNotifications()) worked = true;
    if (worked) continue;
    // Sources and timers never hold back the idle hand-over: a busy web page
    // would otherwise keep the game from running at all.
    const bool sourcesWorked = runLoopSources();
    if (queue.postIdleNotifications() || sourcesWorked) continue;
    // Nothing to do at all: wait a little for input instead of spinning.
    if (sdlHostActive()) {
      sdlHostWaitInput(kIdleWaitMs);
    } else {
      usleep(kIdleWaitMs * 1000);
    }
  }
}

}  // namespace

void setInputSource(InputSource source) {
  host().source = source;
}

void forgetView(const View* view) {
  Host& h = host();
  if (h.wheelView == view) h.wheelView = nullptr;
  for (auto it = h.touches.begin(); it != h.touches.end();) {
    if (it->second->view == view) {
      it->second->view = nullptr;
      it = h.touches.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [key, taker] : h.keysDown) {
    if (taker == view) taker = nullptr;
  }
}

void cancelTouchesUnderWay() {
  Host& h = host();
  h.wheelView = nullptr;
  const UIEvent event{uptimeSeconds(), 0};
  // One at a time: a view that hears of its cancel may take others away.
  while (!h.touches.empty()) {
    const std::shared_ptr<Touch> touch = h.touches.begin()->second;
    h.touches.erase(h.touches.begin());
    View* view = touch->view;
    if (!view) continue;
    touch->phase = TouchPhase::kCancelled;
    view->touchesCancelled(TouchSet{touch}, event);
  }
}

void applicationMain(int, char**, ApplicationDelegate* (*createDelegate)()) {
  Host& h = host();
  h.sdlInput = wantsSdl() && sdlHostStart();  // without SDL the scripts remain the only input
  h.delegate = createDelegate();
  h.delegate->applicationDidFinishLaunching();
  becomeActive();
  runLoop();
}

ApplicationDelegate* sharedDelegate() {
  return host().delegate;
}

void queueInput(const HostInput& input) {
  if (!host().terminated) host().input.push_back(input);
}

bool inputPending() {
  return !host().input.empty();
}

bool applicationIsActive() {
  return host().active;
}

bool applicationInBackground() {
  return host().background;
}

bool applicationTerminated() {
  return host().terminated;
}

bool idleTimerDisabled() {
  return host().idleTimerDisabled;
}

void setIdleTimerDisabled(bool disabled) {
  host().idleTimerDisabled = disabled;
  sdlHostSetScreenSaverEnabled(!disabled);
}

double uptimeSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace standin
