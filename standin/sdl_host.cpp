/*
 * Turns SDL's events into HostInput values and hands them to the sink given to the pump. The mouse
 * is finger 0, real touches get numbers from 1, and Ctrl or the wheel adds a second finger for
 * pinching. State about held fingers lives in this file's variables and lasts between pumps, so a
 * move or release is matched to its press. Most calls do nothing until sdlHostStart has succeeded,
 * but a point mapping or pointer picture given earlier is kept.
 */
#include "standin/sdl_host.h"

#include <SDL.h>

#include "standin/audio_session.h"
#include "standin/key_codes.h"
#include "standin/presented_frames.h"
#include "standin/wheel_pinch.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>

namespace standin {
namespace {

bool started = false;
// Until a mapping is set, points equal window positions.
float mapScaleX = 1, mapScaleY = 1, mapOffsetX = 0, mapOffsetY = 0;
bool mouseDown = false;
// The desktop's second finger: a press with Ctrl held also puts a finger
// down at the mouse mirrored through the window's centre, so moving the
// mouse away from the centre spreads the two and towards it pinches them.
bool mirrorDown = false;
constexpr int kMirrorFinger = 1;
std::map<SDL_FingerID, int> fingerIds;  // SDL finger -> host finger (1 and up; the mouse is 0)
// The wheel spreads or pinches two fingers around the pointer (fingers 0
// and 1), a step each presented frame.
WheelPinch wheel;
// The presented-frame count at the wheel's last step; while the two are equal, the game has had no
// new frame to take that step in.
uint64_t wheelStepFrame = 0;
// The wheel's callback, wheelTouch, has no sink parameter, so this is set before each Lift or
// Step.
void (*wheelSink)(const HostInput&) = nullptr;
std::optional<PointerPicture> pointerPicture;
SDL_Cursor* pointerCursor = nullptr;

// The SDL cursor of the picture kept, set as the pointer; the system's arrow
// without one or where the driver makes none.
void applyPointerPicture() {
  if (!started) return;
  SDL_Cursor* made = nullptr;
  if (pointerPicture && pointerPicture->width > 0 && pointerPicture->height > 0) {
    // The surface borrows the picture's bytes without copying them, so it is freed here while the
    // picture is still held.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        pointerPicture->rgba.data(), pointerPicture->width, pointerPicture->height, 32, pointerPicture->width * 4,
        SDL_PIXELFORMAT_ABGR8888);
    if (surface) {
      made = SDL_CreateColorCursor(surface, pointerPicture->hotX, pointerPicture->hotY);
      SDL_FreeSurface(surface);
    }
  }
  // The new cursor is set before the old one is freed, so the one in use is never the one
  // released.
  SDL_SetCursor(made ? made : SDL_GetDefaultCursor());
  if (pointerCursor) SDL_FreeCursor(pointerCursor);
  pointerCursor = made;
}

HostInput touchInput(HostInput::Kind kind, int finger, float pixelX, float pixelY) {
  HostInput input;
  input.kind = kind;
  input.finger = finger;
  // With an offset of 40 and a scale of 0.5, pixel 140 becomes point 50.
  input.x = (pixelX - mapOffsetX) * mapScaleX;
  input.y = (pixelY - mapOffsetY) * mapScaleY;
  return input;
}

HostInput simpleInput(HostInput::Kind kind) {
  HostInput input;
  input.kind = kind;
  return input;
}

// Gives the host number of an SDL finger, or -1 for an unknown one unless `create`. A new finger
// gets one more than the highest number held, not the first gap: with 1 and 3 down the next is 4.
// Once all are lifted, numbering starts at 1 again.
int hostFinger(SDL_FingerID id, bool create) {
  auto it = fingerIds.find(id);
  if (it != fingerIds.end()) return it->second;
  if (!create) return -1;
  int next = 1;
  for (const auto& [sdlId, host] : fingerIds) next = std::max(next, host + 1);
  fingerIds[id] = next;
  return next;
}

void fingerInput(const SDL_TouchFingerEvent& finger, HostInput::Kind kind, void (*sink)(const HostInput&)) {
  int id = hostFinger(finger.fingerId, kind == HostInput::Kind::kTouchBegan);
  // A move or release whose press was not recorded here is dropped.
  if (id < 0) return;
  int width = 0, height = 0;
  if (SDL_Window* window = SDL_GetWindowFromID(finger.windowID)) SDL_GetWindowSize(window, &width, &height);
  // SDL gives touch places as fractions of the window: 0.25 across an 800-wide window is 200.
  sink(touchInput(kind, id, finger.x * width, finger.y * height));
  // Forgotten only after the end is sent, which still needs the number.
  if (kind == HostInput::Kind::kTouchEnded) fingerIds.erase(finger.fingerId);
}

void wheelTouch(HostInput::Kind kind, int finger, float pixelX, float pixelY) {
  HostInput input = touchInput(kind, finger, pixelX, pixelY);
  input.fromWheel = true;
  if (wheelSink) wheelSink(input);
}

// The mouse's button or a real finger takes over from the wheel's fingers.
void liftWheel(void (*sink)(const HostInput&)) {
  wheelSink = sink;
  wheel.Lift(wheelTouch);
}

void wheelInput(const SDL_MouseWheelEvent& event) {
  // The fingers the wheel would use are the mouse's and the mirror's.
  if (event.which == SDL_TOUCH_MOUSEID || mouseDown || !fingerIds.empty()) return;
  // A flipped wheel reports its notches with the opposite sign, so -2 is read as 2 and the gesture
  // keeps one direction.
  const int notches = event.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.y : event.y;
  int width = 0, height = 0;
  if (SDL_Window* window = SDL_GetWindowFromID(event.windowID)) SDL_GetWindowSize(window, &width, &height);
  wheel.Wheel(notches, static_cast<float>(event.mouseX), static_cast<float>(event.mouseY), width);
}

void mirrorInput(HostInput::Kind kind, Uint32 windowId, int x, int y, void (*sink)(const HostInput&)) {
  int width = 0, height = 0;
  if (SDL_Window* window = SDL_GetWindowFromID(windowId)) SDL_GetWindowSize(window, &width, &height);
  // In an 800 x 600 window, a mouse at 300, 200 puts this finger at 500, 400.
  sink(touchInput(kind, kMirrorFinger, static_cast<float>(width - x), static_cast<float>(height - y)));
}

void convert(const SDL_Event& event, void (*sink)(const HostInput&)) {
  switch (event.type) {
    case SDL_QUIT:
      sink(simpleInput(HostInput::Kind::kTerminate));
      break;
    case SDL_MOUSEBUTTONDOWN:
      // SDL also makes mouse events out of touches, marked SDL_TOUCH_MOUSEID. They are skipped
      // here and below, since the finger events already bring the same touch.
      if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT || mouseDown)
        break;
      // The wheel's gesture uses finger 0 too, so it ends before the button puts that finger down.
      liftWheel(sink);
      mouseDown = true;
      {
        HostInput press = touchInput(HostInput::Kind::kTouchBegan, 0, event.button.x, event.button.y);
        press.taps = std::max<int>(event.button.clicks, 1);
        sink(press);
      }
      // Ctrl is read at the press alone: letting go of it during the drag keeps the second finger
      // down until the button is released. With a real finger down there is no mirror, as finger 1
      // may be taken.
      mirrorDown = (SDL_GetModState() & KMOD_CTRL) != 0 && fingerIds.empty();
      if (mirrorDown)
        mirrorInput(HostInput::Kind::kTouchBegan, event.button.windowID, event.button.x, event.button.y,
                    sink);
      break;
    case SDL_MOUSEMOTION:
      // Without the button held, the pointer's movement is no touch.
      if (event.motion.which == SDL_TOUCH_MOUSEID || !mouseDown) break;
      sink(touchInput(HostInput::Kind::kTouchMoved, 0, event.motion.x, event.motion.y));
      if (mirrorDown)
        mirrorInput(HostInput::Kind::kTouchMoved, event.motion.windowID, event.motion.x, event.motion.y,
                    sink);
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT || !mouseDown)
        break;
      mouseDown = false;
      // The mirror lifts before finger 0, the reverse of the order in which they went down.
      if (mirrorDown)
        mirrorInput(HostInput::Kind::kTouchEnded, event.button.windowID, event.button.x, event.button.y,
                    sink);
      mirrorDown = false;
      sink(touchInput(HostInput::Kind::kTouchEnded, 0, event.button.x, event.button.y));
      break;
    case SDL_MOUSEWHEEL:
      wheelInput(event.wheel);
      break;
    case SDL_FINGERDOWN:
      liftWheel(sink);
      fingerInput(event.tfinger, HostInput::Kind::kTouchBegan, sink);
      break;
    case SDL_FINGERMOTION:
      fingerInput(event.tfinger, HostInput::Kind::kTouchMoved, sink);
      break;
    case SDL_FINGERUP:
      fingerInput(event.tfinger, HostInput::Kind::kTouchEnded, sink);
      break;
    case SDL_TEXTINPUT: {
      HostInput input = simpleInput(HostInput::Kind::kText);
      input.text = event.text.text;
      sink(input);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      HostInput input = simpleInput(event.type == SDL_KEYDOWN ? HostInput::Kind::kKeyDown : HostInput::Kind::kKeyUp);
      input.key = keyCodeOf(event.key.keysym.sym, event.key.keysym.scancode);
      input.typing = keyTypes(event.key.keysym.sym, event.key.keysym.mod);
      // A code of 0 stands for a key that is not passed on.
      if (input.key != 0) sink(input);
      break;
    }
    case SDL_AUDIODEVICEADDED:
    case SDL_AUDIODEVICEREMOVED:
      // Only capture devices bear on whether there is sound input; playback devices are ignored.
      if (event.adevice.iscapture) audioSessionRefreshInputAvailable();
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          sink(simpleInput(HostInput::Kind::kFocusGained));
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          sink(simpleInput(HostInput::Kind::kFocusLost));
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          sink(simpleInput(HostInput::Kind::kEnterBackground));
          break;
        case SDL_WINDOWEVENT_RESTORED:
          sink(simpleInput(HostInput::Kind::kEnterForeground));
          break;
        case SDL_WINDOWEVENT_CLOSE:
          sink(simpleInput(HostInput::Kind::kTerminate));
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

}  // namespace

