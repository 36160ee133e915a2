// The engine's linear-congruential random numbers: one global state (1 at
// start, never reseeded) and Random objects with states of their own.
#pragma once

#include <cstdint>

namespace Orix {

class Random {
 public:
  explicit Random(uint32_t seed = 1) : state_(seed) {}

  // Next value in 0..32767.
  uint32_t Raw();
  // lo + r * (hi - lo) with r in [0, 1]; both ends can occur.
  float Range(float lo, float hi);
  uint32_t GetState() const { return state_; }
  void SetState(uint32_t state) { state_ = state; }

 private:
  uint32_t state_;
};

// The global generator.
Random& GlobalRandom();
uint32_t RandRaw();
float RandF(float lo, float hi);
// lo + raw % (hi - lo + 1), unsigned; both ends can occur.
int32_t RandI(int32_t lo, int32_t hi);

}  // namespace Orix
