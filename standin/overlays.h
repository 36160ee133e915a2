// What the GL view draws over the game's frame when it presents: the host's
// own views that have pixels of their own (web views, the frames and
// controls around them), in the order of the key window's view tree (a
// view before its subviews, later subviews over earlier ones).
#pragma once

#include "standin/views.h"

namespace standin {

// Where a view's window points land on the screen (after the scales of the
// view and its superviews), and its opacity.
struct OverlayPlacement {
  float scale = 1.0f;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  float alpha = 1.0f;
  Point map(Point p) const { return Point{p.x * scale + offsetX, p.y * scale + offsetY}; }
};

class Overlay {
 public:
  virtual ~Overlay() = default;
  // Draws onto the bound window framebuffer; `pixelsPerPoint` is the
  // screen's scale and `framebufferHeight` the window's height in pixels (GL
  // counts rows from the bottom). Texture binding, blending and the colour
  // are restored by the caller.
  virtual void drawOverlay(const OverlayPlacement& placement, float pixelsPerPoint, int framebufferHeight) = 0;
  // False while there is nothing to draw.
  virtual bool drawsSomething() const { return true; }
};

// Whether any view of the key window would draw.
bool anyOverlayShown();
void drawOverlays(float pixelsPerPoint, int framebufferHeight);

}  // namespace standin
