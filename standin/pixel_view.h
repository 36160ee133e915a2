// A host view whose content is a picture of its own, drawn over the game's
// frame by the GL view when it presents (web pages, the frames and controls
// around them).
#pragma once

#include <cstdint>
#include <vector>

#include "standin/overlays.h"
#include "standin/views.h"

namespace standin {

class PixelView : public View, public Overlay {
 public:
  explicit PixelView(Rect frame);
  ~PixelView() override;

  // The picture: premultiplied RGBA rows, top row first, stretched over the
  // view's frame.
  int pixelWidth() const { return pixelWidth_; }
  int pixelHeight() const { return pixelHeight_; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  void setPixels(std::vector<std::uint8_t> pixels, int width, int height);
  // Translucent pictures are blended over what lies below; others replace it.
  void setTranslucent(bool translucent) { translucent_ = translucent; }

  void drawOverlay(const OverlayPlacement& placement, float pixelsPerPoint, int framebufferHeight) override;
  bool drawsSomething() const override { return !pixels_.empty(); }

 protected:
  // A buffer of width x height x 4 bytes to fill; the picture changes.
  std::uint8_t* replacePixels(int width, int height);

 private:
  int pixelWidth_ = 0;
  int pixelHeight_ = 0;
  std::vector<std::uint8_t> pixels_;
  bool translucent_ = false;
  bool textureStale_ = false;
  unsigned int texture_ = 0;
};

}  // namespace standin
