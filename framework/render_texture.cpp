/*
 * Allocates a texture that can be drawn into and switches GL between it and the window. Create
 * builds texture and framebuffer, Begin saves the viewport and matrices and sets a projection of
 * one unit per pixel, End puts them back, and Destroy releases both objects. Each object holds one
 * set of saved state, so its Begin and End calls must be paired and not nested.
 */
#include "framework/render_texture.h"

#include <GLES/glext.h>

#include "framework/gl_renderer.h"
#include "platform/kd_window.h"
#include "standin/gl_functions.h"

namespace Stage {

// Doubles from 1, so 100 gives 128 and 0 or less gives 1; the cap at 2^30 stops the shift before
// it overflows an int.
int NextPowerOfTwo(int value) {
  int result = 1;
  while (result < value && result < (1 << 30)) result <<= 1;
  return result;
}

CRenderTargetTexture::CRenderTargetTexture(int w, int h) {
  width = NextPowerOfTwo(w);
  height = NextPowerOfTwo(h);
  invWidth = 1.0f / static_cast<float>(width);
  invHeight = 1.0f / static_cast<float>(height);
  glGenTextures(1, &glName);
  glBindTexture(GL_TEXTURE_2D, glName);
  // The null pointer only reserves storage; the contents are undefined until something is drawn.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  filter = 1;
  // The renderer's cached binding no longer matches GL's.
  Texture* bound = D3DInterface::GetBoundTexture();
  glBindTexture(GL_TEXTURE_2D, bound ? bound->glName : 0);
}

CRenderTargetTexture::~CRenderTargetTexture() {
  // Done while the object and its GL name still exist, since GL may give a deleted name to a later
  // texture.
  D3DInterface::ForgetTexture(this);
  if (glName != 0) {
    glDeleteTextures(1, &glName);
    glName = 0;
  }
}

void RenderTexture::Create(int w, int h) {
  framebuffer_ = 0;
  texture_ = new CRenderTargetTexture(w, h);
  width_ = w;
  height_ = h;
  const standin::GlFunctions& gl = standin::glFunctions();
  // Without this entry point framebuffer_ stays 0, which Destroy takes as nothing to delete.
  if (gl.genFramebuffers) gl.genFramebuffers(1, &framebuffer_);
  D3DInterface::BindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer_);
  if (gl.framebufferTexture2D) {
    gl.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, texture_->glName, 0);
  }
  texture_->framebuffer = framebuffer_;
  glBindTexture(GL_TEXTURE_2D, 0);
  Begin();
  End();
}

void RenderTexture::Begin() {
  D3DInterface::BindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer_);
  const KDViewportState& state = windowViewportState();
  for (int i = 0; i < 4; ++i) savedViewport_[i] = state.viewport[i];
  glGetFloatv(GL_PROJECTION_MATRIX, savedProjection_);
  glGetFloatv(GL_MODELVIEW_MATRIX, savedModelview_);
  // Uses the requested size, not the padded one: a 100 by 50 target has a 128 by 64 texture but a
  // 100 by 50 viewport.
  D3DInterface::SetViewport(0, 0, width_, height_);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrthof(0, static_cast<GLfloat>(width_), 0, static_cast<GLfloat>(height_), -1024, 1024);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void RenderTexture::End() {
  D3DInterface::BindFramebuffer(GL_FRAMEBUFFER_OES, 1);
  D3DInterface::SetViewport(savedViewport_[0], savedViewport_[1], savedViewport_[2], savedViewport_[3]);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(savedProjection_);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(savedModelview_);
}

void RenderTexture::Destroy() {
  const standin::GlFunctions& gl = standin::glFunctions();
  if (framebuffer_ != 0 && gl.deleteFramebuffers) gl.deleteFramebuffers(1, &framebuffer_);
  framebuffer_ = 0;
  delete texture_;
  texture_ = nullptr;
}

}  // namespace Stage
