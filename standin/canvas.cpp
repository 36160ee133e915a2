/*
 * Paints shapes, pictures and text into one premultiplied RGBA buffer that starts fully
 * transparent. The painters turn points into pixel positions with toPixel and pass pixels on to
 * blend, which drops positions outside the buffer, so a painter may loop past its edge. Later
 * paint covers earlier paint, and take moves the buffer out, so it has to come last.
 */
#include "standin/canvas.h"

#include <algorithm>
#include <cmath>

#include "standin/system_font.h"

namespace standin {
namespace {

float clamp01(float value) {
  return std::clamp(value, 0.0f, 1.0f);
}

// Distance from p to the segment a-b.
float distanceToSegment(Point p, Point a, Point b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float lengthSquared = dx * dx + dy * dy;
  float t = lengthSquared > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared : 0.0f;
  // Clamping keeps the nearest point on the segment, which is what rounds a spoke's ends. From (0,
  // 0) to (10, 0), the point (13, 4) has t = 1.3, clamped to 1, and lies 5 away.
  t = clamp01(t);
  const float ex = p.x - (a.x + t * dx), ey = p.y - (a.y + t * dy);
  return std::sqrt(ex * ex + ey * ey);
}

}  // namespace

// Sizes are cut to whole pixels, at least 1 each way: 100.5 points at scale 1 give 100. The
// buffer's size comes from width_ and height_, which must stay declared before pixels_.
Canvas::Canvas(float width, float height, float pixelsPerPoint)
    : width_(std::max(1, static_cast<int>(width * pixelsPerPoint))),
      height_(std::max(1, static_cast<int>(height * pixelsPerPoint))),
      scale_(pixelsPerPoint > 0 ? pixelsPerPoint : 1.0f),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0) {}

// Rounds to the nearest pixel, so rectangles that share an edge coordinate meet without gap or
// overlap.
int Canvas::toPixel(float points) const {
  return static_cast<int>(std::lround(points * scale_));
}

void Canvas::blend(int x, int y, Colour c, float coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage <= 0) return;
  std::uint8_t* p = &pixels_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4];
  const float a = clamp01(c.alpha * coverage);
  const float keep = 1.0f - a;
  // The colour arrives unpremultiplied and is multiplied by its alpha here. Opaque red at coverage
  // 0.5 over opaque white adds (0.5, 0, 0, 0.5) to half of the white, giving 255, 128, 128, 255.
  const float source[4] = {c.red * a, c.green * a, c.blue * a, a};
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<std::uint8_t>(std::lround(clamp01(source[i] + keep * static_cast<float>(p[i]) / 255.0f) * 255.0f));
}

void Canvas::fillRect(Rect r, Colour c) {
  for (int y = toPixel(r.y); y < toPixel(r.y + r.height); ++y)
    for (int x = toPixel(r.x); x < toPixel(r.x + r.width); ++x) blend(x, y, c, 1.0f);
}

void Canvas::fillRoundedRect(Rect r, float radius, Colour c) {
  for (int y = toPixel(r.y); y < toPixel(r.y + r.height); ++y) {
    for (int x = toPixel(r.x); x < toPixel(r.x + r.width); ++x) {
      const float px = (static_cast<float>(x) + 0.5f) / scale_, py = (static_cast<float>(y) + 0.5f) / scale_;
      // How far the pixel's centre lies beyond the corner circles' centres, 0 between them. With
      // r.x 0, width 100 and radius 10, px 4.5 gives 5.5 and px 50 gives 0.
      const float dx = std::max({r.x + radius - px, 0.0f, px - (r.x + r.width - radius)});
      const float dy = std::max({r.y + radius - py, 0.0f, py - (r.y + r.height - radius)});
      if (dx * dx + dy * dy <= radius * radius) blend(x, y, c, 1.0f);
    }
  }
}

void Canvas::strokeRect(Rect r, Colour c) {
  fillRect({r.x, r.y, r.width, 1}, c);
  fillRect({r.x, r.y + r.height - 1, r.width, 1}, c);
  // The side edges leave out the corners already painted above; a translucent colour would
  // otherwise be blended twice there.
  fillRect({r.x, r.y + 1, 1, r.height - 2}, c);
  fillRect({r.x + r.width - 1, r.y + 1, 1, r.height - 2}, c);
}

