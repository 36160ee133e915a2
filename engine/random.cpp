/*
 * Steps a 32-bit linear-congruential state and scales its output to float or integer ranges; the
 * free functions share one generator that starts at 1.
 */
#include "engine/random.h"

namespace Orix {

namespace {

constexpr uint32_t kMultiplier = 214013;
constexpr uint32_t kIncrement = 2531011;
constexpr float kOneOver32767 = 3.0518509e-5f;

}  // namespace

uint32_t Random::Raw() {
  // The product wraps modulo 2^32. From state 1 the new state is 2745024, which gives 41.
  state_ = state_ * kMultiplier + kIncrement;
  return (state_ >> 16) & 0x7FFF;
}

float Random::Range(float lo, float hi) {
  float r = static_cast<float>(Raw()) * kOneOver32767;
  return lo + r * (hi - lo);
}

Random& GlobalRandom() {
  static Random global(1);
  return global;
}

uint32_t RandRaw() {
  return GlobalRandom().Raw();
}

float RandF(float lo, float hi) {
  return GlobalRandom().Range(lo, hi);
}

int32_t RandI(int32_t lo, int32_t hi) {
  // Unsigned, so a wide span cannot overflow: -5 to 5 gives 11, and raw 41 yields -5 + 8 = 3.
  uint32_t span = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo) + 1u;
  uint32_t raw = RandRaw();
  // A span of 0 is the whole 32-bit range (or hi = lo - 1): no reduction.
  uint32_t offset = span == 0 ? raw : raw % span;
  return static_cast<int32_t>(static_cast<uint32_t>(lo) + offset);
}

}  // namespace Orix
