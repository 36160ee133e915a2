// The frame the window presented last, as the scripted player sees it:
// read and compared around a point, and kept as a picture
// (AL_PLAY_SHOT=<file.png> once, AL_PLAY_SHOTS=<folder> for the walks'
// pictures, and the pictures the tests ask for in the save folder); and the
// window as the desktop shows it, compared with the frame the game drew.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/display.h"
#include "framework/frame_capture.h"
#include "framework/widget.h"
#include "standin/frame_shot.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"
#include "tests/game/app/frame_shots.h"
#include "tests/game/app/window_rims.h"

namespace playrun {

// Asks the stand-in for the next presented frame as a picture in the save
// folder (as the input line "shot PATH" does); the path.
std::string ScriptedGame::AskPicture(const std::string& name) const {
  const char* folder = std::getenv("KD_DATA_PATH");
  const std::string path = std::string(folder ? folder : ".") + "/" + name + ".ppm";
  standin::requestFrameShot(path);
  return path;
}

std::string ScriptedGame::ScreenRect(const Stage::Point2f& from, const Stage::Point2f& to) {
  return std::to_string(static_cast<int>(std::lround(from.x))) + "," +
         std::to_string(static_cast<int>(std::lround(from.y))) + " to " +
         std::to_string(static_cast<int>(std::lround(to.x))) + "," +
         std::to_string(static_cast<int>(std::lround(to.y)));
}

// With AL_PLAY_SHOTS=<folder>, the frame presented next is kept there as
// NAME.png (for looking at what the walk saw).
void ScriptedGame::Shoot(const std::string& name) {
  const char* folder = std::getenv("AL_PLAY_SHOTS");
  if (!folder || !*folder) return;
  shotPath_ = std::string(folder) + "/" + name + ".png";
  captureDue_ = true;
}

// The rectangle a widget covers on the screen.
Stage::TRect<int> ScriptedGame::ScreenRect(const Stage::WidgetContainer* widget) {
  int x = 0, y = 0;
  for (const Stage::WidgetContainer* at = widget; at; at = at->GetParent()) {
    x += at->GetX();
    y += at->GetY();
  }
  return Stage::TRect<int>(x, y, widget->GetWidth(), widget->GetHeight());
}

// The frame presented last, as the player saw it; empty without a display.
std::vector<uint8_t> ScriptedGame::PresentedFrame() const {
  Stage::DDInterface* display = GetDisplay();
  if (display == nullptr || !display->IsInitialised()) return {};
  return Stage::ReadFramebufferRgba(display->GetFramebuffer(), display->GetLogicalWidth(),
                                    display->GetLogicalHeight());
}

// How many pixels around a point of the screen differ between two frames.
int ScriptedGame::ChangedAround(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                                const Stage::Point2f& at) const {
  Stage::DDInterface* display = GetDisplay();
  if (display == nullptr || before.size() != after.size() || before.empty()) return 0;
  const int width = display->GetLogicalWidth(), height = display->GetLogicalHeight();
  constexpr int kAround = 24, kDifference = 40;
  int changed = 0;
  for (int y = std::max(0, static_cast<int>(at.y) - kAround);
       y < std::min(height, static_cast<int>(at.y) + kAround); ++y) {
    for (int x = std::max(0, static_cast<int>(at.x) - kAround);
         x < std::min(width, static_cast<int>(at.x) + kAround); ++x) {
      const size_t p = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
      for (size_t c = 0; c < 3; ++c) {
        if (std::abs(before[p + c] - after[p + c]) > kDifference) {
          ++changed;
          break;
        }
      }
    }
  }
  return changed;
}

// With AL_PLAY_HALL=window: asks for a picture of the window as the desktop
// shows it (the stand-in's, as the input line "shot PATH" gives it), of the
// frame drawn next; SayWindowCheck compares the two once both are there. One
// at a time.
void ScriptedGame::AskWindowCheck(const std::string& what) {
  if (!windowMode_ || !windowCheck_.empty()) return;
  windowCheck_ = what;
  windowPicture_ = AskPicture("window-" + std::to_string(++windowChecks_));
}

// A frame after AskWindowCheck, with the frame it pictured still in the
// framebuffer: whether the window showed that frame whole, filling it (each
// window pixel the frame's pixel under it, the frame scaled to the window's
// size), or what it showed otherwise; and whether the frame is drawn to its
// edges. True once said, or when none is asked.
bool ScriptedGame::SayWindowCheck() {
  if (windowCheck_.empty()) return true;
  const al_test::Shot window = al_test::ReadShot(windowPicture_);
  if (window.rgb.empty()) return false;  // the frame has not been presented yet
  const al_test::Shot frame = PresentedShot();
  const std::string size = std::to_string(window.width) + "x" + std::to_string(window.height);
  if (frame.rgb.empty() || window.width * frame.height != window.height * frame.width) {
    Say("the window " + size + " is not the shape of the frame " + std::to_string(frame.width) + "x" +
        std::to_string(frame.height) + ": " + windowCheck_);
    windowCheck_.clear();
    return true;
  }
  // The window's framebuffer may be 16-bit (5-6-5).
  constexpr int kTolerance = 12;
  long differing = 0;
  int firstX = -1, firstY = -1, lastX = -1, lastY = -1;
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      const unsigned char* shown = window.At(x, y);
      const unsigned char* drawn = frame.At(x * frame.width / window.width, y * frame.height / window.height);
      if (std::abs(shown[0] - drawn[0]) <= kTolerance && std::abs(shown[1] - drawn[1]) <= kTolerance &&
          std::abs(shown[2] - drawn[2]) <= kTolerance)
        continue;
      if (differing++ == 0) firstX = x, firstY = y;
      lastX = x, lastY = y;
    }
  }
  // Pixels of the frame's edge (a pixel in from its border) left black: a
  // screen whose pictures fill it leaves none, one drawn with pictures of half
  // its size leaves its border round them black.
  long blackEdge = 0;
  const auto black = [&](int x, int y) {
    const unsigned char* p = frame.At(x, y);
    return p[0] + p[1] + p[2] < 24;
  };
  for (int x = 1; x < frame.width - 1; ++x) blackEdge += black(x, 1) + black(x, frame.height - 2);
  for (int y = 1; y < frame.height - 1; ++y) blackEdge += black(1, y) + black(frame.width - 2, y);
  if (differing == 0) {
    Say("the window " + size + " shows the whole frame of " + std::to_string(frame.width) + "x" +
        std::to_string(frame.height) + ": " + windowCheck_);
    Say(windowCheck_ + (blackEdge == 0
                            ? std::string(" is drawn to the frame's edges")
                            : " leaves " + std::to_string(blackEdge) + " pixels of the frame's edges black"));
  } else {
    Say("the window " + size + " shows " + windowCheck_ + " otherwise than the frame: " +
        std::to_string(differing) + " pixels, from " + std::to_string(firstX) + "," + std::to_string(firstY) +
        " to " + std::to_string(lastX) + "," + std::to_string(lastY));
  }
  windowCheck_.clear();
  return true;
}

