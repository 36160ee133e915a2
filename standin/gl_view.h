// The GL view: an OpenGL ES 1.1 context on the native window and the
// framebuffer the game draws into as "the screen". Where the window's own
// framebuffer has the view's size and format and keeps its pixels after a
// swap, the game draws straight into it; otherwise the view has a framebuffer
// object of its own that presenting composes onto the whole window (stretched
// where the window has more pixels than the view). Presenting then draws the
// overlays (web views) over the frame and swaps.
#pragma once

#include <GLES/gl.h>

#include <cstdint>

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
  // Composes the view's framebuffer onto the window (when it has one of its
  // own), draws the host's views over it and swaps. GL state the game relies
  // on is left as it was.
  void Present();
  // Presents the game's last frame again with the host's views over it as
  // they are now, for the times the game draws nothing (a modal wait); at
  // most once per refresh of the display. False when it was too soon.
  bool PresentAgain();
  // Asks the display for this many refreshes per present (0: as fast as it
  // goes); without vertical sync the view sleeps to the refresh rate itself.
  void SetSwapInterval(int interval);

  int backingWidth() const { return backingWidth_; }
  int backingHeight() const { return backingHeight_; }
  // The name the game binds as the screen.
  GLuint framebuffer() const { return viewFramebuffer_; }
  // True when that name stands for the window's own framebuffer.
  bool drawsIntoWindow() const { return drawsIntoWindow_; }

 private:
  GlView() = default;
  bool WindowFramebufferServes(const GlViewFormat& format) const;
  void AliasWindowFramebuffer();
  bool CreateFramebuffer(bool rgba8, int depthBits);
  void DestroyFramebuffer();
  void PresentFrame(bool again);
  void HoldWindowFrame();

  NativeWindow* window_ = nullptr;
  void* context_ = nullptr;  // SDL_GLContext
  int backingWidth_ = 0;
  int backingHeight_ = 0;
  // The window's pixels per point of the view, at which the host's views are drawn over it.
  float screenPixelsPerPoint_ = 1.0f;
  GLuint viewFramebuffer_ = 0;
  bool drawsIntoWindow_ = false;
  GLuint viewColorTexture_ = 0;  // the colour storage, textured onto the window on present
  GLuint depthRenderbuffer_ = 0;
  // Drawing straight into the window, the host's views land on the game's
  // frame: a copy of the frame taken before them is what is presented again.
  GLuint heldFrameTexture_ = 0;
  bool heldFrameValid_ = false;
  int64_t lastPresentNanoseconds_ = -1;
  FramePacer pacer_;
};

}  // namespace standin
