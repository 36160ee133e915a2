/*
 * Answers the EGL calls from a constant config table and a few globals, and passes the real work
 * to a GL view. A surface is only a remembered window and its size in pixels; a context handle is
 * the view itself. eglCreateWindowSurface therefore has to run before eglCreateContext, which
 * takes its window from that shared state and not from an argument. Swapping and pacing reach the
 * view through the remembered window as well, and the display argument is ignored throughout.
 */
#include "platform/kd_egl.h"

#include "platform/kd_platform.h"
#include "platform/kd_uikit.h"
#include "platform/kd_window_glview.h"
#include "standin/gl_view.h"

namespace {
struct ConfigRecord {
  EGLint blue, green, red, depth;
};

constexpr int kConfigCount = 4;
// Fields run blue, green, red, depth. eglChooseConfig reports matches in this order without
// sorting, so the first row is the first result when nothing is asked for.
constexpr ConfigRecord kConfigs[kConfigCount] = {{5, 6, 5, 0}, {5, 6, 5, 16}, {8, 8, 8, 0}, {8, 8, 8, 16}};

// The one display and the one surface are fixed handles.
EGLDisplay const kDisplay = reinterpret_cast<EGLDisplay>(1);
// Only the address is used, as a non-null handle that no other object shares.
int gSurfaceTag;
EGLSurface const kSurface = &gSurfaceTag;

// Borrowed, not owned; null means there is no surface. The size below is a snapshot from surface
// creation and is not cleared with the window.
KDWindow* gSurfaceWindow = nullptr;
EGLint gSurfaceWidth = 0;
EGLint gSurfaceHeight = 0;

const ConfigRecord* ToRecord(EGLConfig config) {
  return static_cast<const ConfigRecord*>(config);
}

// A config handle is the address of its table row. The const is cast away only to fit EGLConfig;
// nothing writes through it.
EGLConfig ToHandle(int index) {
  return const_cast<ConfigRecord*>(&kConfigs[index]);
}

// Compares addresses without dereferencing, so a null or foreign handle is rejected before
// ToRecord's result is read.
bool IsKnownConfig(EGLConfig config) {
  for (int i = 0; i < kConfigCount; ++i) {
    if (config == ToHandle(i)) return true;
  }
  return false;
}

// The value of one of the four known attributes, or false for any other.
bool ConfigValue(const ConfigRecord& record, EGLint attribute, EGLint* value) {
  switch (attribute) {
    case EGL_BLUE_SIZE:
      *value = record.blue;
      return true;
    case EGL_GREEN_SIZE:
      *value = record.green;
      return true;
    case EGL_RED_SIZE:
      *value = record.red;
      return true;
    case EGL_DEPTH_SIZE:
      *value = record.depth;
      return true;
    default:
      return false;
  }
}

// The list holds name and value pairs and must end with EGL_NONE in a name position. Each size is
// a minimum: red 6 with depth 16 rejects the first two rows on red and the third on depth, leaving
// only the last. Attributes the table does not hold are skipped, not failed.
bool Satisfies(const ConfigRecord& record, const EGLint* attributes) {
  if (!attributes) return true;
  for (const EGLint* pair = attributes; pair[0] != EGL_NONE; pair += 2) {
    EGLint have = 0;
    if (pair[1] == EGL_DONT_CARE || !ConfigValue(record, pair[0], &have)) continue;
    if (pair[1] > have) return false;
  }
  return true;
}

}  // namespace

EGLDisplay eglGetDisplay(EGLNativeDisplayType) {
  return kDisplay;
}

EGLBoolean eglInitialize(EGLDisplay, EGLint* major, EGLint* minor) {
  if (major) *major = 1;
  if (minor) *minor = 3;
  return EGL_TRUE;
}

EGLBoolean eglTerminate(EGLDisplay) {
  return EGL_TRUE;
}

EGLint eglGetError() {
  return EGL_SUCCESS;
}

const char* eglQueryString(EGLDisplay, EGLint name) {
  switch (name) {
    case EGL_VENDOR:
      return "Velmora";
    case EGL_VERSION:
      return "1.0 iPhone UIKit";
    case EGL_EXTENSIONS:
      return "";
    case EGL_CLIENT_APIS:
      return "OpenGL_ES";
    default:
      return nullptr;
  }
}

EGLBoolean eglGetConfigs(EGLDisplay, EGLConfig* configs, EGLint size, EGLint* count) {
  if (count) *count = kConfigCount;
  if (configs) {
    for (int i = 0; i < kConfigCount && i < size; ++i) configs[i] = ToHandle(i);
  }
  return EGL_TRUE;
}

EGLBoolean eglChooseConfig(EGLDisplay, const EGLint* attributes, EGLConfig* configs, EGLint size,
                           EGLint* count) {
  EGLint found = 0;
  for (int i = 0; i < kConfigCount; ++i) {
    if (!Satisfies(kConfigs[i], attributes)) continue;
    // Counting goes on past the array's end, so a call with null configs tells how many entries
    // are needed. No match is still success, with a count of 0.
    if (configs && found < size) configs[found] = ToHandle(i);
    ++found;
  }
  if (count) *count = found;
  return EGL_TRUE;
}

