// A picture in premultiplied RGBA that the host's own views paint themselves
// into, in points at a given number of pixels per point: filled and outlined
// rectangles, rounded panels, spokes, images and text in the host's system
// font. What is painted covers what was there by its coverage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "standin/views.h"

namespace standin {

struct Colour {
  float red = 0;
  float green = 0;
  float blue = 0;
  float alpha = 1;
};

// An image in premultiplied RGBA, top row first, with how many pixels it has
// per point.
struct Picture {
  int width = 0;
  int height = 0;
  float scale = 1.0f;
  std::vector<std::uint8_t> pixels;
  bool empty() const { return pixels.empty(); }
  float widthPoints() const { return static_cast<float>(width) / scale; }
  float heightPoints() const { return static_cast<float>(height) / scale; }
};

class Canvas {
 public:
  // A clear picture of `width` x `height` points.
  Canvas(float width, float height, float pixelsPerPoint);

  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }

  void fillRect(Rect r, Colour c);
  void fillRoundedRect(Rect r, float radius, Colour c);
  // The rectangle's four edges, one point wide, inside it.
  void strokeRect(Rect r, Colour c);
  // A line with round ends from `from` to `to`, `width` points thick, its
  // edges smoothed.
  void fillSpoke(Point from, Point to, float width, Colour c);
  // The picture stretched over `r` (smoothly), faded by `opacity`.
  void drawPicture(const Picture& picture, Rect r, float opacity = 1.0f);
  // One line of text in the system font, its left end at `x` and its
  // letters' baseline at `baseline`; cut at the picture's edge.
  void drawText(const std::string& utf8, float x, float baseline, float sizePoints, bool bold, Colour c);

  std::vector<std::uint8_t> take() { return std::move(pixels_); }

 private:
  int toPixel(float points) const;
  // Covers one pixel with the colour, `coverage` from 0 to 1.
  void blend(int x, int y, Colour c, float coverage);

  int width_, height_;
  float scale_;
  std::vector<std::uint8_t> pixels_;
};

// The width in points of one line of text in the system font.
float textWidth(const std::string& utf8, float sizePoints, bool bold);

}  // namespace standin
