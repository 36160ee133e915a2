/*
 * Puts a GL context and its framebuffer inside a platform view, held through one owning pointer
 * that the methods test before forwarding to it. Once destroyFramebuffer() has reset that pointer,
 * presenting and context calls do nothing and both backing sizes read 0, though swapBuffers()
 * still pumps the host.
 */
#include "platform/kd_window_glview.h"

#include "platform/kd_platform.h"
#include "standin/gl_view.h"

kdUIKitOpenGLView::kdUIKitOpenGLView(standin::Rect frame) : kdUIKitView(frame) {}

kdUIKitOpenGLView* kdUIKitOpenGLView::initWithFrame(KDWindow* window, standin::Rect frame, bool, KDint rBits,
                                                    KDint gBits, KDint bBits, KDint aBits, KDint depthBits,
                                                    float scaleFactor) {
  // The constructor is private, so std::make_unique could not call it. Until release() hands the
  // view to the caller, the early return deletes it.
  std::unique_ptr<kdUIKitOpenGLView> view(new kdUIKitOpenGLView(frame));
  const standin::GlViewFormat format = {rBits, gBits, bBits, aBits, depthBits, scaleFactor};
  view->gl_.reset(standin::GlView::Create(window->native, static_cast<int>(frame.width),
                                          static_cast<int>(frame.height), format));
  if (!view->gl_) return nullptr;
  return view.release();
}

kdUIKitOpenGLView::~kdUIKitOpenGLView() {
  // Runs before gl_ is destroyed, since members go after the destructor's body.
  removeFromSuperview();
}

void kdUIKitOpenGLView::swapBuffers() {
  if (gl_) gl_->Present();
  // Every presented frame gives the host its turn.
  uikitPump();
}

void kdUIKitOpenGLView::presentAgain() {
  if (gl_) gl_->PresentAgain();
}

void kdUIKitOpenGLView::setSwapInterval(KDint interval) {
  if (gl_) gl_->SetSwapInterval(interval);
}

void kdUIKitOpenGLView::setCurrentContext() {
  if (gl_) gl_->MakeCurrent();
}

void kdUIKitOpenGLView::destroyFramebuffer() {
  gl_.reset();
}

KDint kdUIKitOpenGLView::backingWidth() const {
  return gl_ ? gl_->backingWidth() : 0;
}

KDint kdUIKitOpenGLView::backingHeight() const {
  return gl_ ? gl_->backingHeight() : 0;
}
