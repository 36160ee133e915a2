#include "standin/vector_level.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <initializer_list>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "standin/environment_settings.h"

namespace standin {
namespace {

#if defined(__x86_64__)
// The features of each level as the x86-64 psABI lists them, by CPUID bit.
struct Registers {
  unsigned a = 0, b = 0, c = 0, d = 0;
};

Registers cpuid(unsigned leaf, unsigned subleaf) {
  Registers r;
  if (!__get_cpuid_count(leaf, subleaf, &r.a, &r.b, &r.c, &r.d)) return Registers{};
  return r;
}

bool allBits(unsigned word, std::initializer_list<int> bits) {
  return std::all_of(bits.begin(), bits.end(), [&](int bit) { return (word >> bit) & 1u; });
}

// The register state the system saves across switches (XCR0): without it the registers
// cannot be used whatever the processor has.
uint64_t savedState() {
  unsigned low = 0, high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (uint64_t{high} << 32) | low;
}

VectorLevel detect() {
  const Registers basic = cpuid(1, 0);
  const Registers extended = cpuid(7, 0);
  const Registers amd = cpuid(0x80000001, 0);
  // SSE3, SSSE3, CMPXCHG16B, SSE4.1, SSE4.2, POPCNT; LAHF in 64-bit mode.
  if (!allBits(basic.c, {0, 9, 13, 19, 20, 23}) || !allBits(amd.c, {0})) return VectorLevel::kBaseline;
  // FMA, MOVBE, OSXSAVE, AVX, F16C; BMI1, AVX2, BMI2; LZCNT.
  if (!allBits(basic.c, {12, 22, 27, 28, 29}) || !allBits(extended.b, {3, 5, 8}) || !allBits(amd.c, {5}))
    return VectorLevel::kSse4;
  const uint64_t state = savedState();
  if ((state & 0x6) != 0x6) return VectorLevel::kSse4;  // SSE and AVX registers
  // AVX-512 F, DQ, CD, BW, VL, with the mask and upper registers saved.
  if (!allBits(extended.b, {16, 17, 28, 30, 31}) || (state & 0xE0) != 0xE0) return VectorLevel::kAvx2;
  return VectorLevel::kAvx512;
}
#else
VectorLevel detect() {
  return VectorLevel::kBaseline;
}
#endif

// A name the setting does not take ends the program, as every setting's does.
VectorLevel environmentCap() {
  const std::optional<int> choice = settingChoice("AL_VECTOR_LEVEL");
  return choice ? kVectorLevels[3 - *choice] : VectorLevel::kAvx512;
}

std::atomic<int>& cap() {
  static std::atomic<int> value{static_cast<int>(environmentCap())};
  return value;
}

}  // namespace

VectorLevel processorVectorLevel() {
  static const VectorLevel level = detect();
  return level;
}

namespace detail {

constinit std::atomic<int> settledVectorLevel{-1};

VectorLevel settleVectorLevel() {
  const auto capped = static_cast<VectorLevel>(cap().load(std::memory_order_relaxed));
  const VectorLevel level = std::min(processorVectorLevel(), capped);
  settledVectorLevel.store(static_cast<int>(level), std::memory_order_relaxed);
  return level;
}

}  // namespace detail

VectorLevel setVectorLevelCap(VectorLevel level) {
  const int replaced = cap().exchange(static_cast<int>(level), std::memory_order_relaxed);
  detail::settleVectorLevel();
  return static_cast<VectorLevel>(replaced);
}

const char* vectorLevelName(VectorLevel level) {
  switch (level) {
    case VectorLevel::kAvx512:
      return "avx512";
    case VectorLevel::kAvx2:
      return "avx2";
    case VectorLevel::kSse4:
      return "sse4";
    case VectorLevel::kBaseline:
      break;
  }
  return "baseline";
}

std::optional<VectorLevel> vectorLevelNamed(std::string_view name) {
  for (VectorLevel level : kVectorLevels) {
    if (name == vectorLevelName(level)) return level;
  }
  return std::nullopt;
}

}  // namespace standin