// The frame presented last as a picture; empty without a display.
al_test::Shot ScriptedGame::PresentedShot() const {
  al_test::Shot shot;
  const std::vector<uint8_t> pixels = PresentedFrame();
  if (pixels.empty()) return shot;
  shot.width = GetDisplay()->GetLogicalWidth();
  shot.height = GetDisplay()->GetLogicalHeight();
  shot.rgb.reserve(pixels.size() / 4 * 3);
  for (size_t p = 0; p < pixels.size(); p += 4)
    shot.rgb.insert(shot.rgb.end(), {pixels[p], pixels[p + 1], pixels[p + 2]});
  return shot;
}

bool ScriptedGame::Overlaps(const Stage::TRect<int>& a, const Stage::TRect<int>& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The mean brightness (sum of the channels) of a board square as a frame
// shows it through a view.
int ScriptedGame::Brightness(const std::vector<uint8_t>& pixels, const Stage::Matrix3& view,
                             const Stage::TPoint<int>& centre, int size) const {
  Stage::DDInterface* display = GetDisplay();
  const int width = display->GetLogicalWidth(), height = display->GetLogicalHeight();
  const Stage::Point2f from = view.MulPoint(Stage::Point2f{centre.x - size / 2.0f, centre.y - size / 2.0f});
  const Stage::Point2f to = view.MulPoint(Stage::Point2f{centre.x + size / 2.0f, centre.y + size / 2.0f});
  long sum = 0, count = 0;
  for (int y = std::max(0, static_cast<int>(from.y)); y <= std::min(height - 1, static_cast<int>(to.y));
       ++y) {
    for (int x = std::max(0, static_cast<int>(from.x)); x <= std::min(width - 1, static_cast<int>(to.x));
         ++x) {
      const size_t p = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
      sum += pixels[p] + pixels[p + 1] + pixels[p + 2];
      ++count;
    }
  }
  return count > 0 ? static_cast<int>(sum / count) : 0;
}

// The framebuffer still holds the frame presented last.
void ScriptedGame::Capture() {
  captureDue_ = false;
  const std::string shot =
      shotPath_.empty() && std::getenv("AL_PLAY_SHOT") ? std::getenv("AL_PLAY_SHOT") : shotPath_;
  const bool quiet = !shotPath_.empty();
  shotPath_.clear();
  const char* path = shot.c_str();
  Stage::DDInterface* display = GetDisplay();
  if (!*path || !display || !display->IsInitialised()) {
    if (!quiet) Say("picture skipped");
    return;
  }
  const int width = display->GetLogicalWidth();
  const int height = display->GetLogicalHeight();
  std::vector<uint8_t> pixels = Stage::ReadFramebufferRgba(display->GetFramebuffer(), width, height);
  for (size_t alpha = 3; alpha < pixels.size(); alpha += 4) pixels[alpha] = 255;
  const bool written = Stage::WritePngRgba(path, width, height, pixels);
  if (!quiet || !written) Say(std::string(written ? "picture " : "picture failed ") + path);
}

}  // namespace playrun
