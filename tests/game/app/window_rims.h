// Framed windows found in a picture of the screen by the amber rim their
// frames are drawn with (the demo's window frames, panels and profile frames
// all have one), and what spoils a rim: a window cut by the screen's edge
// loses a side of it (the side walked is then the frame's fill), and anything
// drawn over a frame's border breaks it.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/app/frame_shots.h"

namespace al_test {

struct WindowRim {
  int left = 0, top = 0, right = 0, bottom = 0;  // inclusive
  // Pixels along the rim's four sides, one pixel in, that are not rim: a
  // side cut off by the screen's edge or covered by something drawn over it.
  int broken = 0;

  bool Whole() const { return broken == 0; }
  std::string Describe() const {
    std::ostringstream text;
    text << "window rim (" << left << ", " << top << ")-(" << right << ", " << bottom << ")";
    if (broken) text << ", " << broken << " pixels of its sides cut off or covered";
    return text.str();
  }
};

// The rim colour and how far a pixel may stray from it (sum over channels).
constexpr int kRimRed = 236, kRimGreen = 160, kRimBlue = 48;
constexpr int kRimTolerance = 60;
// Smaller amber shapes (an object, a line under the belt pack) are no window.
constexpr int kRimMinWidth = 40, kRimMinHeight = 24;
// Rounded corners are left out of the side walk.
constexpr int kRimCorner = 14;

inline bool IsRimPixel(const Shot& shot, int x, int y) {
  const unsigned char* p = shot.At(x, y);
  return std::abs(p[0] - kRimRed) + std::abs(p[1] - kRimGreen) + std::abs(p[2] - kRimBlue) <= kRimTolerance;
}

// Every rim in the picture, from its connected amber pixels whose bounds are
// window-sized and which are thin (a filled amber shape is no rim).
inline std::vector<WindowRim> FindWindowRims(const Shot& shot) {
  std::vector<WindowRim> rims;
  const int w = shot.width, h = shot.height;
  if (shot.rgb.empty()) return rims;
  std::vector<char> seen(static_cast<size_t>(w) * h, 0);
  std::vector<std::pair<int, int>> stack;
  for (int y0 = 0; y0 < h; ++y0) {
    for (int x0 = 0; x0 < w; ++x0) {
      if (seen[static_cast<size_t>(y0) * w + x0] || !IsRimPixel(shot, x0, y0)) continue;
      WindowRim rim{x0, y0, x0, y0};
      long count = 0;
      stack.assign(1, {x0, y0});
      seen[static_cast<size_t>(y0) * w + x0] = 1;
      while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        ++count;
        rim.left = std::min(rim.left, x);
        rim.right = std::max(rim.right, x);
        rim.top = std::min(rim.top, y);
        rim.bottom = std::max(rim.bottom, y);
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            char& mark = seen[static_cast<size_t>(ny) * w + nx];
            if (mark || !IsRimPixel(shot, nx, ny)) continue;
            mark = 1;
            stack.emplace_back(nx, ny);
          }
        }
      }
      const int rw = rim.right - rim.left + 1, rh = rim.bottom - rim.top + 1;
      if (rw < kRimMinWidth || rh < kRimMinHeight) continue;
      if (count > static_cast<long>(rw) * rh / 3) continue;  // filled, not an outline
      const auto walk = [&](int x, int y) { rim.broken += IsRimPixel(shot, x, y) ? 0 : 1; };
      for (int x = rim.left + kRimCorner; x <= rim.right - kRimCorner; ++x) {
        walk(x, rim.top + 1);
        walk(x, rim.bottom - 1);
      }
      for (int y = rim.top + kRimCorner; y <= rim.bottom - kRimCorner; ++y) {
        walk(rim.left + 1, y);
        walk(rim.right - 1, y);
      }
      rims.push_back(rim);
    }
  }
  return rims;
}

// The rims that are not whole, described; "" when every one is.
inline std::string SpoiltWindowRims(const Shot& shot) {
  std::string spoilt;
  for (const WindowRim& rim : FindWindowRims(shot)) {
    if (!rim.Whole()) spoilt += rim.Describe() + "\n";
  }
  return spoilt;
}

}  // namespace al_test
