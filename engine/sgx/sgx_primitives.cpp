#include "engine/sgx/sgx_primitives.h"

#include <cmath>

#include "engine/sgx/render.h"
#include "engine/sgx/sgx_context.h"

namespace Orix {

namespace {

constexpr float kQuarterTurn = 1.5707964f;
// An ellipse asking for more segments a quarter turn (a count read from a
// scene file) is drawn with this many, still closed.
constexpr int kMaxEllipseSegments = 1 << 14;
// More points than this are not drawn: the outline is cut there. The
// finest ellipse fits whole.
constexpr int kMaxPolylinePoints = 4 * kMaxEllipseSegments + 1;

int DrawnSegments(int segments) {
  return segments < kMaxEllipseSegments ? segments : kMaxEllipseSegments;
}

}  // namespace

void SGxRect::Draw(Render& render, const SGxContext& context) {
  const float width = (p2.x - p1.x) * context.scale.x;
  const float height = (p2.y - p1.y) * context.scale.y;
  float dx = 0.0f;
  float dy = 0.0f;
  switch (AlignX(flags)) {
    case 1:
      dx = -width;
      break;
    case 2:
      break;
    default:
      dx = -width / 2.0f;
  }
  switch (AlignY(flags)) {
    case 1:
      break;
    case 2:
      dy = -height;
      break;
    default:
      dy = -height / 2.0f;
  }
  render.SetColor(context.color * color);
  render.FillRect(context.pos.x + dx, context.pos.y + dy, width, height);
}

void SGxPolyline::Draw(Render& render, const SGxContext& context) {
  int count = PointCount();
  if (count < 2) return;
  if (count > kMaxPolylinePoints) count = kMaxPolylinePoints;
  render.SetColor(context.color * color);
  if (context.clipCount > 0) return;
  auto place = [&](const Vector3& p) {
    const Vector2 turned = context.Rotate(p.x, p.y);
    return Vector2(context.pos.x + context.scale.x * turned.x, context.pos.y + context.scale.y * turned.y);
  };
  Vector2 previous = place(Point(0));
  for (int i = 1; i < count; ++i) {
    const Vector2 current = place(Point(i));
    render.DrawLine(previous, current);
    previous = current;
  }
}

SGxEllipse::SGxEllipse(const Vector2& radii, int segmentCount, const Color& lineColor)
    : SGxPolyline(lineColor),
      rx(radii.x),
      ry(radii.y),
      segments(segmentCount),
      step(segmentCount > 0 ? kQuarterTurn / static_cast<float>(DrawnSegments(segmentCount)) : 0.0f) {}

int SGxEllipse::PointCount() {
  if (segments < 1) return 0;
  return 4 * DrawnSegments(segments) + 1;
}

Vector3 SGxEllipse::Point(int index) {
  if (index == 4 * DrawnSegments(segments)) index = 0;
  const float angle = static_cast<float>(index) * step;
  return {rx * std::cos(angle), ry * std::sin(angle), 0.0f};
}

}  // namespace Orix
