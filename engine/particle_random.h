// The random numbers of particle systems. Every random parameter is a
// centre, a spread and a 48-bit linear-congruential generator of its own;
// blocks of them are reseeded from one seed through a small generator. All
// seeds come from one time-seeded source, which tests can set so that a
// particle frame comes out the same every run.
#pragma once

#include <boost/random/inversive_congruential.hpp>
#include <boost/random/linear_congruential.hpp>
#include <boost/random/uniform_01.hpp>
#include <boost/random/uniform_smallint.hpp>
#include <cstdint>

#include "engine/vector.h"
#include "framework/color.h"

namespace Orix {

// The next seed of the process-wide source (minstd_rand, seeded once with
// the time of day in seconds unless SetParticleSeed came first).
uint32_t NextParticleSeed();
// Restarts the seed source and the shared jitter, path and chaos generators
// from a fixed seed.
void SetParticleSeed(uint32_t seed);

// The shared generators of emission jitter, births along the path, initial
// chaos values and chaos jumps; each seeded from the seed source.
enum class SharedStream { kJitter = 0, kPath = 1, kChaosStart = 2, kChaosJump = 3 };
boost::random::hellekalek1995& SharedGenerator(SharedStream stream);
// Uniform in [lo, hi) from a shared generator.
float SharedUniform(SharedStream stream, float lo, float hi);

// Uniform in [0, 1) from a 31-bit generator, 1.0 rejected.
inline float Uniform01(boost::random::rand48& engine) {
  return boost::random::uniform_01<float>()(engine);
}

// Runs over the generators of a block: each contained rand48 takes the
// block generator's next value as its seed.
template <class BlockEngine>
class SeedFeeder {
 public:
  explicit SeedFeeder(uint32_t seed) : engine_(seed) {}
  void Feed(boost::random::rand48& target) { target.seed(static_cast<uint32_t>(engine_())); }
  uint32_t Next() { return static_cast<uint32_t>(engine_()); }

 private:
  BlockEngine engine_;
};
using DefinitionSeeder = SeedFeeder<boost::random::hellekalek1995>;
using ShapeSeeder = SeedFeeder<boost::random::minstd_rand>;

// Spreads of at most this much make a value constant.
inline constexpr float kConstantSpread = 0.001f;

class RandomFloat {
 public:
  RandomFloat() = default;
  RandomFloat(float centre, float spread) : centre_(centre), spread_(spread) {}

  // Uniform in [centre - spread, centre + spread), or the centre.
  float Sample();
  void Seed(DefinitionSeeder& seeder) { seeder.Feed(engine_); }
  float GetCentre() const { return centre_; }
  float GetSpread() const { return spread_; }

 private:
  float centre_ = 0.0f;
  float spread_ = 0.0f;
  boost::random::rand48 engine_;
};

// centre +- spread clamped into [0, 1] first.
RandomFloat ClampedUnitRandom(float centre, float spread);

class RandomColor {
 public:
  // Opaque white until compiled from a file.
  RandomColor() : RandomColor(Color(255, 255, 255, 255), Color(0, 0, 0, 0)) {}
  RandomColor(const Color& color, const Color& mutation);

  Color Sample();
  // From one seed through minstd_rand.
  void Seed(uint32_t seed);

 private:
  boost::random::rand48 engine_;
  boost::random::uniform_smallint<int> channels_[4];
};

// A unit direction turned by a random angle, times a random speed.
class RandomVelocity {
 public:
  RandomVelocity() = default;
  RandomVelocity(const Vector2& unit, float angleSpread, float speed, float speedSpread)
      : unit_(unit), angle_(0.0f, angleSpread), speed_(speed, speedSpread) {}

  Vector2 Sample();
  Vector2 SampleDirection();
  void Seed(DefinitionSeeder& seeder) {
    angle_.Seed(seeder);
    speed_.Seed(seeder);
  }

 private:
  Vector2 unit_{0.0f, -1.0f};
  RandomFloat angle_;
  RandomFloat speed_;
};

}  // namespace Orix
