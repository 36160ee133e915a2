// The display: opens EGL on the application's window, owns the renderer,
// draws each frame straight into the window or, while the window's size
// differs from the logical size, into an off-screen frame texture that is
// presented as one letterboxed quad before the buffer swap.
#pragma once

#include <GLES/gl.h>

#include <cstdint>

#include "framework/matrix3.h"
#include "platform/kd_egl.h"

namespace Stage {

class D3DInterface;
class Texture;
struct Image;

// What the display reads of the application that owns it.
class DisplayOwner {
 public:
  virtual ~DisplayOwner() = default;
  virtual int GetLogicalWidth() const = 0;
  virtual int GetLogicalHeight() const = 0;
  // The window's size in pixels.
  virtual int GetWindowWidth() const = 0;
  virtual int GetWindowHeight() const = 0;
  // Logical to window coordinates (scale and centring offset).
  virtual const Matrix3& GetScreenMatrix() const = 0;
};

class NativeDisplay {
 public:
  virtual ~NativeDisplay() = default;
  void* GetNativeWindow() const { return window_; }
  int GetLogicalWidth() const { return width_; }
  int GetLogicalHeight() const { return height_; }

 protected:
  void* window_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

class DDInterface : public NativeDisplay {
 public:
  enum : int { kInitOk = 0, kInitEglFailed = 2 };

  explicit DDInterface(DisplayOwner* owner);
  ~DDInterface() override;

  // 0 on success, 2 when EGL fails. Called again after a window resize: only
  // the choice between direct and off-screen drawing is made again.
  int Init(KDWindow* window, bool windowed);
  // False when the display never started; otherwise presents and swaps.
  bool PresentFrame();
  void Cleanup();

  D3DInterface* GetRenderer() const { return renderer_; }
  bool IsInitialised() const { return initialised_; }
  bool IsInPresent() const { return inPresent_; }
  // 1 while frames go straight into the window's framebuffer.
  GLuint GetFramebuffer() const { return framebuffer_; }
  Texture* GetFrameTexture() const { return frameTexture_; }
  // The platform clock when the display started.
  uint64_t GetInitTime() const { return initTime_; }

  // The application's custom cursor image (nothing draws it); true when it changed.
  bool SetCursorImage(Image* image);
  bool HasHardwareCursor() const { return false; }

  DDInterface(const DDInterface&) = delete;
  DDInterface& operator=(const DDInterface&) = delete;

 private:
  void DeleteOffscreenFrame();
  bool StartEgl(KDWindow* window);

  DisplayOwner* owner_;
  D3DInterface* renderer_;
  bool inPresent_ = false;
  bool initialised_ = false;
  EGLDisplay eglDisplay_ = EGL_NO_DISPLAY;
  EGLSurface eglSurface_ = EGL_NO_SURFACE;
  EGLContext eglContext_ = EGL_NO_CONTEXT;
  EGLConfig eglConfig_ = nullptr;
  GLuint framebuffer_ = 1;
  Texture* frameTexture_ = nullptr;
  Image* cursorImage_ = nullptr;
  uint64_t initTime_ = 0;
};

}  // namespace Stage
