#include "engine/math_utils.h"

#include <cmath>

namespace Orix {

namespace {

constexpr float kTwoPi = 6.2831855f;
// Beyond this many steps the stepwise wrap would spin for a long time (or
// for ever on an infinite value), so the remainder is taken at once.
constexpr float kMaxWrapSteps = 64.0f;

}  // namespace

float WrapF(float lo, float x, float hi) {
  float range = hi - lo;
  if (!(range > 0.0f)) return lo;
  if (!std::isfinite(x)) return lo;
  if (std::fabs(x - lo) / range > kMaxWrapSteps) {
    x = lo + std::fmod(x - lo, range);
  }
  while (x >= hi) x -= range;
  while (x < lo) x += range;
  return x;
}

int32_t WrapI(int32_t lo, int32_t x, int32_t hi) {
  int64_t range = int64_t{hi} - lo;
  if (range < 1) return lo;
  // The same result as stepping by the range, without the steps.
  int64_t offset = (int64_t{x} - lo) % range;
  if (offset < 0) offset += range;
  return static_cast<int32_t>(lo + offset);
}

float WrapAngle(float x) {
  if (!std::isfinite(x)) return x;
  if (std::fabs(x) / kTwoPi > kMaxWrapSteps) x = std::remainder(x, kTwoPi);
  while (std::fabs(x + kTwoPi) < std::fabs(x)) x += kTwoPi;
  while (std::fabs(x - kTwoPi) < std::fabs(x)) x -= kTwoPi;
  return x;
}

Vector2 Normalize(const Vector2& v) {
  float length = std::sqrt(v.x * v.x + v.y * v.y);
  if (length == 0.0f) return v;
  return v / length;
}

Vector2 Rotate(const Vector2& v, float angle) {
  float c = std::cos(angle);
  float s = std::sin(angle);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

float AngleOf(const Vector2& v) {
  Vector2 n = Normalize(v);
  return std::atan2(n.x, n.y);
}

}  // namespace Orix
