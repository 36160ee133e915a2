// The framework's one global Mersenne-twister generator (MT19937), values
// masked to 31 bits. Seeded with 4357 at start-up.
#pragma once

#include <cstdint>

namespace Stage {

// With AL_RANDOM_SEED=<number> in the environment, the seed that the
// generators otherwise seeded from the time take instead (so that a picture
// made again comes out the same); false when it is not set.
bool RandomSeedSetting(uint32_t* seed);

// Seed 0 is replaced by 4357.
void SRand(uint32_t seed);
// Next value, 0 .. 2^31 - 1.
uint32_t Rand();
// Rand() modulo n (unsigned); 0 for an empty range.
uint32_t RandRange(uint32_t n);

}  // namespace Stage
