// The one place that starts SDL and turns its events into host input. The
// window layer creates its SDL window after sdlHostStart() and tells the host
// how window pixels map to screen points.
#pragma once

#include <cstdint>
#include <vector>

#include "standin/host_input.h"

namespace standin {

// Starts SDL's video and event subsystems once (stopped again at process
// exit); false when SDL cannot start.
bool sdlHostStart();
void sdlHostStop();
bool sdlHostActive();

// Converts every pending SDL event into host input handed to sink. The left
// mouse button is finger 0; pressed with Ctrl held it also puts finger 1 down
// at the mouse mirrored through the window's centre, so a desktop can pinch.
// The wheel spreads (away from the user) or pinches fingers 0 and 1 around
// the pointer, a step of that gesture each call after a presented frame.
void sdlHostPumpInput(void (*sink)(const HostInput&));
// Whether the wheel's fingers are up with nothing more of its gesture to give.
bool sdlHostWheelIdle();
// Drops every pending SDL event (input comes from scripts or lines); true
// when one of them asked to quit, as SDL's handler of the interrupt and
// terminate signals (Ctrl-C) does.
bool sdlHostDiscardInput();
// Waits up to timeoutMs for an SDL event without taking it.
void sdlHostWaitInput(int timeoutMs);

// Window pixels to points: point = (pixel - offset) * scale.
void sdlHostSetPointMapping(float scaleX, float scaleY, float offsetX, float offsetY);
void sdlHostSetScreenSaverEnabled(bool enabled);

// The desktop pointer's picture: RGBA rows, top first, with its hot spot.
struct PointerPicture {
  std::vector<uint8_t> rgba;
  int width = 0;
  int height = 0;
  int hotX = 0;
  int hotY = 0;
};
// Shows the picture as the pointer (null: the system's arrow again). The
// picture is kept, and answered by sdlHostPointerPicture, also where SDL has
// not started or its video driver draws no pointer (headless).
void sdlHostSetPointerPicture(const PointerPicture* picture);
const PointerPicture* sdlHostPointerPicture();

}  // namespace standin
