// Drawing into a texture: a power-of-two RGBA texture bound to an OES
// framebuffer, and the small render-target object the engine draws through.
#pragma once

#include <GLES/gl.h>

#include "framework/texture.h"

namespace Stage {

class CRenderTargetTexture : public Texture {
 public:
  // Each side rounded up to the next power of two (at least 1); linear, clamped.
  CRenderTargetTexture(int width, int height);
  ~CRenderTargetTexture() override;

  GLuint framebuffer = 0;  // recorded by RenderTexture::Create
};

// The smallest power of two >= value (at least 1).
int NextPowerOfTwo(int value);

class RenderTexture {
 public:
  // Creates texture and framebuffer, then begins and ends once.
  void Create(int width, int height);
  // Redirects drawing into the texture (y up, so rows come out in the order
  // the normal draw path expects).
  void Begin();
  // Restores drawing to the window.
  void End();
  void Destroy();

  CRenderTargetTexture* GetTexture() const { return texture_; }
  GLuint GetFramebuffer() const { return framebuffer_; }

 private:
  CRenderTargetTexture* texture_ = nullptr;
  int savedViewport_[4] = {};
  GLfloat savedProjection_[16] = {};
  GLfloat savedModelview_[16] = {};
  int width_ = 0;
  int height_ = 0;
  GLuint framebuffer_ = 0;
};

}  // namespace Stage