EGLBoolean eglGetConfigAttrib(EGLDisplay, EGLConfig config, EGLint attribute, EGLint* value) {
  if (!IsKnownConfig(config) || !value) return EGL_FALSE;
  return ConfigValue(*ToRecord(config), attribute, value) ? EGL_TRUE : EGL_FALSE;
}

EGLSurface eglCreateWindowSurface(EGLDisplay, EGLConfig, EGLNativeWindowType window, const EGLint*) {
  if (!window) return EGL_NO_SURFACE;
  gSurfaceWindow = window;
  // A window of 480 by 320 at scale 2 gives 960 by 640. Later size changes do not reach
  // eglQuerySurface.
  gSurfaceWidth = window->width * window->scale;
  gSurfaceHeight = window->height * window->scale;
  return kSurface;
}

EGLBoolean eglDestroySurface(EGLDisplay, EGLSurface surface) {
  if (surface != kSurface) return EGL_FALSE;
  gSurfaceWindow = nullptr;
  return EGL_TRUE;
}

EGLBoolean eglQuerySurface(EGLDisplay, EGLSurface, EGLint attribute, EGLint* value) {
  if (!value) return EGL_FALSE;
  if (attribute == EGL_WIDTH) {
    *value = gSurfaceWidth;
    return EGL_TRUE;
  }
  if (attribute == EGL_HEIGHT) {
    *value = gSurfaceHeight;
    return EGL_TRUE;
  }
  return EGL_FALSE;
}

EGLContext eglCreateContext(EGLDisplay, EGLConfig config, EGLContext, const EGLint*) {
  KDWindow* window = gSurfaceWindow;
  // One view per window: the window's framebuffer is the one the renderer binds as the screen.
  if (!window || window->view) return EGL_NO_CONTEXT;
  // An unknown config is not an error here: the view is given -1 for each size.
  EGLint red = -1, green = -1, blue = -1, depth = -1;
  if (IsKnownConfig(config)) {
    const ConfigRecord& record = *ToRecord(config);
    red = record.red;
    green = record.green;
    blue = record.blue;
    depth = record.depth;
  }
  // The frame stays in unscaled window units; the scale goes to the view separately.
  const standin::Rect frame = {0, 0, static_cast<float>(window->width), static_cast<float>(window->height)};
  kdUIKitOpenGLView* view = kdUIKitOpenGLView::initWithFrame(window, frame, false, red, green, blue, 0, depth,
                                                             static_cast<float>(window->scale));
  if (!view) return EGL_NO_CONTEXT;
  // Both links are needed: eglDestroyContext finds the window through the view, and swapping finds
  // the view through the window.
  view->kdwindow = window;
  window->view = view;
  kdUIKitAppDelegate* delegate = kdUIKitAppDelegate::sharedAppDelegate();
  if (delegate && delegate->window() == window && delegate->view()) {
    delegate->view()->addSubview(view);
    delegate->setInputView(view);
  } else {
    window->uiWindow->addSubview(view);
  }
  view->setCurrentContext();
  return view;
}

EGLBoolean eglDestroyContext(EGLDisplay, EGLContext context) {
  if (!context) return EGL_TRUE;
  kdUIKitOpenGLView* view = static_cast<kdUIKitOpenGLView*>(context);
  KDWindow* window = view->kdwindow;
  // The window and the delegate drop their pointers before the delete, each only if it still
  // refers to this view.
  if (window && window->view == view) window->view = nullptr;
  kdUIKitAppDelegate* delegate = kdUIKitAppDelegate::sharedAppDelegate();
  if (delegate && delegate->inputView() == view) delegate->setInputView(nullptr);
  // Removed from its superview, nothing else holds the view.
  delete view;
  return EGL_TRUE;
}

EGLBoolean eglMakeCurrent(EGLDisplay, EGLSurface, EGLSurface, EGLContext context) {
  // This also holds for releasing: once the surface is destroyed, even a null context gets
  // EGL_FALSE.
  if (!gSurfaceWindow) return EGL_FALSE;
  if (!context) {
    standin::GlView::ClearCurrent(gSurfaceWindow->native);
    return EGL_TRUE;
  }
  static_cast<kdUIKitOpenGLView*>(context)->setCurrentContext();
  return EGL_TRUE;
}

EGLBoolean eglSwapBuffers(EGLDisplay, EGLSurface) {
  if (!gSurfaceWindow) return EGL_FALSE;
  if (gSurfaceWindow->view) gSurfaceWindow->view->swapBuffers();
  return EGL_TRUE;
}

// The interval reaches the view's display pacing; the answer stays false, as
// callers of this platform have always been told.
EGLBoolean eglSwapInterval(EGLDisplay, EGLint interval) {
  if (gSurfaceWindow && gSurfaceWindow->view) gSurfaceWindow->view->setSwapInterval(interval);
  return EGL_FALSE;
}

void presentLastFrame() {
  if (!gSurfaceWindow || !gSurfaceWindow->view || standin::applicationInBackground()) return;
  gSurfaceWindow->view->presentAgain();
}

void eglWindowDestroyed(KDWindow* window) {
  // Compared first, so destroying some other window leaves the current surface in place.
  if (gSurfaceWindow == window) gSurfaceWindow = nullptr;
}
