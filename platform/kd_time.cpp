// Time: the monotonic clock in nanoseconds, calendar time and its UTC parts.
#include <cstdlib>
#include <ctime>

#include "platform/kd_attrib.h"

namespace {
// Clock ticks to nanoseconds; the monotonic clock already counts nanoseconds.
KDuint64 timebaseNumerator = 1;
// Both start at 1, so kdGetTimeUST also works before timebaseInit.
KDuint64 timebaseDenominator = 1;
}  // namespace

// Binary greatest common divisor: 12 and 18 share one factor of 2, the odd parts 3 and 9 reduce to
// 3, and shifting back gives 6. The zero checks come first because __builtin_ctzll is undefined
// for 0.
KDuint64 timebaseGcd(KDuint64 a, KDuint64 b) {
  if (a == 0) return b;
  if (b == 0) return a;
  int shift = __builtin_ctzll(a | b);
  a >>= __builtin_ctzll(a);
  do {
    b >>= __builtin_ctzll(b);
    if (a > b) {
      KDuint64 t = a;
      a = b;
      b = t;
    }
    // Both are odd here, so the difference is even and the next turn shifts it down further.
    b -= a;
  } while (b != 0);
  return a << shift;
}

void timebaseInit() {
  KDuint64 numerator = 1;
  KDuint64 denominator = 1;
  KDuint64 divisor = timebaseGcd(numerator, denominator);
  timebaseNumerator = numerator / divisor;
  timebaseDenominator = denominator / divisor;
  // Seeds std::rand in whole seconds: two starts within the same second get the same sequence.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
}

KDust kdGetTimeUST() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  KDuint64 ticks = static_cast<KDuint64>(now.tv_sec) * 1000000000u + static_cast<KDuint64>(now.tv_nsec);
  return ticks * timebaseNumerator / timebaseDenominator;
}

KDtime kdTime(KDtime* out) {
  KDtime now = static_cast<KDtime>(std::time(nullptr));
  if (out) *out = now;
  return now;
}

// As in the C library, months count from 0 and years from 1900. Returns null for a null argument
// or a time that cannot be converted.
KDTm* kdGmtime_r(const KDtime* time, KDTm* out) {
  if (!time || !out) return nullptr;
  std::time_t value = static_cast<std::time_t>(*time);
  std::tm parts{};
  if (!gmtime_r(&value, &parts)) return nullptr;
  out->tm_sec = parts.tm_sec;
  out->tm_min = parts.tm_min;
  out->tm_hour = parts.tm_hour;
  out->tm_mday = parts.tm_mday;
  out->tm_mon = parts.tm_mon;
  out->tm_year = parts.tm_year;
  out->tm_wday = parts.tm_wday;
  out->tm_yday = parts.tm_yday;
  return out;
}
