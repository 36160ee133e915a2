/*
 * Starts EGL and the GL context on a window, and routes each frame either straight to the window
 * or through a texture of the logical size. Init makes that choice by comparing the surface with
 * the logical size, and framebuffer_ records it: 1 means direct drawing, another value names the
 * off-screen framebuffer. PresentFrame reads it to decide whether the texture must first be drawn
 * into the window, then swaps and binds the target for the next frame. Init must succeed before
 * PresentFrame does anything, and Cleanup returns the object to a state from which Init can start
 * again.
 */
#include "framework/display.h"

#include <GLES/glext.h>

#include "framework/gl_renderer.h"
#include "framework/log.h"
#include "framework/texture.h"
#include "platform/kd_attrib.h"
#include "standin/gl_functions.h"

namespace Stage {

namespace {
// The first frame after start clears the framebuffer it leaves bound, once per process.
bool gFirstFrameCleared = false;

// glGetString answers null on an error; the empty string keeps the %s of Log valid.
const char* GlString(GLenum name) {
  const GLubyte* text = glGetString(name);
  return text ? reinterpret_cast<const char*>(text) : "";
}

const char* EglString(EGLDisplay display, EGLint name) {
  const char* text = eglQueryString(display, name);
  return text ? text : "";
}
}  // namespace

DDInterface::DDInterface(DisplayOwner* owner) : owner_(owner), renderer_(new D3DInterface) {}

DDInterface::~DDInterface() {
  Cleanup();
  delete renderer_;
}

bool DDInterface::StartEgl(KDWindow* window) {
  window_ = window;
  eglDisplay_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (eglDisplay_ == EGL_NO_DISPLAY) return false;
  EGLint major = 0, minor = 0;
  if (!eglInitialize(eglDisplay_, &major, &minor)) return false;
  Log("eglInitialize: v%d.%d\n", major, minor);
  Log("EGL_VERSION:     %s\n", EglString(eglDisplay_, EGL_VERSION));
  Log("EGL_VENDOR:      %s\n", EglString(eglDisplay_, EGL_VENDOR));
  Log("EGL_EXTENSIONS:  %s\n", EglString(eglDisplay_, EGL_EXTENSIONS));
  EGLint available = 0;
  eglGetConfigs(eglDisplay_, nullptr, 0, &available);
  // EGL_BUFFER_SIZE is a minimum, so 0 accepts any colour depth. Only the first match in EGL's own
  // sort order is taken.
  const EGLint attributes[] = {EGL_BUFFER_SIZE, 0, EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_NONE};
  EGLint chosen = 0;
  if (!eglChooseConfig(eglDisplay_, attributes, &eglConfig_, 1, &chosen) || chosen < 1) return false;
  eglSurface_ = eglCreateWindowSurface(eglDisplay_, eglConfig_, window, nullptr);
  eglContext_ = eglCreateContext(eglDisplay_, eglConfig_, EGL_NO_CONTEXT, nullptr);
  // Without a context there is nothing to make current, and nothing to draw with.
  if (eglContext_ == EGL_NO_CONTEXT) return false;
  if (!eglMakeCurrent(eglDisplay_, eglSurface_, eglSurface_, eglContext_)) return false;
  eglSwapInterval(eglDisplay_, 1);
  // These strings can be read only once the context is current, unlike the EGL ones above.
  Log("GL_VERSION:      %s\n", GlString(GL_VERSION));
  Log("GL_VENDOR:       %s\n", GlString(GL_VENDOR));
  Log("GL_RENDERER:     %s\n", GlString(GL_RENDERER));
  Log("GL_EXTENSIONS:   %s\n", GlString(GL_EXTENSIONS));
  return true;
}

int DDInterface::Init(KDWindow* window, bool) {
  // Only the first successful call opens EGL and fixes the logical size; later calls ignore the
  // window argument and go straight to the size comparison.
  if (!initialised_) {
    Cleanup();
    if (!StartEgl(window)) return kInitEglFailed;
    width_ = owner_->GetLogicalWidth();
    height_ = owner_->GetLogicalHeight();
    renderer_->Init(this);
    initialised_ = true;
    initTime_ = kdGetTimeUST();
  }
  EGLint surfaceWidth = 0, surfaceHeight = 0;
  eglQuerySurface(eglDisplay_, eglSurface_, EGL_WIDTH, &surfaceWidth);
  eglQuerySurface(eglDisplay_, eglSurface_, EGL_HEIGHT, &surfaceHeight);
  if (surfaceWidth == width_ && surfaceHeight == height_) {
    DeleteOffscreenFrame();
    D3DInterface::BindFramebuffer(GL_FRAMEBUFFER_OES, 1);
    renderer_->SetupProjection();
    return kInitOk;
  }
  // The texture has the logical size, not the window's, so another resize that still differs
  // reuses it. A logical 480x320 in a 960x640 window keeps drawing into 480x320 texels, and
  // PresentFrame scales them up.
  if (framebuffer_ == 1) {
    frameTexture_ = new Texture(width_, height_);
    standin::glFunctions().genFramebuffers(1, &framebuffer_);
    D3DInterface::BindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer_);
    standin::glFunctions().framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D,
                                                frameTexture_->glName, 0);
    D3DInterface::BindFramebuffer(GL_FRAMEBUFFER_OES, 1);
  }
  D3DInterface::BindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer_);
  renderer_->SetupProjection();
  return kInitOk;
}

