// The GL view: a platform view (it takes the touches itself) whose content is
// an OpenGL ES 1.1 context with its own framebuffer object, the one the game
// draws into as the screen.
#pragma once

#include <memory>

#include "platform/kd_uikit.h"

namespace standin {
class GlView;
}

class kdUIKitOpenGLView : public kdUIKitView {
 public:
  // Null when no GL ES 1 context or no complete framebuffer can be made; the
  // context is current afterwards. Frame in points; the backing store has
  // frame x scale pixels.
  static kdUIKitOpenGLView* initWithFrame(KDWindow* window, standin::Rect frame, bool retainBacking,
                                          KDint rBits, KDint gBits, KDint bBits, KDint aBits, KDint depthBits,
                                          float scaleFactor);
  ~kdUIKitOpenGLView() override;

  // Presents the framebuffer, then hands control to the host.
  void swapBuffers();
  // Presents the last frame again with the host's views as they are now (at
  // most once per display refresh).
  void presentAgain();
  // Refreshes of the display per presented frame (0: unpaced).
  void setSwapInterval(KDint interval);
  void layoutSubviews() { setCurrentContext(); }
  void setCurrentContext();
  void destroyFramebuffer();

  KDint backingWidth() const;
  KDint backingHeight() const;

 private:
  explicit kdUIKitOpenGLView(standin::Rect frame);

  std::unique_ptr<standin::GlView> gl_;
};
