/*
 * Draws the random values of particles and hands out their seeds. One minstd_rand source first
 * seeds the four shared generators and then yields the seeds NextParticleSeed returns, so a fixed
 * start seed repeats a run only if the calls come in the same order. The sampling classes draw
 * from engines of their own.
 */
#include "engine/particle_random.h"

#include <sys/time.h>

#include <algorithm>
#include <array>

#include "engine/math_utils.h"

namespace Orix {

namespace {

struct SeedSource {
  boost::random::minstd_rand source;
  std::array<boost::random::hellekalek1995, 4> shared;
  bool ready = false;

  void Start(uint32_t seed) {
    source.seed(seed);
    for (auto& generator : shared) generator.seed(static_cast<uint32_t>(source()));
    ready = true;
  }
  // Once Start has run, here or through SetParticleSeed, the clock is not consulted again.
  void EnsureStarted() {
    if (ready) return;
    timeval now{};
    gettimeofday(&now, nullptr);
    Start(static_cast<uint32_t>(now.tv_sec));
  }
};

SeedSource& Seeds() {
  static SeedSource seeds;
  return seeds;
}

}  // namespace

uint32_t NextParticleSeed() {
  SeedSource& seeds = Seeds();
  seeds.EnsureStarted();
  return static_cast<uint32_t>(seeds.source());
}

void SetParticleSeed(uint32_t seed) {
  Seeds().Start(seed);
}

boost::random::hellekalek1995& SharedGenerator(SharedStream stream) {
  SeedSource& seeds = Seeds();
  seeds.EnsureStarted();
  return seeds.shared[static_cast<size_t>(stream)];
}

float SharedUniform(SharedStream stream, float lo, float hi) {
  const float u = boost::random::uniform_01<float>()(SharedGenerator(stream));
  return lo + (hi - lo) * u;
}

float RandomFloat::Sample() {
  // The negated test also catches a NaN spread. A constant value returns without a draw, so its
  // engine does not advance.
  if (!(spread_ > kConstantSpread)) return centre_;
  const float u = Uniform01(engine_);
  return centre_ - spread_ + 2.0f * spread_ * u;
}

// The clamped ends give a new centre and half-width: centre 0.9 with spread 0.3 covers 0.6 to 1,
// hence centre 0.8 and spread 0.2.
RandomFloat ClampedUnitRandom(float centre, float spread) {
  const float lo = MedianF(0.0f, centre - spread, 1.0f);
  const float hi = MedianF(0.0f, centre + spread, 1.0f);
  return RandomFloat((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}

RandomColor::RandomColor(const Color& color, const Color& mutation) {
  for (int i = 0; i < 4; ++i) {
    const int64_t c = color.Get(i);
    const int64_t m = mutation.Get(i);
    // A channel of 200 with mutation 100 gives 100 to 255. A negative mutation swaps the ends,
    // which min and max below put back in order.
    const int lo = static_cast<int>(std::clamp<int64_t>(c - m, 0, 255));
    const int hi = static_cast<int>(std::clamp<int64_t>(c + m, 0, 255));
    channels_[i] = boost::random::uniform_smallint<int>(std::min(lo, hi), std::max(lo, hi));
  }
}

Color RandomColor::Sample() {
  Color c;
  for (int i = 0; i < 4; ++i) {
    c[i] = channels_[i](engine_);
  }
  return c;
}

void RandomColor::Seed(uint32_t seed) {
  ShapeSeeder seeder(seed);
  seeder.Feed(engine_);
}

Vector2 RandomVelocity::SampleDirection() {
  return Rotate(unit_, angle_.Sample());
}

Vector2 RandomVelocity::Sample() {
  const Vector2 direction = SampleDirection();
  const float speed = speed_.Sample();
  return {direction.x * speed, direction.y * speed};
}

}  // namespace Orix
