// Eight (or four) floats in one vector value, for kernels that run sub-bands
// or time slots side by side, and the transposes that turn rows into lanes.
// Processors without 256-bit registers take four lanes: there the eight-lane
// shuffles fall apart into moves of single values.
#pragma once

#include <type_traits>

#include "standin/vector_level.h"

namespace TUNE {

using MpegLanes = float __attribute__((vector_size(32)));
using MpegQuad = float __attribute__((vector_size(16)));
// Sixteen floats, for the widest registers.
using MpegWideLanes = float __attribute__((vector_size(64)));
// The same lanes as bits.
using MpegLaneBits = unsigned __attribute__((vector_size(32)));
using MpegQuadBits = unsigned __attribute__((vector_size(16)));

template <typename V>
constexpr int kMpegLaneCount = int(sizeof(V) / sizeof(float));

// The lanes the kernels take at a vector level: eight where the registers
// hold eight floats or more, four below.
template <standin::VectorLevel kLevel>
using MpegLanesAt = std::conditional_t<(standin::registerLanes(kLevel) >= 8), MpegLanes, MpegQuad>;

// A whole vector from or to floats on any 4-byte boundary, as one load or
// store: a memcpy between memory and memory can go in 16-byte pieces, and a
// wider load of what narrower stores have just written waits for them to
// drain.
template <typename V>
[[gnu::always_inline]] inline void mpegLoadLanes(const float* from, V* to) {
  using Unaligned [[gnu::aligned(alignof(float)), gnu::may_alias]] = V;
  *to = *reinterpret_cast<const Unaligned*>(from);
}
template <typename V>
[[gnu::always_inline]] inline void mpegStoreLanes(float* to, const V& value) {
  using Unaligned [[gnu::aligned(alignof(float)), gnu::may_alias]] = V;
  *reinterpret_cast<Unaligned*>(to) = value;
}

// Lanes 8..1 (4..1) of low followed by high: high[0], then low from its last
// lane down to lane 1.
[[gnu::always_inline]] inline void mpegReversedAcross(const MpegLanes& low, const MpegLanes& high,
                                                      MpegLanes* out) {
  *out = __builtin_shufflevector(low, high, 8, 7, 6, 5, 4, 3, 2, 1);
}
[[gnu::always_inline]] inline void mpegReversedAcross(const MpegQuad& low, const MpegQuad& high, MpegQuad* out) {
  *out = __builtin_shufflevector(low, high, 4, 3, 2, 1);
}

[[gnu::always_inline]] inline void mpegTranspose(MpegQuad* r) {
  const MpegQuad t0 = __builtin_shufflevector(r[0], r[1], 0, 4, 1, 5);
  const MpegQuad t1 = __builtin_shufflevector(r[0], r[1], 2, 6, 3, 7);
  const MpegQuad t2 = __builtin_shufflevector(r[2], r[3], 0, 4, 1, 5);
  const MpegQuad t3 = __builtin_shufflevector(r[2], r[3], 2, 6, 3, 7);
  r[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  r[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  r[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  r[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// Rows become columns: r[i][j] takes r[j][i]. Done in registers, so that
// every load and store stays a whole vector (a vector read of values just
// stored one by one waits for the stores to drain).
[[gnu::always_inline]] inline void mpegTranspose(MpegLanes* r) {
  MpegLanes t[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = __builtin_shufflevector(r[i], r[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
    t[i + 1] = __builtin_shufflevector(r[i], r[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
  }
  MpegLanes u[8];
  for (int i = 0; i < 8; i += 4) {
    for (int h = 0; h < 2; ++h) {
      u[i + 2 * h] = __builtin_shufflevector(t[i + h], t[i + h + 2], 0, 1, 8, 9, 4, 5, 12, 13);
      u[i + 2 * h + 1] = __builtin_shufflevector(t[i + h], t[i + h + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    }
  }
  for (int j = 0; j < 4; ++j) {
    r[j] = __builtin_shufflevector(u[j], u[j + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    r[j + 4] = __builtin_shufflevector(u[j], u[j + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
}

}  // namespace TUNE
