// The GL view: an OpenGL ES 1.1 context on the native window with its own
// framebuffer object, which is what the game draws into as "the screen".
// Presenting composes that framebuffer onto the window, draws the overlays
// (web views) over it and swaps.
#pragma once

#include <GLES/gl.h>

#include "standin/frame_pacer.h"
#include "standin/window_native.h"

namespace standin {

struct GlViewFormat {
  int redBits, greenBits, blueBits, alphaBits;
  int depthBits;  // 24 -> 24-bit depth, other non-zero -> 16-bit, 0 -> none
  float scale;    // pixels per point
};

class GlView {
 public:
  // Null when no context or no complete framebuffer could be made; the
  // context is current afterwards on success.
  static GlView* Create(NativeWindow* window, int widthPoints, int heightPoints, const GlViewFormat& format);
  ~GlView();

  bool MakeCurrent();
  static void ClearCurrent(NativeWindow* window);
  // Composes the view's framebuffer onto the window and swaps. GL state the
  // game relies on is left as it was.
  void Present();
  // Asks the display for this many refreshes per present (0: as fast as it
  // goes); without vertical sync the view sleeps to the refresh rate itself.
  void SetSwapInterval(int interval);

  int backingWidth() const { return backingWidth_; }
  int backingHeight() const { return backingHeight_; }
  GLuint framebuffer() const { return viewFramebuffer_; }

 private:
  GlView() = default;
  bool CreateFramebuffer(bool rgba8, int depthBits);
  void DestroyFramebuffer();

  NativeWindow* window_ = nullptr;
  void* context_ = nullptr;  // SDL_GLContext
  int backingWidth_ = 0;
  int backingHeight_ = 0;
  float scale_ = 1.0f;
  GLuint viewFramebuffer_ = 0;
  GLuint viewColorTexture_ = 0;  // the colour storage, textured onto the window on present
  GLuint depthRenderbuffer_ = 0;
  FramePacer pacer_;
};

}  // namespace standin
