#include "standin/gl_view.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "standin/environment_settings.h"
#include "standin/frame_shot.h"
#include "standin/gl_functions.h"
#include "standin/overlays.h"
#include "standin/presented_frames.h"

namespace standin {

namespace {

// Keeps every library loaded so far (the GL driver's among them) resident to
// the end of the process. The driver keeps some lasting blocks only in its
// own globals; unloaded at exit, as the window system unloads it, it leaves
// them reachable from nothing, and a sanitized build's leak checker reports
// them as leaks of unknown code at every exit, hiding real reports.
void KeepLoadedLibrariesResident() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
          static_cast<std::vector<std::string>*>(out)->emplace_back(info->dlpi_name);
        return 0;
      },
      &names);
  // Outside the walk, which holds the loader's lock.
  for (const std::string& name : names) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

GlView* GlView::Create(NativeWindow* window, int widthPoints, int heightPoints, const GlViewFormat& format) {
  if (!window) return nullptr;
  const bool rgba8 = format.redBits == 8 && format.greenBits == 8 && format.blueBits == 8;
  const int pixelWidth = static_cast<int>(widthPoints * format.scale);
  const int pixelHeight = static_cast<int>(heightPoints * format.scale);
  // The window has the screen's pixels (the platform sized it); it grows
  // only to hold a view of more.
  if (window->pixelWidth < pixelWidth || window->pixelHeight < pixelHeight)
    windowSetPixelSize(window, pixelWidth, pixelHeight);

  GlView* view = new GlView;
  view->window_ = window;
  view->backingWidth_ = pixelWidth;
  view->backingHeight_ = pixelHeight;
  view->screenPixelsPerPoint_ = widthPoints > 0
                                    ? static_cast<float>(window->pixelWidth) / static_cast<float>(widthPoints)
                                    : format.scale;
  view->context_ = SDL_GL_CreateContext(window->sdl);
  window->glContextMade = true;
  if (!view->context_ || !view->MakeCurrent() || !glLoadFunctions()) {
    std::fprintf(stderr, "[glview] no GL ES 1.1 context: %s\n", SDL_GetError());
    delete view;
    return nullptr;
  }
  KeepLoadedLibrariesResident();
  if (view->WindowFramebufferServes(format)) {
    view->AliasWindowFramebuffer();
  } else if (!view->CreateFramebuffer(rgba8, format.depthBits)) {
    delete view;
    return nullptr;
  }
  return view;
}

GlView::~GlView() {
  if (context_) {
    MakeCurrent();
    DestroyFramebuffer();
    if (SDL_GL_GetCurrentContext() == context_) SDL_GL_MakeCurrent(window_->sdl, nullptr);
    SDL_GL_DeleteContext(context_);
  }
}

bool GlView::MakeCurrent() {
  return SDL_GL_MakeCurrent(window_->sdl, context_) == 0;
}

void GlView::ClearCurrent(NativeWindow* window) {
  if (window) SDL_GL_MakeCurrent(window->sdl, nullptr);
}

// Called with the context just made current on the window, whose viewport is
// then the size of the window's framebuffer as GL sees it (a window resized
// before may not have followed yet).
bool GlView::WindowFramebufferServes(const GlViewFormat& format) const {
  if (!windowKeepsPixelsAfterSwap(window_)) return false;
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  if (viewport[2] != backingWidth_ || viewport[3] != backingHeight_) return false;
  GLint red = 0, green = 0, blue = 0, depth = 0;
  glGetIntegerv(GL_RED_BITS, &red);
  glGetIntegerv(GL_GREEN_BITS, &green);
  glGetIntegerv(GL_BLUE_BITS, &blue);
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  const int depthWanted = format.depthBits == 0 ? 0 : (format.depthBits == 24 ? 24 : 16);
  return red >= format.redBits && green >= format.greenBits && blue >= format.blueBits && depth >= depthWanted;
}

// The name stays reserved, so that no other framebuffer object is given it.
void GlView::AliasWindowFramebuffer() {
  const GlFunctions& gl = glFunctions();
  gl.genFramebuffers(1, &viewFramebuffer_);
  glAliasWindowFramebuffer(viewFramebuffer_);
  drawsIntoWindow_ = true;
  gl.bindFramebuffer(GL_FRAMEBUFFER_OES, viewFramebuffer_);
}

bool GlView::CreateFramebuffer(bool rgba8, int depthBits) {
  const GlFunctions& gl = glFunctions();
  gl.genFramebuffers(1, &viewFramebuffer_);
  gl.bindFramebuffer(GL_FRAMEBUFFER_OES, viewFramebuffer_);
  // The colour storage is a texture rather than a renderbuffer, so that
  // presenting can draw it onto the window (GL ES 1.1 has no blit).
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glGenTextures(1, &viewColorTexture_);
  glBindTexture(GL_TEXTURE_2D, viewColorTexture_);
  glSetEdgeClampedFilter(GL_NEAREST);
  const GLint crop[4] = {0, 0, backingWidth_, backingHeight_};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_CROP_RECT_OES, crop);
  if (rgba8) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, backingWidth_, backingHeight_, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, backingWidth_, backingHeight_, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                 nullptr);
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  gl.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, viewColorTexture_, 0);
  if (depthBits != 0) {
    gl.genRenderbuffers(1, &depthRenderbuffer_);
    gl.bindRenderbuffer(GL_RENDERBUFFER_OES, depthRenderbuffer_);
    gl.renderbufferStorage(GL_RENDERBUFFER_OES,
                           depthBits == 24 ? GL_DEPTH_COMPONENT24_OES : GL_DEPTH_COMPONENT16_OES,
                           backingWidth_, backingHeight_);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES,
                               depthRenderbuffer_);
  }
  const GLenum status = gl.checkFramebufferStatus(GL_FRAMEBUFFER_OES);
  if (status != GL_FRAMEBUFFER_COMPLETE_OES) {
    std::fprintf(stderr, "[glview] framebuffer incomplete: 0x%x\n", status);
    return false;
  }
  return true;
}

