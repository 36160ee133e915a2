#include "game/app/screenshot.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/particle_random.h"
#include "framework/display.h"
#include "framework/frame_capture.h"
#include "framework/random.h"
#include "game/app/game_trace.h"
#include "game/app/screen_views.h"
#include "standin/environment_settings.h"

namespace {

// Frames after the menu came up; its fade-in must also have ended, which
// takes longer than this when frames come fast.
constexpr int kFramesAfterMenu = 90;

struct ScreenshotState {
  int menuFrames = 0;
  // The menu's state as the frame now in the framebuffer was drawn (each
  // call comes after the update of the frame about to be drawn).
  bool activeWhenDrawn = false;
  // The cut-scene's time as the frame now in the framebuffer was drawn.
  float cutSceneTimeWhenDrawn = -1.0f;
  bool taken = false;
};

const char* ScreenshotPath() {
  static const char* const path = standin::settingPath("AL_SCREENSHOT");
  return path;
}

// Seconds into the first cut-scene at which to take the picture; negative
// when the main menu is wanted.
float CutSceneSeconds() {
  static const float seconds = [] {
    return static_cast<float>(standin::settingSeconds("AL_SCREENSHOT_CUTSCENE").value_or(-1.0));
  }();
  return seconds;
}

// True when the frame in the framebuffer is the one to keep.
bool MenuShotDue(ScreenshotState& state, const MainMenuView* mainScreen) {
  if (!mainScreen) {
    state = ScreenshotState();
    return false;
  }
  const bool due = state.menuFrames >= kFramesAfterMenu && state.activeWhenDrawn;
  ++state.menuFrames;
  state.activeWhenDrawn = mainScreen->IsActive();
  return due;
}

bool CutSceneShotDue(ScreenshotState& state, const CutSceneView* cutScene) {
  const bool due = state.cutSceneTimeWhenDrawn >= CutSceneSeconds();
  state.cutSceneTimeWhenDrawn = cutScene ? cutScene->ShownTime() : -1.0f;
  return due;
}

}  // namespace

void SeedRandomDrawsFromSetting() {
  uint32_t seed = 0;
  if (!Stage::RandomSeedSetting(&seed)) return;
  std::srand(seed);
  Orix::SetParticleSeed(seed);
}

void ScreenshotBeforeDraw(const MainMenuView* mainScreen, const CutSceneView* cutScene,
                          const Stage::DDInterface* display) {
  static ScreenshotState state;
  const char* path = ScreenshotPath();
  if (!path || state.taken || !display || !display->IsInitialised()) return;
  const bool due = CutSceneSeconds() >= 0.0f ? CutSceneShotDue(state, cutScene) : MenuShotDue(state, mainScreen);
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
