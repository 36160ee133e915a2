/*
 * Passes the scene graph's drawing calls on to the framework's graphics context, converting
 * coordinates and sizes where the context wants integers. Each drawing or state call checks the
 * context pointer first, so after End, which clears it, these calls do nothing and the getters
 * return false or default values. The image calls bracket their blend and stretch settings with a
 * state push and pop, and get their source rectangle from NormalizeSource. Polygons and fans are
 * built in fixed stack buffers; what does not fit is reported and dropped.
 */
#include "engine/sgx/stage_render.h"

#include <array>
#include <cmath>

#include "engine/sgx/sgx_debug.h"
#include "framework/float_to_int.h"
#include "framework/font.h"
#include "framework/gl_renderer.h"
#include "framework/graphics.h"
#include "framework/image.h"
#include "framework/transform.h"

namespace Orix {

namespace {

}  // namespace

void StageRender::SetLinearBlend(bool on) {
  if (g) g->SetLinearBlend(on);
}

void StageRender::SetColorizeImages(bool on) {
  if (g) g->SetColorizeImages(on);
}

bool StageRender::GetColorizeImages() {
  return g && g->GetColorizeImages();
}

void StageRender::SetColor(const Color& color) {
  if (g) g->SetColor(color);
}

Color StageRender::GetColor() {
  return g ? g->GetColor() : Color();
}

// A mode other than 0 or 1 is ignored and the context keeps the mode it had.
void StageRender::SetDrawMode(int mode) {
  if (g && (mode == 0 || mode == 1)) g->SetDrawMode(mode);
}

void StageRender::SetFont(Stage::Font* font) {
  if (g) g->SetFont(font);
}

// Hands back the clip in force before the change so that a caller can keep it. The rectangle is
// returned as the context holds it, whereas GetClipRect takes the translation off.
Stage::TRect<int> StageRender::SetClipRect(const Stage::TRect<int>& rect) {
  if (!g) return {};
  const Stage::TRect<int> previous = g->GetClipRect();
  g->SetClipTRect(rect);
  return previous;
}

void StageRender::ClearClipRect() {
  if (g) g->ClearClipRect();
}

Stage::TRect<int> StageRender::GetClipRect() {
  if (!g) return {};
  Stage::TRect<int> clip = g->GetClipRect();
  clip.x -= Stage::TruncateToInt(g->GetTransX());
  clip.y -= Stage::TruncateToInt(g->GetTransY());
  return clip;
}

void StageRender::PushState() {
  if (g) g->PushState();
}

void StageRender::PopState() {
  if (g) g->PopState();
}

// TranslateF moves relative to the current translation, so the target is turned into a difference:
// from x 10 to a wanted x 25 it moves by 15.
void StageRender::SetTranslation(const Vector2& translation) {
  if (g) g->TranslateF(translation.x - g->GetTransX(), translation.y - g->GetTransY());
}

void StageRender::Translate(const Vector2& offset) {
  if (g) g->TranslateF(offset.x, offset.y);
}

Vector2 StageRender::GetTranslation() {
  return g ? Vector2(g->GetTransX(), g->GetTransY()) : Vector2();
}

void StageRender::DrawLine(const Vector2& a, const Vector2& b) {
  if (g) g->DrawLine(Stage::TruncateToInt(a.x), Stage::TruncateToInt(a.y), Stage::TruncateToInt(b.x), Stage::TruncateToInt(b.y));
}

void StageRender::DrawRect(const Stage::TRect<int>& rect) {
  if (g) g->DrawTRect(rect);
}

void StageRender::FillRect(float x, float y, float w, float h) {
  if (g) g->FillRect(Stage::TruncateToInt(x), Stage::TruncateToInt(y), Stage::TruncateToInt(w), Stage::TruncateToInt(h));
}

void StageRender::PolyFill(const Vector2* points, int count) {
  if (!g || points == nullptr || count <= 0) return;
  if (count > kMaxPolygonPoints) {
    ReportBufferFull(SGxBuffer::kPolygonPoints);
    // The cut keeps the loop below inside the buffer: with 600 points the first 512 are drawn as
    // the polygon.
    count = kMaxPolygonPoints;
  }
  std::array<Stage::TPoint<int>, kMaxPolygonPoints> buffer;
  for (int i = 0; i < count; ++i) buffer[static_cast<size_t>(i)] = {Stage::TruncateToInt(points[i].x), Stage::TruncateToInt(points[i].y)};
  g->PolyFill(buffer.data(), count, true);
}

// Needs a font set beforehand, otherwise nothing is drawn. Colour and clip are those the context
// holds at the time of the call.
void StageRender::DrawString(const std::string& text, const Vector2& pos) {
  if (!g || g->GetFont() == nullptr) return;
  g->GetFont()->DrawString(g, pos.x, pos.y, text, g->GetColor(), g->GetClipRect());
}

// The origin is corrected before the size, because an open size is measured from the corrected
// origin. On an image 100 wide, x 30 with width -1 gives width 70, and x -5 with width -1 gives x
// 0 and width 100. A positive width is kept even when x was moved to 0. Without an image, negative
// sizes stay negative.
Stage::TRect<int> StageRender::NormalizeSource(const Stage::Image* image, const Stage::TRect<int>& src) {
  Stage::TRect<int> r = src;
  if (r.x < 0) r.x = 0;
  if (r.y < 0) r.y = 0;
  if (image != nullptr) {
    if (r.width < 0) r.width = image->width - r.x;
    if (r.height < 0) r.height = image->height - r.y;
  }
  return r;
}

void StageRender::DrawImage(Stage::Image* image, const Vector2& centre, const Stage::TRect<int>& src) {
  if (!g || image == nullptr) return;
  g->PushState();
  g->SetLinearBlend(true);
  g->SetFastStretch(true);
  const Stage::TRect<int> source = NormalizeSource(image, src);
  // Integer halves keep the offset whole: a source 15 wide starts 7 to the left of the centre.
  const int halfWidth = source.width / 2;
  const int halfHeight = source.height / 2;
  g->DrawImageF(image, centre.x - static_cast<float>(halfWidth), centre.y - static_cast<float>(halfHeight),
                source);
  g->PopState();
}

void StageRender::DrawImageTransform(Stage::Image* image, const Vector2& pos, float angle,
                                     const Vector2& scale, const Stage::TRect<int>& src) {
  if (!g || image == nullptr) return;
  g->PushState();
  g->SetLinearBlend(true);
  g->SetFastStretch(true);
  const Stage::TRect<int> source = NormalizeSource(image, src);
  Stage::Transform transform;
  // Rotation goes in before scale; with unequal scales the two orders give different shapes.
  transform.RotateRad(angle);
  transform.Scale(scale.x, scale.y);
  g->DrawImageTransformF(image, transform, source, pos.x, pos.y);
  g->PopState();
}

void StageRender::DrawImageStretched(Stage::Image* image, const Stage::TRect<int>& dest) {
  if (!g || image == nullptr) return;
  g->PushState();
  g->SetFastStretch(true);
  // The -1 sizes make NormalizeSource return the whole image.
  g->DrawImageStretchedSrc(image, dest, NormalizeSource(image, {0, 0, -1, -1}));
  g->PopState();
}

// Turns a vertex sequence into a fan around its first vertex: v0 to v4 become (v0,v1,v2),
// (v0,v2,v3) and (v0,v3,v4), so n vertices make n - 2 triangles. Geometry without positions or
// texture coordinates, or with fewer than three vertices, draws nothing.
void StageRender::DrawGeometry(Stage::Image* image, const GeometrySource& geometry) {
  if (!g) return;
  const uint32_t needed = kStreamPosition | kStreamTexCoord;
  if ((geometry.GetStreamMask() & needed) != needed) return;
  VertexStreamIterator vertices(geometry);
  if (vertices.Remaining() < 3) return;
  auto corner = [](const StreamVertex& v) {
    return Stage::TriangleVertex{v.position.x, v.position.y, v.texCoord.x, v.texCoord.y, v.color};
  };
  const Stage::TriangleVertex first = corner(vertices.Current());
  vertices.Advance();
  Stage::TriangleVertex previous = corner(vertices.Current());
  vertices.Advance();
  std::array<Stage::TriangleVertex, 3 * kMaxFanTriangles> triangles;
  int count = 0;
  for (; !vertices.AtEnd(); vertices.Advance()) {
    const Stage::TriangleVertex next = corner(vertices.Current());
    // Tested before writing, so the buffer cannot overrun. 130 vertices fill it exactly; a 131st
    // is reported, and the 128 triangles already built are still drawn.
    if (count == kMaxFanTriangles) {
      ReportBufferFull(SGxBuffer::kFanTriangles);
      break;
    }
    triangles[static_cast<size_t>(3 * count)] = first;
    triangles[static_cast<size_t>(3 * count + 1)] = previous;
    triangles[static_cast<size_t>(3 * count + 2)] = next;
    ++count;
    // The newest vertex is the second corner of the next triangle, which keeps neighbours joined
    // along an edge.
    previous = next;
  }
  g->DrawTriangles(image, triangles.data(), count);
}

}  // namespace Orix