bool sdlHostStart() {
  if (started) return true;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  started = true;
  // A picture set before the start could not become a cursor then, so it is applied now.
  if (pointerPicture) applyPointerPicture();
  // Stopped when the process ends, after the game has closed its windows.
  static bool stopAtExit = std::atexit(sdlHostStop) == 0;
  (void)stopAtExit;
  return true;
}

// The cursor is freed while SDL is still running. Held fingers and the wheel's gesture are
// forgotten without their ends being sent, so a later start begins with nothing down. The kept
// picture and the point mapping stay for that start.
void sdlHostStop() {
  if (!started) return;
  if (pointerCursor) SDL_FreeCursor(pointerCursor);
  pointerCursor = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  SDL_Quit();
  started = false;
  mouseDown = false;
  mirrorDown = false;
  fingerIds.clear();
  wheel = WheelPinch();
}

bool sdlHostActive() {
  return started;
}

// Empties the event queue first, so a press in it can lift the wheel's fingers before they step.
// Pumping again before another frame is presented makes no further wheel step.
void sdlHostPumpInput(void (*sink)(const HostInput&)) {
  if (!started) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) convert(event, sink);
  // The game reads both fingers' places as it takes each move: one step of
  // the wheel's gesture a presented frame.
  if (!wheel.Idle() && presentedFrames() != wheelStepFrame) {
    wheelStepFrame = presentedFrames();
    wheelSink = sink;
    wheel.Step(wheelTouch);
  }
}

