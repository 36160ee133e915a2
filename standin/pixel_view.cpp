#include "standin/pixel_view.h"

#include <GLES/gl.h>
#include <SDL.h>

#include "standin/gl_functions.h"

namespace standin {

PixelView::PixelView(Rect frame) : View(frame) {
  addOverlay(this);
}

PixelView::~PixelView() {
  removeOverlay(this);
  // The texture belongs to the game's context; without it current it goes with the context.
  if (texture_ && SDL_GL_GetCurrentContext()) glDeleteTextures(1, &texture_);
}

void PixelView::setPixels(std::vector<std::uint8_t> pixels, int width, int height) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
    return;
  pixels_ = std::move(pixels);
  pixelWidth_ = width;
  pixelHeight_ = height;
  textureStale_ = true;
}

std::uint8_t* PixelView::replacePixels(int width, int height) {
  pixelWidth_ = width;
  pixelHeight_ = height;
  pixels_.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  textureStale_ = true;
  return pixels_.data();
}

bool PixelView::shown() const {
  if (!window() || pixels_.empty()) return false;
  for (const View* view = this; view; view = view->superview()) {
    if (view->hidden()) return false;
  }
  return true;
}

void PixelView::drawOverlay(float scale, int framebufferHeight) {
  if (!shown()) return;
  if (!texture_) {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glSetEdgeClampedFilter(GL_LINEAR);
    textureStale_ = true;
  }
  glBindTexture(GL_TEXTURE_2D, texture_);
  if (textureStale_) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pixelWidth_, pixelHeight_, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels_.data());
    textureStale_ = false;
  }
  // The picture's top row is the texture's first: a negative crop height draws it upright.
  const GLint crop[4] = {0, pixelHeight_, pixelWidth_, -pixelHeight_};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_CROP_RECT_OES, crop);
  const Point origin = originInWindow();
  const Rect bounds = frame();
  const auto x = static_cast<GLint>(origin.x * scale);
  const auto width = static_cast<GLint>(bounds.width * scale);
  const auto height = static_cast<GLint>(bounds.height * scale);
  const auto y = framebufferHeight - static_cast<GLint>(origin.y * scale) - height;
  GLint source = GL_ONE, destination = GL_ZERO;
  if (translucent_) {
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }
  glFunctions().drawTexi(x, y, 0, width, height);
  if (translucent_) {
    glBlendFunc(static_cast<GLenum>(source), static_cast<GLenum>(destination));
    glDisable(GL_BLEND);
  }
}

}  // namespace standin
