// The vector instructions the program's hot loops may use. Each such loop is built once for
// every level below (VECTOR_LEVEL_BUILDS) and runs, each time it is called, the build of the
// widest level the processor runs, or of a lower one where AL_VECTOR_LEVEL in the environment
// ("avx512", "avx2", "sse4" or "baseline") caps it: so every build can be run and measured on one
// machine, and the tests run each build beside the baseline one.
#pragma once

#include <atomic>
#include <optional>
#include <string_view>

namespace standin {

// The x86-64 levels, in order: the baseline every x86-64 processor runs (SSE2); SSE4.2 with
// SSSE3 and POPCNT; AVX2 with FMA, BMI2, F16C and MOVBE; AVX-512 (F, BW, CD, DQ and VL).
enum class VectorLevel { kBaseline, kSse4, kAvx2, kAvx512 };

inline constexpr VectorLevel kVectorLevels[] = {VectorLevel::kBaseline, VectorLevel::kSse4,
                                                VectorLevel::kAvx2, VectorLevel::kAvx512};

// The widest level the processor runs, with the system saving the registers it uses.
VectorLevel processorVectorLevel();

namespace detail {
// The level in use once settled (the processor's, capped), or -1 before the first call.
extern constinit std::atomic<int> settledVectorLevel;
VectorLevel settleVectorLevel();
}  // namespace detail

// The level the hot loops run at: the processor's, capped by AL_VECTOR_LEVEL (read once) or by
// setVectorLevelCap. One load: kernels ask for it on every call.
inline VectorLevel vectorLevel() {
  const int level = detail::settledVectorLevel.load(std::memory_order_relaxed);
  return level >= 0 ? static_cast<VectorLevel>(level) : detail::settleVectorLevel();
}

// Caps the level from now on, in place of the environment's cap (kAvx512 lifts it); returns the
// cap it replaces.
VectorLevel setVectorLevelCap(VectorLevel cap);

// How many 32-bit lanes one vector register holds at a level: 4, 8 or 16.
constexpr int registerLanes(VectorLevel level) {
  return level == VectorLevel::kAvx512 ? 16 : level == VectorLevel::kAvx2 ? 8 : 4;
}

// N values of T in one vector value, for kernel bodies whose lane count follows their level.
template <typename T, int N>
struct LanesOf {
  typedef T type __attribute__((vector_size(N * sizeof(T))));
};
template <typename T, int N>
using Lanes = typename LanesOf<T, N>::type;

// "avx512", "avx2", "sse4" or "baseline", and back; no level for any other name.
const char* vectorLevelName(VectorLevel level);
std::optional<VectorLevel> vectorLevelNamed(std::string_view name);

}  // namespace standin

// Defines `void name params`, which runs `body<level> args` built for the level in use, and the
// builds themselves (name##Avx512, name##Avx2, name##Sse4 and name##Baseline), each a function of
// its own, so that a profile names the build that ran. The body is an always-inline function
// template of plain C++, vector types and SSE2 intrinsics, with the level as its parameter (for
// lane counts): each build compiles it with its level's instructions. Intrinsics of a higher
// level do not belong in a body, which the baseline build compiles too (and no compiler inlines
// a function built for a level into one that is not).
#if defined(__x86_64__)
#define VECTOR_LEVEL_BUILDS(name, params, body, args)                         \
  [[gnu::target("arch=x86-64-v4"), gnu::noinline]] void name##Avx512 params { \
    body<::standin::VectorLevel::kAvx512> args;                               \
  }                                                                           \
  [[gnu::target("arch=x86-64-v3"), gnu::noinline]] void name##Avx2 params {   \
    body<::standin::VectorLevel::kAvx2> args;                                 \
  }                                                                           \
  [[gnu::target("arch=x86-64-v2"), gnu::noinline]] void name##Sse4 params {   \
    body<::standin::VectorLevel::kSse4> args;                                 \
  }                                                                           \
  [[gnu::noinline]] void name##Baseline params {                              \
    body<::standin::VectorLevel::kBaseline> args;                             \
  }                                                                           \
  void name params {                                                          \
    switch (::standin::vectorLevel()) {                                       \
      case ::standin::VectorLevel::kAvx512:                                   \
        return name##Avx512 args;                                             \
      case ::standin::VectorLevel::kAvx2:                                     \
        return name##Avx2 args;                                               \
      case ::standin::VectorLevel::kSse4:                                     \
        return name##Sse4 args;                                               \
      case ::standin::VectorLevel::kBaseline:                                 \
        break;                                                                \
    }                                                                         \
    name##Baseline args;                                                      \
  }
#else
#define VECTOR_LEVEL_BUILDS(name, params, body, args) \
  void name params {                                  \
    body<::standin::VectorLevel::kBaseline> args;     \
  }
#endif
