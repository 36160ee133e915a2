// Things the GL view draws over the game's frame when it presents, in the
// order they were added: the host's own views that have pixels of their own
// (web views).
#pragma once

namespace standin {

class Overlay {
 public:
  virtual ~Overlay() = default;
  // Draws onto the bound window framebuffer; `scale` is pixels per point and
  // `framebufferHeight` the window's height in pixels (GL counts rows from the
  // bottom). Texture binding, blending and the colour are restored by the caller.
  virtual void drawOverlay(float scale, int framebufferHeight) = 0;
};

void addOverlay(Overlay* overlay);
void removeOverlay(Overlay* overlay);
void drawOverlays(float scale, int framebufferHeight);

}  // namespace standin
