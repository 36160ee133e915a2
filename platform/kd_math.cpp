// Thin float and integer maths.
#include <climits>
#include <cmath>
#include <cstdlib>

#include "platform/kd_attrib.h"

// Forwards float maths and number parsing to the standard library, adding guards where an integer
// result would not fit its type.
KDfloat32 kdFabsf(KDfloat32 x) {
  return std::fabs(x);
}
KDfloat32 kdSqrtf(KDfloat32 x) {
  return std::sqrt(x);
}
KDfloat32 kdFloorf(KDfloat32 x) {
  return std::floor(x);
}
KDfloat32 kdCeilf(KDfloat32 x) {
  return std::ceil(x);
}
KDfloat32 kdPowf(KDfloat32 x, KDfloat32 y) {
  return std::pow(x, y);
}
KDfloat32 kdSinf(KDfloat32 x) {
  return std::sin(x);
}
KDfloat32 kdCosf(KDfloat32 x) {
  return std::cos(x);
}

KDfloat32 kdRoundf(KDfloat32 x) {
  if (!std::isfinite(x)) return x;
  // Halves go upward: 2.5 gives 3, -2.5 gives -2.
  return std::floor(x + 0.5f);
}

KDint kdAbs(KDint i) {
  // INT_MIN has no positive counterpart in int, so it comes back unchanged.
  return i == INT_MIN ? i : std::abs(i);
}

KDint kdStrtol(const KDchar* string, KDchar** end, KDint base) {
  long value = std::strtol(string, end, base);
  // Matters where long is wider than int: "3000000000" gives INT_MAX.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<KDint>(value);
}

KDuint kdStrtoul(const KDchar* string, KDchar** end, KDint base) {
  unsigned long value = std::strtoul(string, end, base);
  return value > UINT_MAX ? UINT_MAX : static_cast<KDuint>(value);
}
