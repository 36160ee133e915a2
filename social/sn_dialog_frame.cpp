#include "social/sn_dialog_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "standin/device.h"

namespace social {
namespace {

struct Colour {
  float red, green, blue, alpha;
};
constexpr Colour kPanel = {0.3f, 0.3f, 0.3f, 0.8f};
constexpr Colour kTitleFill = {0.42578125f, 0.515625f, 0.703125f, 1.0f};
constexpr Colour kTitleOutline = {0.23f, 0.35f, 0.6f, 1.0f};
constexpr Colour kPageOutline = {0.3f, 0.3f, 0.3f, 1.0f};
constexpr Colour kCloseCross = {0.6549f, 0.7216f, 0.8471f, 1.0f};

// A picture in premultiplied RGBA that shapes are painted into, in points.
class Canvas {
 public:
  Canvas(int width, int height, float scale)
      : width_(width), height_(height), scale_(scale), pixels_(static_cast<size_t>(width) * height * 4, 0) {}

  void fillRect(standin::Rect r, Colour c) {
    for (int y = toPixel(r.y); y < toPixel(r.y + r.height); ++y)
      for (int x = toPixel(r.x); x < toPixel(r.x + r.width); ++x) put(x, y, c);
  }
  void fillRoundedRect(standin::Rect r, float radius, Colour c) {
    for (int y = toPixel(r.y); y < toPixel(r.y + r.height); ++y) {
      for (int x = toPixel(r.x); x < toPixel(r.x + r.width); ++x) {
        const float px = (static_cast<float>(x) + 0.5f) / scale_, py = (static_cast<float>(y) + 0.5f) / scale_;
        const float dx = std::max({r.x + radius - px, 0.0f, px - (r.x + r.width - radius)});
        const float dy = std::max({r.y + radius - py, 0.0f, py - (r.y + r.height - radius)});
        if (dx * dx + dy * dy <= radius * radius) put(x, y, c);
      }
    }
  }
  // The rectangle's four edges, one point wide.
  void strokeRect(standin::Rect r, Colour c) {
    fillRect({r.x, r.y, r.width, 1}, c);
    fillRect({r.x, r.y + r.height - 1, r.width, 1}, c);
    fillRect({r.x, r.y, 1, r.height}, c);
    fillRect({r.x + r.width - 1, r.y, 1, r.height}, c);
  }
  // A cross over the square's middle half.
  void cross(standin::Rect r, Colour c) {
    const int from = toPixel(r.x + r.width / 4), to = toPixel(r.x + r.width * 3 / 4);
    const int top = toPixel(r.y + r.height / 4);
    const int thickness = std::max(1, toPixel(2.0f));
    for (int i = 0; i < to - from; ++i) {
      for (int t = 0; t < thickness; ++t) {
        put(from + i + t, top + i, c);
        put(to - 1 - i + t, top + i, c);
      }
    }
  }
  std::vector<std::uint8_t> take() { return std::move(pixels_); }

 private:
  int toPixel(float points) const { return static_cast<int>(std::lround(points * scale_)); }
  void put(int x, int y, Colour c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    const float a = c.alpha;
    p[0] = static_cast<std::uint8_t>(std::lround(c.red * a * 255));
    p[1] = static_cast<std::uint8_t>(std::lround(c.green * a * 255));
    p[2] = static_cast<std::uint8_t>(std::lround(c.blue * a * 255));
    p[3] = static_cast<std::uint8_t>(std::lround(a * 255));
  }

  int width_, height_;
  float scale_;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace

SNDialogFrameView::SNDialogFrameView(standin::Rect frame) : PixelView(frame) {
  setTranslucent(true);
}

void SNDialogFrameView::layout(standin::Rect frame, float scale) {
  setFrame(frame);
  titleHeight_ = standin::deviceIdiom() == standin::DeviceIdiom::kTablet ? kTabletTitleHeight : kTitleHeight;
  paint(scale > 0 ? scale : 1.0f);
}

standin::Rect SNDialogFrameView::webArea() const {
  const standin::Rect f = frame();
  return {kPadding, kPadding + titleHeight_, f.width - 2 * kPadding, f.height - 2 * kPadding - titleHeight_};
}

standin::Rect SNDialogFrameView::closeButtonArea() const {
  const standin::Rect f = frame();
  return {f.width - kPadding - titleHeight_, kPadding, titleHeight_, titleHeight_};
}

void SNDialogFrameView::paint(float scale) {
  const standin::Rect f = frame();
  const int width = std::max(1, static_cast<int>(f.width * scale));
  const int height = std::max(1, static_cast<int>(f.height * scale));
  Canvas canvas(width, height, scale);
  canvas.fillRoundedRect({-0.5f, -0.5f, f.width, f.height}, kCornerRadius, kPanel);
  const standin::Rect title{std::ceil(kPadding), std::ceil(kPadding), f.width - 2 * kPadding, titleHeight_};
  canvas.fillRect(title, kTitleFill);
  canvas.strokeRect(title, kTitleOutline);
  const standin::Rect page = webArea();
  canvas.strokeRect({title.x, title.y + title.height, page.width, page.height + 1}, kPageOutline);
  canvas.cross(closeButtonArea(), kCloseCross);
  setPixels(canvas.take(), width, height);
}

void SNDialogFrameView::touchesEnded(const standin::TouchSet& touches, const standin::UIEvent&) {
  if (touches.empty() || !onClose) return;
  if (closeButtonArea().contains(touches[0]->locationInView(this))) onClose();
}

}  // namespace social
