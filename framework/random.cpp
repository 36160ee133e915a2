/*
 * Keeps one process-wide generator, built on the first call that needs it, which SRand reseeds and
 * both Rand and RandRange draw from. A draw by one caller therefore shifts the sequence for the
 * others. The state is renewed 624 words at a time and handed out one by one.
 */
#include "framework/random.h"

#include <optional>

#include "standin/environment_settings.h"

namespace Stage {

namespace {
constexpr int kStateWords = 624;
constexpr int kShift = 397;
constexpr uint32_t kDefaultSeed = 4357;

class MersenneTwister {
 public:
  explicit MersenneTwister(uint32_t seed) { Seed(seed); }

  void Seed(uint32_t seed) {
    state_[0] = seed;
    for (int i = 1; i < kStateWords; ++i) {
      state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + static_cast<uint32_t>(i);
    }
    // Marks the block as used up, so the next draw regenerates it first.
    index_ = kStateWords;
  }

  uint32_t Next() {
    if (index_ >= kStateWords) Regenerate();
    uint32_t y = state_[index_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y & 0x7FFFFFFFu;
  }

 private:
  void Regenerate() {
    for (int i = 0; i < kStateWords; ++i) {
      const uint32_t y = (state_[i] & 0x80000000u) | (state_[(i + 1) % kStateWords] & 0x7FFFFFFFu);
      // Works in place: from i = 227 on, (i + 397) % 624 wraps to words already renewed in this
      // pass, so the loop order matters.
      state_[i] = state_[(i + kShift) % kStateWords] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
    }
    index_ = 0;
  }

  uint32_t state_[kStateWords];
  int index_;
};

MersenneTwister& Generator() {
  static MersenneTwister generator(kDefaultSeed);
  return generator;
}
}  // namespace

bool RandomSeedSetting(uint32_t* seed) {
  const std::optional<unsigned long long> setting = standin::settingWholeNumber("AL_RANDOM_SEED");
  if (!setting) return false;
  *seed = static_cast<uint32_t>(*setting);
  return true;
}

void SRand(uint32_t seed) {
  Generator().Seed(seed == 0 ? kDefaultSeed : seed);
}

uint32_t Rand() {
  return Generator().Next();
}

uint32_t RandRange(uint32_t n) {
  // Drawn before the range is checked, so an empty range still advances the sequence.
  const uint32_t value = Rand();
  return n == 0 ? 0 : value % n;  // an empty range must not divide by zero
}

}  // namespace Stage
