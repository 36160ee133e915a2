/*
 * Keeps a picture in memory and draws it as one textured rectangle over the presented frame.
 * Setting or replacing the pixels only stores them and marks the texture stale; the texture is
 * made and filled in drawOverlay, so the picture can change while no GL context is current. Each
 * draw then turns the view's frame into whole framebuffer pixels and blends only when the picture
 * is translucent or faded.
 */
#include "standin/pixel_view.h"

#include <GLES/gl.h>
#include <SDL.h>

#include <cmath>

#include "standin/gl_functions.h"

namespace standin {

PixelView::PixelView(Rect frame) : View(frame) {}

PixelView::~PixelView() {
  // The texture belongs to the game's context; without it current it goes with the context.
  if (texture_ && SDL_GL_GetCurrentContext()) glDeleteTextures(1, &texture_);
}

void PixelView::setPixels(std::vector<std::uint8_t> pixels, int width, int height) {
  // A 2 x 3 picture must bring 24 bytes; one that doesn't match leaves the old picture in place,
  // since the upload reads by width and height alone.
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
    return;
  pixels_ = std::move(pixels);
  pixelWidth_ = width;
  pixelHeight_ = height;
  textureStale_ = true;
}

// Old bytes may remain in the buffer, so the caller fills all of it before the next draw. The
// pointer holds until the pixels are next replaced.
std::uint8_t* PixelView::replacePixels(int width, int height) {
  pixelWidth_ = width;
  pixelHeight_ = height;
  pixels_.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  textureStale_ = true;
  return pixels_.data();
}

void PixelView::drawOverlay(const OverlayPlacement& placement, float pixelsPerPoint, int framebufferHeight) {
  if (pixels_.empty()) return;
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
  const Point topLeft = placement.map(origin);
  const Point bottomRight = placement.map(Point{origin.x + bounds.width, origin.y + bounds.height});
  // The edges are rounded, not the size, so neighbours meet without a gap: at 1.5 pixels a point,
  // a view from 1 to 4 covers pixels 2 to 6, and one starting at 4 begins at 6.
  const auto x = static_cast<GLint>(std::lround(topLeft.x * pixelsPerPoint));
  const auto top = static_cast<GLint>(std::lround(topLeft.y * pixelsPerPoint));
  const auto width = static_cast<GLint>(std::lround(bottomRight.x * pixelsPerPoint)) - x;
  const auto height = static_cast<GLint>(std::lround(bottomRight.y * pixelsPerPoint)) - top;
  if (width <= 0 || height <= 0) return;
  const float alpha = placement.alpha < 1.0f ? placement.alpha : 1.0f;
  const bool blends = translucent_ || alpha < 1.0f;
  GLint source = GL_ONE, destination = GL_ZERO;
  if (blends) {
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }
  // The pixels are premultiplied: fading scales every channel alike.
  glColor4f(alpha, alpha, alpha, alpha);
  // GL wants the bottom edge: with 960 rows, a top of 100 and a height of 50, y is 810.
  glFunctions().drawTexi(x, framebufferHeight - top - height, 0, width, height);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  if (blends) {
    glBlendFunc(static_cast<GLenum>(source), static_cast<GLenum>(destination));
    glDisable(GL_BLEND);
  }
}

}  // namespace standin
