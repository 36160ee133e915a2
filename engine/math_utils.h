// Clamps, wraps and 2-D vector helpers of the engine.
#pragma once

#include <cstdint>

#include "engine/vector.h"

namespace Orix {

// Median of three; MedianF(x, lo, hi) and MedianF(lo, x, hi) clamp x.
// Inline, so that the lower engine libraries use them without linking this one.
constexpr float MedianF(float a, float b, float c) {
  float lo = a < b ? a : b;
  float hi = a < b ? b : a;
  return c < lo ? lo : (c > hi ? hi : c);
}
constexpr int32_t MedianI(int32_t a, int32_t b, int32_t c) {
  int32_t lo = a < b ? a : b;
  int32_t hi = a < b ? b : a;
  return c < lo ? lo : (c > hi ? hi : c);
}

// x wrapped into [lo, hi); an empty or negative range gives lo.
float WrapF(float lo, float x, float hi);
int32_t WrapI(int32_t lo, int32_t x, int32_t hi);
// x wrapped into [-pi, pi].
float WrapAngle(float x);

// v scaled to length 1; the zero vector stays zero.
Vector2 Normalize(const Vector2& v);
// v turned by angle radians.
Vector2 Rotate(const Vector2& v, float angle);
// Angle from the +y axis towards +x.
float AngleOf(const Vector2& v);

}  // namespace Orix
