// A picture of the screen with a wide margin around it, for checks that
// nothing a window draws reaches past the screen: the margin is filled with a
// colour no window uses, the screen with a plain one.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/graphics.h"
#include "framework/widget_container.h"
#include "tests/framework/gl_test_support.h"

namespace margintest {

constexpr int kMarginX = 240;
constexpr int kMarginY = 160;
inline const Color kOutside{255, 0, 255, 255};
constexpr int kTolerance = 12;

struct MarginCanvas {
  MarginCanvas(int screenWidth, int screenHeight)
      : width(screenWidth),
        height(screenHeight),
        frame(std::make_unique<gltest::Frame>(width + 2 * kMarginX, height + 2 * kMarginY, width + 2 * kMarginX,
                                              height + 2 * kMarginY)) {}

  // Fills the margin and the screen; g is left at the screen's corner.
  void Clear(Stage::Graphics& g, const Color& screen) const {
    g.SetColor(kOutside);
    g.FillRect(0, 0, width + 2 * kMarginX, height + 2 * kMarginY);
    g.Translate(kMarginX, kMarginY);
    g.SetColor(screen);
    g.FillRect(0, 0, width, height);
  }

  // The window's own drawing unclipped (so that anything beyond the screen
  // reaches the margin), then its children as the widget manager draws them.
  static void DrawWindow(Stage::Graphics& g, Stage::Widget* window) {
    g.PushState();
    window->Draw(&g);
    g.PopState();
    for (Stage::Widget* child : window->GetChildren()) {
      Stage::ModalFlags flags;
      flags.overFlags = flags.underFlags = Stage::kWidgetFlagDraw | Stage::kWidgetFlagClip;
      g.PushState();
      g.Translate(child->GetX(), child->GetY());
      child->DrawAll(&flags, &g);
      g.PopState();
    }
  }

  bool OnScreen(int x, int y) const {
    return x >= kMarginX && x < kMarginX + width && y >= kMarginY && y < kMarginY + height;
  }

  // Margin pixels that lost the margin's colour.
  int Stray(const std::vector<uint8_t>& pixels) const {
    int stray = 0;
    for (int y = 0; y < height + 2 * kMarginY; ++y) {
      for (int x = 0; x < width + 2 * kMarginX; ++x) {
        if (!OnScreen(x, y) && !gltest::Near(frame->Pixel(pixels, x, y), {255, 0, 255, 255}, kTolerance)) ++stray;
      }
    }
    return stray;
  }

  int width;
  int height;
  std::unique_ptr<gltest::Frame> frame;
};

}  // namespace margintest
