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
// Amber sparks drawn behind a window (the main menu's pointer sparks) can
// touch its rim from outside and join it: a few rows or columns of stray
// pixels beyond a side are not the window's.
constexpr int kStrayReach = 8;

inline bool IsRimPixel(const Shot& shot, int x, int y) {
  const unsigned char* p = shot.At(x, y);
  return std::abs(p[0] - kRimRed) + std::abs(p[1] - kRimGreen) + std::abs(p[2] - kRimBlue) <= kRimTolerance;
}

// Moves each side of the rim's bounds in past rows (columns) that hold only
// a few of its pixels while a full side lies within kStrayReach: what joined
// the rim from outside. A side cut off by the screen's edge has no full row
// near the edge, so it stays where it is and its walk finds the gap.
inline void TrimStrayPixels(const std::vector<std::pair<int, int>>& pixels, WindowRim& rim) {
  std::vector<int> rows(static_cast<size_t>(rim.bottom - rim.top + 1)),
      columns(static_cast<size_t>(rim.right - rim.left + 1));
  for (const auto& [x, y] : pixels) {
    ++rows[static_cast<size_t>(y - rim.top)];
    ++columns[static_cast<size_t>(x - rim.left)];
  }
  const auto trim = [](const std::vector<int>& counts, int& low, int& high, int origin, int span) {
    const auto at = [&](int i) { return counts[static_cast<size_t>(i - origin)]; };
    const auto fullWithinReach = [&](int from, int step) {
      for (int i = from + step, n = 0; n < kStrayReach && i >= low && i <= high; i += step, ++n) {
        if (at(i) * 2 >= span) return true;
      }
      return false;
    };
    while (low < high && at(low) * 4 < span && fullWithinReach(low, 1)) ++low;
    while (high > low && at(high) * 4 < span && fullWithinReach(high, -1)) --high;
  };
  const int width = rim.right - rim.left + 1, height = rim.bottom - rim.top + 1;
  const int top = rim.top, left = rim.left;
  trim(rows, rim.top, rim.bottom, top, width);
  trim(columns, rim.left, rim.right, left, height);
}

// Every rim in the picture, from its connected amber pixels whose bounds are
// window-sized and which are thin (a filled amber shape is no rim).
inline std::vector<WindowRim> FindWindowRims(const Shot& shot) {
  std::vector<WindowRim> rims;
  const int w = shot.width, h = shot.height;
  if (shot.rgb.empty()) return rims;
  std::vector<char> seen(static_cast<size_t>(w) * h, 0);
  std::vector<std::pair<int, int>> stack, pixels;
  for (int y0 = 0; y0 < h; ++y0) {
    for (int x0 = 0; x0 < w; ++x0) {
      if (seen[static_cast<size_t>(y0) * w + x0] || !IsRimPixel(shot, x0, y0)) continue;
      WindowRim rim{x0, y0, x0, y0};
      long count = 0;
      stack.assign(1, {x0, y0});
      seen[static_cast<size_t>(y0) * w + x0] = 1;
      pixels.clear();
      while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        ++count;
        pixels.emplace_back(x, y);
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
      {
        const int rw = rim.right - rim.left + 1, rh = rim.bottom - rim.top + 1;
        if (rw < kRimMinWidth || rh < kRimMinHeight) continue;
        if (count > static_cast<long>(rw) * rh / 3) continue;  // filled, not an outline
      }
      TrimStrayPixels(pixels, rim);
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
