// The OpenGL ES 1.1 fixed-function renderer: the GL state every 2-D draw
// shares (projection, blending, scissor clip, bound texture, filter) and the
// drawing primitives. Frames are drawn in logical coordinates, origin
// top-left, y down.
#pragma once

#include <GLES/gl.h>

#include <cstdint>
#include <vector>

#include "framework/color.h"
#include "framework/matrix3.h"
#include "framework/stage_rect.h"

namespace Stage {

class Texture;
struct Image;
class NativeDisplay;

// What every draw hands GL: 24 bytes, read through client-side arrays.
struct GlVertex {
  float u, v;
  uint32_t color;  // red, green, blue, alpha bytes in memory order
  float x, y, z;
};
static_assert(sizeof(GlVertex) == 24, "the vertex layout is shared with GL");

// One input vertex of a textured triangle list: u and v run 0 to 1 across the
// whole untrimmed image; a colour of 0 means the call's colour.
struct TriangleVertex {
  float x, y, u, v;
  uint32_t color;
};

class D3DInterface {
 public:
  D3DInterface();
  ~D3DInterface();

  bool Init(NativeDisplay* display);
  bool InitGLState();
  void SetupProjection();
  bool BeginDraw();
  void EndFrame();

  void SetClipRect(const TRect<int>* rect);
  void SetBlendMode(int drawMode);
  void SetLinearFilter(bool linear);
  void BindTexture(Texture* texture);

  // A negative width or height mirrors. Neither begins the draw nor sets blending.
  void DrawTexturedQuad(Texture* texture, float x, float y, float u, float v, float w, float h,
                        uint32_t color);
  void DrawTexturedTriangles(const TriangleVertex* triangles, int count, const Color& color, int drawMode,
                             Image* image, float tx, float ty, bool linear);
  void FillRect(const TRect<int>& rect, const Color& color, int drawMode);
  void FillPolygon(const TPoint<int>* points, int count, const TRect<int>* clip, const Color& color,
                   int drawMode, int tx, int ty);
  void DrawLine(float x1, float y1, float x2, float y2, const Color& color, int drawMode);

  void Blt(Image* image, float x, float y, const TRect<int>& src, const Color& color, int drawMode,
           bool linear);
  void BltViaMatrix(Image* image, float x, float y, const TRect<int>& src, const TRect<int>* clip,
                    const Color& color, int drawMode);
  void BltMatrix(Image* image, const TRect<int>* clip, const Color& color, int drawMode,
                 const TRect<int>& src, const Matrix3& matrix, bool linear, float x, float y, bool centre);
  void BltRotatedAround(Image* image, float x, float y, const TRect<int>* clip, const Color& color,
                        int drawMode, float angle, float centreX, float centreY, const TRect<int>& src);
  void BltStretched(Image* image, const TRect<int>& dest, const TRect<int>& src, const TRect<int>* clip,
                    const Color& color, int drawMode, bool fastStretch, bool mirror);

  // While a matrix is pushed, the top one applies to every draw.
  void PushTransform(const Matrix3& matrix) { transforms_.push_back(matrix); }
  // Pushes the top matrix multiplied by this one (applied first), or this one alone.
  void PushMultipliedTransform(const Matrix3& matrix) {
    Matrix3 combined = matrix;
    if (const Matrix3* top = TopTransform()) combined.Multiply(*top, matrix);
    transforms_.push_back(combined);
  }
  void PopTransform() {
    if (!transforms_.empty()) transforms_.pop_back();
  }

  // Binds a framebuffer and keeps the platform's viewport scaling in step:
  // switching between the window's framebuffer (1) and any other re-applies
  // the remembered viewport and scissor.
  static void BindFramebuffer(GLenum target, GLuint name);
  // The remembered viewport, issued for the bound framebuffer.
  static void SetViewport(int x, int y, int width, int height);

  // The bound texture and the filter that textures bound next must match.
  static Texture* GetBoundTexture();
  static bool GetLinearFilter();
  // Cached bind; also used by textures while they upload.
  static void BindTextureGL(Texture* texture);
  // A texture that goes away stops being the bound one.
  static void ForgetTexture(Texture* texture);

  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  bool IsScissorEnabled() const { return scissorEnabled_; }
  int GetDrawMode() const { return drawMode_; }

 private:
  const Matrix3* TopTransform() const { return transforms_.empty() ? nullptr : &transforms_.back(); }
  void DrawVertices(GLenum mode, const GlVertex* vertices, int count);

  void* window_ = nullptr;
  int width_ = 480;
  int height_ = 320;
  bool scissorEnabled_ = false;
  int drawMode_ = 0;
  uint8_t frameBegun_ = 0;
  std::vector<Matrix3> transforms_;
};

// The one renderer, set by its constructor and cleared by its destructor.
extern D3DInterface* gD3DInterface;

}  // namespace Stage