bool sdlHostWheelIdle() {
  return wheel.Idle();
}

bool sdlHostDiscardInput() {
  if (!started) return false;
  SDL_PumpEvents();
  // Looked up before the flush, which would remove the quit event along with the rest; the caller
  // learns of it from the result.
  const bool quit = SDL_HasEvent(SDL_QUIT) == SDL_TRUE;
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  return quit;
}

void sdlHostWaitInput(int timeoutMs) {
  // With no event to fill, SDL leaves what arrived in the queue for the next pump.
  if (started) SDL_WaitEventTimeout(nullptr, timeoutMs);
}

// Applies to positions converted from now on; those already sent are not changed.
void sdlHostSetPointMapping(float scaleX, float scaleY, float offsetX, float offsetY) {
  mapScaleX = scaleX;
  mapScaleY = scaleY;
  mapOffsetX = offsetX;
  mapOffsetY = offsetY;
}

void sdlHostSetScreenSaverEnabled(bool enabled) {
  if (!started) return;
  if (enabled) {
    SDL_EnableScreenSaver();
  } else {
    SDL_DisableScreenSaver();
  }
}

void sdlHostSetPointerPicture(const PointerPicture* picture) {
  // A 32 x 32 picture must hold exactly 4096 bytes. Negative sides count as 0, and a null, empty
  // or mismatched picture brings back the system's arrow.
  const size_t bytes = picture ? static_cast<size_t>(std::max(picture->width, 0)) * std::max(picture->height, 0) * 4 : 0;
  if (picture && picture->rgba.size() == bytes && bytes > 0) {
    pointerPicture = *picture;
  } else {
    pointerPicture.reset();
  }
  applyPointerPicture();
}

// Points at the copy kept here, so it is good only until the picture is next set.
const PointerPicture* sdlHostPointerPicture() {
  return pointerPicture ? &*pointerPicture : nullptr;
}

}  // namespace standin