void Canvas::fillSpoke(Point from, Point to, float width, Colour c) {
  const float half = width / 2;
  const int left = toPixel(std::min(from.x, to.x) - half) - 1, right = toPixel(std::max(from.x, to.x) + half) + 1;
  const int top = toPixel(std::min(from.y, to.y) - half) - 1, bottom = toPixel(std::max(from.y, to.y) + half) + 1;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      const Point centre{(static_cast<float>(x) + 0.5f) / scale_, (static_cast<float>(y) + 0.5f) / scale_};
      // One pixel of smoothing at the edge.
      const float outside = (distanceToSegment(centre, from, to) - half) * scale_;
      // The edge itself is half covered: at scale 1 and width 4, a centre 1.8 from the line has
      // outside -0.2 and coverage 0.7.
      blend(x, y, c, clamp01(0.5f - outside));
    }
  }
}

void Canvas::drawPicture(const Picture& picture, Rect r, float opacity) {
  if (picture.empty() || r.width <= 0 || r.height <= 0) return;
  const int left = toPixel(r.x), top = toPixel(r.y);
  const int right = toPixel(r.x + r.width), bottom = toPixel(r.y + r.height);
  const float stepX = static_cast<float>(picture.width) / static_cast<float>(std::max(1, right - left));
  const float stepY = static_cast<float>(picture.height) / static_cast<float>(std::max(1, bottom - top));
  auto at = [&](int x, int y, int channel) {
    x = std::clamp(x, 0, picture.width - 1);
    y = std::clamp(y, 0, picture.height - 1);
    return static_cast<float>(
               picture.pixels[(static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)) * 4 +
                              static_cast<size_t>(channel)]) /
           255.0f;
  };
  for (int y = top; y < bottom; ++y) {
    // Maps pixel centre to pixel centre. Two picture rows over four pixels give sy -0.25, 0.25,
    // 0.75 and 1.25; floor makes the first y0 -1 with fy 0.75, and at() clamps that row to 0.
    const float sy = (static_cast<float>(y - top) + 0.5f) * stepY - 0.5f;
    const int y0 = static_cast<int>(std::floor(sy));
    const float fy = sy - static_cast<float>(y0);
    for (int x = left; x < right; ++x) {
      const float sx = (static_cast<float>(x - left) + 0.5f) * stepX - 0.5f;
      const int x0 = static_cast<int>(std::floor(sx));
      const float fx = sx - static_cast<float>(x0);
      float value[4];
      for (int channel = 0; channel < 4; ++channel) {
        const float upper = at(x0, y0, channel) * (1 - fx) + at(x0 + 1, y0, channel) * fx;
        const float lower = at(x0, y0 + 1, channel) * (1 - fx) + at(x0 + 1, y0 + 1, channel) * fx;
        value[channel] = upper * (1 - fy) + lower * fy;
      }
      // Premultiplied: the colour is the value divided by its alpha.
      const float alpha = value[3];
      if (alpha <= 0) continue;
      // blend multiplies by the alpha again, hence the division. A red of 0.25 at alpha 0.5
      // becomes 0.5, and opacity 0.5 makes its coverage 0.25.
      blend(x, y, Colour{value[0] / alpha, value[1] / alpha, value[2] / alpha, 1.0f}, alpha * opacity);
    }
  }
}

void Canvas::drawText(const std::string& utf8, float x, float baseline, float sizePoints, bool bold, Colour c) {
  const TextBitmap text = renderSystemText(utf8, static_cast<int>(std::lround(sizePoints * scale_)), bold);
  const int left = toPixel(x), top = toPixel(baseline) - text.baseline;
  for (int row = 0; row < text.height; ++row)
    for (int column = 0; column < text.width; ++column)
      blend(left + column, top + row, c,
            static_cast<float>(text.coverage[static_cast<size_t>(row) * static_cast<size_t>(text.width) +
                                             static_cast<size_t>(column)]) /
                255.0f);
}

float textWidth(const std::string& utf8, float sizePoints, bool bold) {
  // Measured at 4 pixels a point, so that rounding stays below a quarter point.
  constexpr float kMeasureScale = 4.0f;
  return static_cast<float>(renderSystemText(utf8, static_cast<int>(std::lround(sizePoints * kMeasureScale)), bold).width) /
         kMeasureScale;
}

}  // namespace standin