void GlView::DestroyFramebuffer() {
  const GlFunctions& gl = glFunctions();
  if (drawsIntoWindow_) {
    glAliasWindowFramebuffer(0);
    drawsIntoWindow_ = false;
  }
  if (viewFramebuffer_) gl.deleteFramebuffers(1, &viewFramebuffer_);
  if (viewColorTexture_) glDeleteTextures(1, &viewColorTexture_);
  if (depthRenderbuffer_) gl.deleteRenderbuffers(1, &depthRenderbuffer_);
  if (heldFrameTexture_) glDeleteTextures(1, &heldFrameTexture_);
  viewFramebuffer_ = viewColorTexture_ = depthRenderbuffer_ = heldFrameTexture_ = 0;
  heldFrameValid_ = false;
}

void GlView::SetSwapInterval(int interval) {
  // A display of another rate where the frames are paced here: the tests
  // draw half the frames, since drawing is most of a run's processor time.
  const std::optional<unsigned long long> refreshHz = settingWholeNumber("AL_STANDIN_REFRESH_HZ");
  const int rate = refreshHz && *refreshHz > 0 ? static_cast<int>(*refreshHz) : windowRefreshRate(window_);
  pacer_.Configure(interval, rate, windowSetSwapInterval(window_, interval));
}

void GlView::Present() {
  PresentFrame(false);
}

bool GlView::PresentAgain() {
  const int64_t now = pacerClock().NowNanoseconds();
  const int64_t period = 1000000000 / (pacer_.refreshHz() > 0 ? pacer_.refreshHz() : FramePacer::kDefaultRefreshHz);
  if (lastPresentNanoseconds_ >= 0 && now - lastPresentNanoseconds_ < period) return false;
  PresentFrame(true);
  return true;
}

// Copies the window's framebuffer (bound) into the held frame.
void GlView::HoldWindowFrame() {
  if (!heldFrameTexture_) {
    glGenTextures(1, &heldFrameTexture_);
    glBindTexture(GL_TEXTURE_2D, heldFrameTexture_);
    glSetEdgeClampedFilter(GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, backingWidth_, backingHeight_, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    const GLint crop[4] = {0, 0, backingWidth_, backingHeight_};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_CROP_RECT_OES, crop);
  }
  glBindTexture(GL_TEXTURE_2D, heldFrameTexture_);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, backingWidth_, backingHeight_);
  heldFrameValid_ = true;
}

void GlView::PresentFrame(bool again) {
  const GlFunctions& gl = glFunctions();
  GLint framebuffer = 0, texture = 0, environment = GL_MODULATE;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebuffer);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &environment);
  const GLboolean blend = glIsEnabled(GL_BLEND);
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  const GLboolean texturing = glIsEnabled(GL_TEXTURE_2D);

  // The draw-texture call works in window pixels and ignores the matrices,
  // the viewport and the vertex arrays, so only these few states change.
  gl.bindFramebuffer(GL_FRAMEBUFFER_OES, 0);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  // The window has the view's points: its picture fills the window, stretched
  // where the window has more pixels (nearest texels: a picture of scale 1
  // on a screen of scale 2 shows each of its pixels as four, as the phone
  // shows it).
  const int windowWidth = window_->pixelWidth, windowHeight = window_->pixelHeight;
  if (!drawsIntoWindow_) {
    glBindTexture(GL_TEXTURE_2D, viewColorTexture_);
    gl.drawTexi(0, 0, 0, windowWidth, windowHeight);
  } else if (again) {
    // The window holds the last frame with the views of then over it.
    if (!heldFrameValid_) HoldWindowFrame();
    glBindTexture(GL_TEXTURE_2D, heldFrameTexture_);
    gl.drawTexi(0, 0, 0, backingWidth_, backingHeight_);
  } else {
    heldFrameValid_ = false;
    if (anyOverlayShown()) HoldWindowFrame();
  }
  drawOverlays(screenPixelsPerPoint_, windowHeight);
  // The picture a player sees: the frame with the web pages over it.
  takePendingFrameShot(windowWidth, windowHeight);
  // Swapping a single-buffered surface does nothing, not even drawing what
  // was asked for: the driver would keep collecting frames until its store fills.
  if (drawsIntoWindow_) glFlush();
  SDL_GL_SwapWindow(window_->sdl);
  countPresentedFrame();
  pacer_.AfterPresent();
  lastPresentNanoseconds_ = pacerClock().NowNanoseconds();

  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, environment);
  if (!texturing) glDisable(GL_TEXTURE_2D);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  if (blend) glEnable(GL_BLEND);
  gl.bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(framebuffer));
}

}  // namespace standin
