// The scene graph's simple shapes: filled rectangles aligned on their
// anchor, and outlines through a list of points (the ellipse is the one
// engine form). Drawn at the traversal context's position, scale and colour.
#pragma once

#include <cstdint>

#include "engine/sgx/sgx_primitive.h"
#include "engine/vector.h"
#include "framework/color.h"

namespace Orix {

class SGxRect;
class SGxPolyline;

// Visits the concrete shapes of primitives.
class SGxPrimitiveVisitor {
 public:
  virtual ~SGxPrimitiveVisitor() = default;
  virtual void VisitPolyline(SGxPolyline& /*polyline*/) {}
  virtual void VisitRect(SGxRect& /*rect*/) {}
};

// Alignment codes of rectangles and text: bits 0-1 along x, bits 2-3 along y.
enum SGxAlign : uint32_t {
  kAlignCentre = 0,
  kAlignLeftOfAnchor = 1,   // along x: the anchor at the right edge
  kAlignRightOfAnchor = 2,  // along x: the anchor at the left edge
  kAlignBelowAnchor = 1 << 2,
  kAlignAboveAnchor = 2 << 2,
};
inline uint32_t AlignX(uint32_t flags) {
  return flags & 3u;
}
inline uint32_t AlignY(uint32_t flags) {
  return (flags >> 2) & 3u;
}

class SGxRect : public SGxPrimitive {
 public:
  SGxRect(const Vector3& corner1, const Vector3& corner2, const Color& fill, uint32_t alignment)
      : flags(alignment), color(fill), p1(corner1), p2(corner2) {}

  void AcceptPrimitive(SGxPrimitiveVisitor& visitor) override { visitor.VisitRect(*this); }
  Vector3 GetAnchor() override { return p1; }
  void Draw(Render& render, const SGxContext& context) override;

  uint32_t flags;
  Color color;
  Vector3 p1;
  Vector3 p2;
};

class SGxPolyline : public SGxPrimitive {
 public:
  explicit SGxPolyline(const Color& lineColor) : color(lineColor) {}

  void AcceptPrimitive(SGxPrimitiveVisitor& visitor) override { visitor.VisitPolyline(*this); }
  void Draw(Render& render, const SGxContext& context) override;
  virtual int PointCount() = 0;
  virtual Vector3 Point(int index) = 0;

  Color color;
};

class SGxEllipse : public SGxPolyline {
 public:
  // segments per quarter turn; more than 16384 are drawn as 16384.
  SGxEllipse(const Vector2& radii, int segmentCount, const Color& lineColor);

  Vector3 GetAnchor() override { return {0.0f, 0.0f, 0.0f}; }
  int PointCount() override;
  // The last index closes the outline on point 0 exactly.
  Vector3 Point(int index) override;

  float rx;
  float ry;
  int segments;
  float step;
};

}  // namespace Orix
