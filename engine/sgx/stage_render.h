// The scene graph's render interface over the framework's drawing context:
// float positions become the integers the context takes, and three composite
// operations are added (an image centred on a point, an image rotated and
// scaled, a textured triangle fan). Lives for one draw: made, given the
// context, Begin, used, End.
#pragma once

#include "engine/sgx/render.h"

namespace Stage {
class Graphics;
}

namespace Orix {

class StageRender : public Render {
 public:
  // Points PolyFill takes, and triangles of the DrawGeometry fan; what does
  // not fit is dropped.
  static constexpr int kMaxPolygonPoints = 512;
  static constexpr int kMaxFanTriangles = 128;

  explicit StageRender(Stage::Graphics* graphics = nullptr) : g(graphics) {}

  using Render::FillRect;

  void SetLinearBlend(bool on) override;
  void SetColorizeImages(bool on) override;
  bool GetColorizeImages() override;
  void SetColor(const Color& color) override;
  Color GetColor() override;
  void SetDrawMode(int mode) override;
  void SetFont(Stage::Font* font) override;
  Stage::TRect<int> SetClipRect(const Stage::TRect<int>& rect) override;
  void ClearClipRect() override;
  Stage::TRect<int> GetClipRect() override;
  void Begin() override {}
  void End() override { g = nullptr; }
  void PushState() override;
  void PopState() override;
  void SetTranslation(const Vector2& translation) override;
  void Translate(const Vector2& offset) override;
  Vector2 GetTranslation() override;
  void DrawLine(const Vector2& a, const Vector2& b) override;
  void DrawRect(const Stage::TRect<int>& rect) override;
  void FillRect(float x, float y, float w, float h) override;
  void PolyFill(const Vector2* points, int count) override;
  void DrawString(const std::string& text, const Vector2& pos) override;
  void DrawImage(Stage::Image* image, const Vector2& centre, const Stage::TRect<int>& src) override;
  void DrawImageTransform(Stage::Image* image, const Vector2& pos, float angle, const Vector2& scale,
                          const Stage::TRect<int>& src) override;
  void DrawImageStretched(Stage::Image* image, const Stage::TRect<int>& dest) override;
  void DrawGeometry(Stage::Image* image, const GeometrySource& geometry) override;

  // Negative x or y become 0; a negative width or height reaches to the
  // image's edge.
  static Stage::TRect<int> NormalizeSource(const Stage::Image* image, const Stage::TRect<int>& src);

  Stage::Graphics* g;  // not owned; every operation does nothing without one
};

}  // namespace Orix