// Needs the context still current, since it deletes GL objects. It leaves framebuffer_ at 1 but
// binds nothing, which is left to the caller.
void DDInterface::DeleteOffscreenFrame() {
  if (framebuffer_ == 1) return;
  delete frameTexture_;
  frameTexture_ = nullptr;
  standin::glFunctions().deleteFramebuffers(1, &framebuffer_);
  framebuffer_ = 1;
}

bool DDInterface::PresentFrame() {
  if (!initialised_) return false;
  inPresent_ = true;
  if (framebuffer_ != 1) {
    D3DInterface::BindFramebuffer(GL_FRAMEBUFFER_OES, 1);
    const Matrix3& s = owner_->GetScreenMatrix();
    // The nine entries in the x, y and w rows and columns; z identity.
    const GLfloat screen[16] = {s.m00, s.m10, 0, s.m20, s.m01, s.m11, 0, s.m21,
                                0,     0,     1, 0,     s.m02, s.m12, 0, s.m22};
    glMatrixMode(GL_MODELVIEW);
    // GL reads the array column by column, so the offsets m02 and m12 land in entries 12 and 13,
    // the translation.
    glLoadMatrixf(screen);
    const int windowWidth = owner_->GetWindowWidth();
    const int windowHeight = owner_->GetWindowHeight();
    D3DInterface::SetViewport(0, 0, windowWidth, windowHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Window pixels with the origin at the top left and y growing downwards, the space the screen
    // matrix maps into.
    glOrthof(0.0f, static_cast<float>(windowWidth), static_cast<float>(windowHeight), 0.0f, -1.0f, 1.0f);
    renderer_->SetClipRect(nullptr);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // Clearing the whole window to black is what colours the bars that the quad leaves uncovered.
    glClear(GL_COLOR_BUFFER_BIT);
    renderer_->SetLinearFilter(true);
    renderer_->SetBlendMode(0);
    // The texture holds the frame's rows bottom-up: a negative height flips it.
    const float w = static_cast<float>(width_);
    const float h = static_cast<float>(height_);
    renderer_->DrawTexturedQuad(frameTexture_, 0.0f, h, 0.0f, h, w, -h, 0xFFFFFFFFu);
    // Replaces the window-sized projection set above before the next frame is drawn.
    renderer_->SetupProjection();
  }
  renderer_->EndFrame();
  eglSwapBuffers(eglDisplay_, eglSurface_);
  // The next frame's drawing must go to the chosen target again, not to the window bound for
  // presenting.
  D3DInterface::BindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer_);
  if (!gFirstFrameCleared) {
    gFirstFrameCleared = true;
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  inPresent_ = false;
  return true;
}

void DDInterface::Cleanup() {
  // Makes a second call harmless, such as the destructor's after an explicit Cleanup.
  if (!initialised_) return;
  initialised_ = false;
  renderer_->EndFrame();
  // The order matters: GL objects go while the context is current, then the context is released,
  // then it and the surface are destroyed, and the display is terminated last.
  DeleteOffscreenFrame();
  eglMakeCurrent(eglDisplay_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(eglDisplay_, eglContext_);
  eglDestroySurface(eglDisplay_, eglSurface_);
  eglTerminate(eglDisplay_);
  eglContext_ = EGL_NO_CONTEXT;
  eglSurface_ = EGL_NO_SURFACE;
}

bool DDInterface::SetCursorImage(Image* image) {
  // Compares pointers only, so an image repainted in place counts as unchanged.
  if (image == cursorImage_) return false;
  cursorImage_ = image;
  return true;
}

}  // namespace Stage
