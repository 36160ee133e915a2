// The one full-screen window, and the viewport state shared with the
// framework's renderer: the bound framebuffer and the remembered viewport and
// scissor, rescaled whenever the window's own framebuffer (name 1) is bound.
#pragma once

#include "platform/kd_base.h"

namespace standin {
struct NativeWindow;
class Window;
}  // namespace standin
class kdUIKitOpenGLView;

struct KDWindow {
  void* userptr;  // copied into every event of this window
  KDint32 width;  // points
  KDint32 height;
  KDint32 scale;                  // pixels per point, set by the size property
  standin::Window* uiWindow;      // the host window (owned)
  standin::NativeWindow* native;  // its SDL window (owned)
  kdUIKitOpenGLView* view;        // once a context exists
};

typedef void* KDDisplay;
typedef void* KDConfig;
typedef KDWindow* KDNativeWindow;

enum : KDint {
  KD_WINDOWPROPERTY_SIZE = 66,
  KD_WINDOWPROPERTY_CAPTION = 69,
  KD_WINDOWPROPERTY_ACCEPTED = 100,  // accepted without effect
};

// Null when a window already exists (there is only ever one).
KDWindow* kdCreateWindow(KDDisplay display, KDConfig config, void* userptr);
KDint kdDestroyWindow(KDWindow* window);
KDint kdRealizeWindow(KDWindow* window, KDNativeWindow* nativewindow);
KDint kdSetWindowPropertyiv(KDWindow* window, KDint pname, const KDint32* params);
KDint kdSetWindowPropertycv(KDWindow* window, KDint pname, const KDchar* text);

// The window that exists, or null.
KDWindow* kdCurrentWindow();

struct KDViewportState {
  KDuint32 framebuffer;  // the bound framebuffer's name; 1 is the window's
  KDint32 viewport[4];   // x, y, width, height
  KDint32 scissor[4];
};

// Written by the renderer's wrappers, read when rescaling.
KDViewportState& windowViewportState();
// Pixels per unit of the remembered rectangles on the window's framebuffer.
extern float gWindowScaleFactor;

// Multiplies the four values by the scale factor while framebuffer 1 is bound.
void windowScaleRect(KDint32* x, KDint32* y, KDint32* width, KDint32* height);
// Issues the remembered viewport and scissor, scaled for the bound framebuffer.
void windowApplyViewport();
