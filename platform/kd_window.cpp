#include "platform/kd_window.h"

#include <GLES/gl.h>

#include <memory>

#include "platform/kd_egl.h"
#include "platform/kd_uikit.h"
#include "platform/kd_window_glview.h"
#include "standin/device.h"
#include "standin/sdl_host.h"
#include "standin/views.h"
#include "standin/window_native.h"

namespace {
KDWindow* gWindow = nullptr;
KDViewportState gViewport = {0, {0, 0, 0, 0}, {0, 0, 0, 0}};

// The desktop's window has the screen's pixels, as the phone's screen does
// whatever its views draw: a view of fewer pixels (a window of scale 1 on a
// screen of scale 2) is shown stretched over them, as the phone stretches it.
// Only a request for more pixels than the screen has gets a window of its own
// pixels.
KDint32 PixelsPerPoint(KDint32 windowScale) {
  const KDint32 screen = static_cast<KDint32>(standin::mainScreenScale());
  return windowScale > screen ? windowScale : (screen > 1 ? screen : 1);
}

// Sizes the native window and maps its pixels back to the window's points.
void SizeNativeWindow(KDWindow* window) {
  const KDint32 pixelsPerPoint = PixelsPerPoint(window->scale);
  standin::windowSetPixelSize(window->native, window->width * pixelsPerPoint,
                              window->height * pixelsPerPoint);
  const float pointsPerPixel = 1.0f / static_cast<float>(pixelsPerPoint);
  standin::sdlHostSetPointMapping(pointsPerPixel, pointsPerPixel, 0.0f, 0.0f);
}
}  // namespace

float gWindowScaleFactor = 1.0f;

KDWindow* kdCreateWindow(KDDisplay, KDConfig, void* userptr) {
  kdUIKitAppDelegate* delegate = kdUIKitAppDelegate::sharedAppDelegate();
  if (gWindow || (delegate && delegate->window())) return nullptr;
  // The host has no status bar to hide.
  const standin::ScreenBounds bounds = standin::mainScreenBounds();
  const standin::Rect frame = {0, 0, bounds.width, bounds.height};
  const KDint32 pixelsPerPoint = PixelsPerPoint(1);
  standin::NativeWindow* native = standin::windowCreate(static_cast<int>(frame.width) * pixelsPerPoint,
                                                        static_cast<int>(frame.height) * pixelsPerPoint);
  if (!native) return nullptr;
  KDWindow* window = new KDWindow;
  window->userptr = userptr ? userptr : window;
  window->width = static_cast<KDint32>(frame.width);
  window->height = static_cast<KDint32>(frame.height);
  window->scale = 1;
  window->uiWindow = new standin::Window(frame);
  window->native = native;
  window->view = nullptr;
  SizeNativeWindow(window);
  gWindow = window;
  if (delegate) {
    delegate->setWindow(window);
    // Any plain container serves as the root view: the GL view takes the touches itself.
    delegate->setView(std::make_unique<standin::View>(frame));
    window->uiWindow->addSubview(delegate->view());
  }
  return window;
}

KDint kdDestroyWindow(KDWindow* window) {
  if (!window) return -1;
  kdUIKitAppDelegate* delegate = kdUIKitAppDelegate::sharedAppDelegate();
  if (delegate && delegate->window() == window) {
    delegate->setWindow(nullptr);
    if (delegate->inputView() == window->view) delegate->setInputView(nullptr);
  }
  if (gWindow == window) gWindow = nullptr;
  eglWindowDestroyed(window);
  delete window->view;
  if (delegate && delegate->view() && delegate->view()->superview() == window->uiWindow) {
    delegate->view()->removeFromSuperview();
  }
  delete window->uiWindow;
  standin::windowDestroy(window->native);
  delete window;
  return 0;
}

KDint kdRealizeWindow(KDWindow* window, KDNativeWindow* nativewindow) {
  if (nativewindow) *nativewindow = window;
  if (window) {
    window->uiWindow->makeKeyAndVisible();
    standin::windowShow(window->native);
  }
  return 0;
}

KDint kdSetWindowPropertyiv(KDWindow* window, KDint pname, const KDint32* params) {
  if (pname == KD_WINDOWPROPERTY_ACCEPTED) return 0;
  if (pname != KD_WINDOWPROPERTY_SIZE || !window || !params) return -1;
  // The host's bounds are already landscape: a landscape request takes the
  // long side as the width, a portrait one the short side.
  const standin::Rect bounds = window->uiWindow->frame();
  const KDint32 longSide = static_cast<KDint32>(bounds.width > bounds.height ? bounds.width : bounds.height);
  const KDint32 shortSide = static_cast<KDint32>(bounds.width > bounds.height ? bounds.height : bounds.width);
  const bool landscape = params[0] >= params[1];
  window->width = landscape ? longSide : shortSide;
  window->height = landscape ? shortSide : longSide;
  window->scale = window->width > 0 ? params[0] / window->width : 1;
  // A request smaller than the screen still gets whole pixels.
  if (window->scale < 1) window->scale = 1;
  SizeNativeWindow(window);
  return 0;
}

KDint kdSetWindowPropertycv(KDWindow*, KDint pname, const KDchar*) {
  return pname == KD_WINDOWPROPERTY_CAPTION ? 0 : -1;
}

KDWindow* kdCurrentWindow() {
  return gWindow;
}

KDViewportState& windowViewportState() {
  return gViewport;
}

void windowScaleRect(KDint32* x, KDint32* y, KDint32* width, KDint32* height) {
  if (gViewport.framebuffer != 1) return;
  *x = static_cast<KDint32>(static_cast<float>(*x) * gWindowScaleFactor);
  *y = static_cast<KDint32>(static_cast<float>(*y) * gWindowScaleFactor);
  *width = static_cast<KDint32>(static_cast<float>(*width) * gWindowScaleFactor);
  *height = static_cast<KDint32>(static_cast<float>(*height) * gWindowScaleFactor);
}

void windowApplyViewport() {
  KDint32 v[4] = {gViewport.viewport[0], gViewport.viewport[1], gViewport.viewport[2], gViewport.viewport[3]};
  KDint32 s[4] = {gViewport.scissor[0], gViewport.scissor[1], gViewport.scissor[2], gViewport.scissor[3]};
  windowScaleRect(&v[0], &v[1], &v[2], &v[3]);
  windowScaleRect(&s[0], &s[1], &s[2], &s[3]);
  glViewport(v[0], v[1], v[2], v[3]);
  glScissor(s[0], s[1], s[2], s[3]);
}
