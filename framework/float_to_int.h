// Float-to-int conversion that is defined for every input: a plain cast of a
// value outside the int range (or of NaN) is undefined behaviour, and content
// files, transforms and font metrics can all produce such values.
#pragma once

#include <climits>

namespace Stage {

// Truncation toward zero; values beyond the int range saturate at its ends,
// NaN gives 0. Floats convert to double exactly, so one overload serves both.
constexpr int TruncateToInt(double value) {
  if (!(value == value)) return 0;
  if (value <= -2147483648.0) return INT_MIN;
  if (value >= 2147483648.0) return INT_MAX;
  return static_cast<int>(value);
}

}  // namespace Stage
