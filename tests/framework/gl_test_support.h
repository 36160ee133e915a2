// A window, EGL display and renderer for tests that draw real frames with
// OpenGL ES 1.1 (SDL's off-screen driver), and reading the frame back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/color.h"
#include "framework/display.h"
#include "framework/gl_renderer.h"
#include "platform/kd_window.h"

namespace Stage {
class Widget;
}

namespace gltest {

struct Rgba {
  int r, g, b, a;
};

class Owner : public Stage::DisplayOwner {
 public:
  int GetLogicalWidth() const override { return logicalWidth; }
  int GetLogicalHeight() const override { return logicalHeight; }
  int GetWindowWidth() const override { return windowWidth; }
  int GetWindowHeight() const override { return windowHeight; }
  const Stage::Matrix3& GetScreenMatrix() const override { return screen; }

  // Aspect kept, centred, as the application computes it.
  void FitScreen() {
    const float sx = static_cast<float>(windowWidth) / static_cast<float>(logicalWidth);
    const float sy = static_cast<float>(windowHeight) / static_cast<float>(logicalHeight);
    const float s = sx < sy ? sx : sy;
    SetScreen(s, (windowWidth - s * logicalWidth) * 0.5f, (windowHeight - s * logicalHeight) * 0.5f);
  }
  void SetScreen(float s, float tx, float ty) {
    screen.LoadIdentity();
    screen.m00 = s;
    screen.m11 = s;
    screen.m02 = tx;
    screen.m12 = ty;
  }

  int logicalWidth = 480, logicalHeight = 320;
  int windowWidth = 480, windowHeight = 320;
  Stage::Matrix3 screen{true};
};

// The whole display stack on the one window: window of the requested pixel
// size, EGL, the display and its renderer.
class Frame {
 public:
  Frame(int logicalWidth, int logicalHeight, int windowPixelWidth, int windowPixelHeight);
  ~Frame();
  bool ok() const { return initResult == 0 && display && display->IsInitialised(); }

  // Reads the window's framebuffer (name 1), top row first.
  std::vector<uint8_t> ReadWindow() const;
  Rgba Pixel(const std::vector<uint8_t>& pixels, int x, int y) const;
  // For looking at a frame by eye when a probe fails.
  void WritePng(const std::vector<uint8_t>& pixels, const std::string& path) const;
  // Fills the logical screen with the background, draws the widget with its
  // children as the widget manager does, and reads the window.
  std::vector<uint8_t> DrawWidget(Stage::Widget& widget, const Color& background, int width, int height) const;

  Owner owner;
  KDWindow* window = nullptr;
  std::unique_ptr<Stage::DDInterface> display;
  Stage::D3DInterface* renderer = nullptr;
  int initResult = -1;
  int pixelWidth, pixelHeight;
};

// RGBA pixels of a PNG file, top row first; false when it cannot be read.
bool ReadPng(const std::string& path, std::vector<uint8_t>* pixels, int* width, int* height);

// Colour channels equal within the tolerance (the window's framebuffer may be 16-bit).
bool Near(const Rgba& got, const Rgba& want, int tolerance);
std::string Describe(const Rgba& c);

}  // namespace gltest
