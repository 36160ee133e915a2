// The drawing interface of the scene graph: every leaf draws through it, so
// the graph never reaches the framework directly. StageRender implements it
// over the framework's drawing context.
#pragma once

#include <cstdint>
#include <string>

#include "engine/vector.h"
#include "framework/color.h"
#include "framework/stage_rect.h"

namespace Stage {
class Font;
struct Image;
}  // namespace Stage

namespace Orix {

// Vertex streams a geometry may carry, by bit.
enum VertexStream : uint32_t {
  kStreamPosition = 1,  // three floats
  kStreamTexCoord = 2,  // two floats
  kStreamColor = 4,     // one packed 32-bit word
  kStreamNormal = 8,    // three floats
};

// The caller's vertex data for DrawGeometry.
class GeometrySource {
 public:
  virtual uint32_t GetStreamMask() const = 0;
  virtual int GetVertexCount() const = 0;
  // The first element of the stream and the byte distance between elements;
  // null for a stream that is not there.
  virtual const void* GetStream(uint32_t stream, int* stride) const = 0;

 protected:
  ~GeometrySource() = default;
};

// One vertex of a geometry with the missing streams at their defaults.
struct StreamVertex {
  Vector3 position{0.0f, 0.0f, 0.0f};
  Vector2 texCoord{0.0f, 0.0f};
  uint32_t color = 0;
  Vector3 normal{0.0f, 0.0f, 1.0f};
};

// Walks the vertices of a geometry source.
class VertexStreamIterator {
 public:
  explicit VertexStreamIterator(const GeometrySource& source);

  bool AtEnd() const { return remaining_ <= 0; }
  int Remaining() const { return remaining_; }
  const StreamVertex& Current() const { return current_; }
  void Advance();

 private:
  struct Stream {
    const uint8_t* data = nullptr;
    int stride = 0;
  };
  void Load();

  Stream position_, texCoord_, color_, normal_;
  int remaining_ = 0;
  StreamVertex current_;
};

class Render {
 public:
  virtual ~Render() = default;

  virtual void SetLinearBlend(bool on) = 0;
  virtual void SetColorizeImages(bool on) = 0;
  virtual bool GetColorizeImages() = 0;
  virtual void SetColor(const Color& color) = 0;
  virtual Color GetColor() = 0;
  // 0 normal blending, 1 additive; other values change nothing.
  virtual void SetDrawMode(int mode) = 0;
  virtual void SetFont(Stage::Font* font) = 0;
  // Answers the clip rectangle that was in force.
  virtual Stage::TRect<int> SetClipRect(const Stage::TRect<int>& rect) = 0;
  virtual void ClearClipRect() = 0;
  virtual Stage::TRect<int> GetClipRect() = 0;
  virtual void Begin() = 0;
  virtual void End() = 0;
  virtual void PushState() = 0;
  virtual void PopState() = 0;
  virtual void SetTranslation(const Vector2& translation) = 0;
  virtual void Translate(const Vector2& offset) = 0;
  virtual Vector2 GetTranslation() = 0;
  virtual void DrawLine(const Vector2& a, const Vector2& b) = 0;
  virtual void DrawRect(const Stage::TRect<int>& rect) = 0;
  virtual void FillRect(float x, float y, float w, float h) = 0;
  virtual void PolyFill(const Vector2* points, int count) = 0;
  virtual void DrawString(const std::string& text, const Vector2& pos) = 0;
  // The source part of the image centred on the point.
  virtual void DrawImage(Stage::Image* image, const Vector2& centre, const Stage::TRect<int>& src) = 0;
  virtual void DrawImageTransform(Stage::Image* image, const Vector2& pos, float angle, const Vector2& scale,
                                  const Stage::TRect<int>& src) = 0;
  // The whole image stretched over the rectangle, unfiltered (fast
  // stretching): its texels stay sharp however far it is stretched.
  virtual void DrawImageStretched(Stage::Image* image, const Stage::TRect<int>& dest) = 0;
  // A triangle fan over the geometry's vertices, textured with the image.
  virtual void DrawGeometry(Stage::Image* image, const GeometrySource& geometry) = 0;

  void FillRect(const Stage::TRect<int>& rect) {
    FillRect(static_cast<float>(rect.x), static_cast<float>(rect.y), static_cast<float>(rect.width),
             static_cast<float>(rect.height));
  }
};

// The position to hand DrawImageTransform, with the same source, angle and
// scale, so that the cel's top-left corner sits at minus the cel's integer
// half, turned and scaled about at, and is blitted half a pixel back like
// every image: where a leaf's transformed draw puts it, and where an
// untransformed DrawImage would. DrawImageTransform itself puts the corner
// at floor(-size / 2) and half a pixel on.
Vector2 TransformedImagePosition(const Vector2& at, const Stage::TRect<int>& src, float angle,
                                 const Vector2& scale);

}  // namespace Orix
