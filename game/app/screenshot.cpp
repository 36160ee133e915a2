#include "game/app/screenshot.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/display.h"
#include "framework/frame_capture.h"
#include "game/app/game_trace.h"
#include "game/screens/main_screen.h"

namespace {

// Frames after the menu came up; its fade-in must also have ended, which
// takes longer than this when frames come fast.
constexpr int kFramesAfterMenu = 90;

struct ScreenshotState {
  int menuFrames = 0;
  // The menu's state as the frame now in the framebuffer was drawn (each
  // call comes after the update of the frame about to be drawn).
  bool activeWhenDrawn = false;
  bool taken = false;
};

const char* ScreenshotPath() {
  static const char* const path = std::getenv("AL_SCREENSHOT");
  return path && *path ? path : nullptr;
}

}  // namespace

void ScreenshotBeforeDraw(const MainScreen* mainScreen, const Stage::DDInterface* display) {
  static ScreenshotState state;
  const char* path = ScreenshotPath();
  if (!path || state.taken || !display || !display->IsInitialised()) return;
  if (!mainScreen) {
    state = ScreenshotState();
    return;
  }
  const bool due = state.menuFrames >= kFramesAfterMenu && state.activeWhenDrawn;
  ++state.menuFrames;
  state.activeWhenDrawn = mainScreen->GetState() == MainScreen::kActive;
  if (!due) return;
  state.taken = true;
  const int width = display->GetLogicalWidth();
  const int height = display->GetLogicalHeight();
  std::vector<uint8_t> pixels = Stage::ReadFramebufferRgba(display->GetFramebuffer(), width, height);
  // The screen shows no transparency: what the window shows is opaque.
  for (size_t alpha = 3; alpha < pixels.size(); alpha += 4) pixels[alpha] = 255;
  if (Stage::WritePngRgba(path, width, height, pixels)) {
    GameTrace("screenshot: %s", path);
  } else {
    GameTrace("screenshot failed: %s", path);
  }
}
