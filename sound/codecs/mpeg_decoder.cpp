#include "sound/codecs/mpeg_decoder.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/codecs/mpeg_lanes.h"
#include "sound/codecs/mpeg_tables.h"
#include "standin/vector_level.h"

namespace TUNE {

namespace {

// The 32 output sums over the 16 newest blocks of the ring, newest first
// from block offset: block b takes its taps from window row b and its values
// from the first half of its 64 when b is even, the second half when odd.
// Taken two blocks at a time so that no index depends on b's parity and every
// inner loop runs over contiguous memory.
[[gnu::always_inline]] inline void accumulateWindow(float* __restrict sums, const float* __restrict window,
                                                    const float* __restrict ring, int offset) {
  // Even and odd blocks in separate sums: one multiply-add per tap, and
  // chains of dependent additions half as long.
  float evenSums[32] = {};
  float oddSums[32] = {};
  for (int pair = 0; pair < 8; ++pair) {
    const float* evenTaps = window + 64 * pair;
    const float* oddTaps = evenTaps + 32;
    const float* evenValues = ring + 64 * ((offset + 2 * pair) & 15);
    const float* oddValues = ring + 64 * ((offset + 2 * pair + 1) & 15) + 32;
    for (int j = 0; j < 32; ++j) {
      evenSums[j] += evenTaps[j] * evenValues[j];
      oddSums[j] += oddTaps[j] * oddValues[j];
    }
  }
  for (int j = 0; j < 32; ++j) sums[j] = evenSums[j] + oddSums[j];
}

// Full scale is 32768 and values are rounded to nearest, halves away from
// zero (the standard's reference output, which a truncating conversion misses
// by half a step); overload clips. W values a vector: the half with the
// value's sign by its bits, the clipping as selects that are the vector
// minimum and maximum, then to 16 bits four at a time by a saturating pack,
// exact on clipped values.
template <int W>
[[gnu::always_inline]] inline void toPcm16(const float* __restrict sums, int16_t* __restrict out) {
  if constexpr (W >= 16) {
    // Sixteen lanes have a narrowing move that clips: the plain loop becomes it.
    for (int j = 0; j < 32; ++j) {
      float value = sums[j] * 32768.0f;
      value += std::copysign(0.5f, value);
      value = std::min(value, 32767.0f);
      value = std::max(value, -32768.0f);
      out[j] = int16_t(int(value));
    }
    return;
  }
  using V = standin::Lanes<float, W>;
  using Bits = standin::Lanes<unsigned, W>;
  using Ints = standin::Lanes<int, W>;
  alignas(64) int whole[32];
  for (int j = 0; j < 32; j += W) {
    V value;
    std::memcpy(&value, sums + j, sizeof value);
    value *= 32768.0f;
    Bits bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = (bits & 0x80000000u) | 0x3F000000u;  // 0.5 with the value's sign
    V half;
    std::memcpy(&half, &bits, sizeof half);
    value += half;
    value = 32767.0f < value ? 32767.0f : value;
    value = -32768.0f > value ? -32768.0f : value;
    const Ints rounded = __builtin_convertvector(value, Ints);
    std::memcpy(whole + j, &rounded, sizeof rounded);
  }
  for (int j = 0; j < 32; j += 8) {
    const __m128i words = _mm_packs_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(whole + j)),
                                          _mm_load_si128(reinterpret_cast<const __m128i*>(whole + j + 4)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), words);
  }
}

}  // namespace

void mpegSetupTables() {
  (void)mpegTables();
}

namespace {

// One value of up to eight (or four) time slots, slot s in lane s: the
// cosine transforms of consecutive slots are independent, so they run side
// by side.

// Cosine transform of n values by halving: the sums of mirrored pairs give
// the even outputs, their differences (scaled) the odd ones. Inlined whole.
template <int N, typename V>
[[gnu::always_inline]] inline void dctLanes(const V* in, V* out, const float* const* scales, int depth) {
  if constexpr (N == 1) {
    out[0] = in[0];
  } else {
    V sums[N / 2];
    V differences[N / 2];
    const float* scale = scales[depth];
#pragma GCC unroll 16
    for (int i = 0; i < N / 2; ++i) {
      sums[i] = in[i] + in[N - 1 - i];
      differences[i] = (in[i] - in[N - 1 - i]) * scale[i];
    }
    V even[N / 2];
    V odd[N / 2];
    dctLanes<N / 2>(sums, even, scales, depth + 1);
    dctLanes<N / 2>(differences, odd, scales, depth + 1);
#pragma GCC unroll 16
    for (int r = 0; r < N / 2; ++r) {
      out[2 * r] = even[r];
      out[2 * r + 1] = r + 1 < N / 2 ? odd[r] + odd[r + 1] : odd[r];
    }
  }
}

// The transforms of up to W slots (W lanes), slot s's 32 values at
// in + s * step: out[s][q] holds its outputs Wq..Wq+W-1. Lanes past the last
// slot repeat it.
template <typename V, int W = kMpegLaneCount<V>>
[[gnu::always_inline]] inline void dct32Slots(const MpegTables& tables, const float* in, size_t step, int slots,
                                              V (*out)[32 / W]) {
  const float* scales[5] = {tables.dctScale32, tables.dctScale16, tables.dctScale8, tables.dctScale4,
                            tables.dctScale2};
  V values[32];
  for (int q = 0; q < 32 / W; ++q) {
    for (int s = 0; s < W; ++s) {
      const size_t slot = size_t(s < slots ? s : slots - 1);
      std::memcpy(&values[W * q + s], in + slot * step + W * size_t(q), sizeof(V));
    }
    mpegTranspose(values + W * q);
  }
  V transformed[32];
  dctLanes<32>(values, transformed, scales, 0);
  for (int q = 0; q < 32 / W; ++q) {
    mpegTranspose(transformed + W * q);
    for (int s = 0; s < W; ++s) out[s][q] = transformed[W * q + s];
  }
}

// The synthesis block of one slot from its transform x[0..31] (x[Wq..Wq+W-1]
// in x[q]): x[16..32] (x[32] = 0), then -x[31..1], then -x[0..15]; every
// part a whole vector, the reversed ones taken across two.
template <typename V, int W = kMpegLaneCount<V>>
[[gnu::always_inline]] inline void fillBlock(float* block, const V* x) {
  constexpr int kHalf = 16 / W;
  const V zero = {};
  V parts[64 / W];
  for (int p = 0; p < kHalf; ++p) {
    V reversed;
    parts[p] = x[kHalf + p];
    mpegReversedAcross(x[2 * kHalf - p - 1], p == 0 ? zero : x[2 * kHalf - p], &reversed);
    parts[kHalf + p] = -reversed;
    mpegReversedAcross(x[kHalf - p - 1], x[kHalf - p], &reversed);
    parts[2 * kHalf + p] = -reversed;
    parts[3 * kHalf + p] = -x[p];
  }
  std::memcpy(block, parts, sizeof(parts));
}

// Slots W at a time through the cosine transform, then each through the window in vectors of
// kSumLanes sums.
template <typename V, int kSumLanes, int W = kMpegLaneCount<V>>
[[gnu::always_inline]] inline void synthesiseSlots(MpegDecoder& decoder, const float* subbandSamples,
                                                   int slots, int channels, int16_t* out) {
  const MpegTables& tables = mpegTables();
  const int stride = mpegOutputStride(decoder);
  for (int first = 0; first < slots; first += W) {
    const int count = slots - first < W ? slots - first : W;
    const float* samples = subbandSamples + size_t(first) * 64;
    V transformed[2][W][32 / W];
    for (int c = 0; c < channels; ++c) dct32Slots(tables, samples + 32 * c, 64, count, transformed[c]);
    for (int s = 0; s < count; ++s) {
      decoder.synthesisOffset = (decoder.synthesisOffset - 1) & 15;
      const int offset = decoder.synthesisOffset;
      alignas(16) int16_t converted[2][32];
      for (int c = 0; c < channels; ++c) {
        fillBlock(decoder.synthesis[c] + offset * 64, transformed[c][s]);
        alignas(16) float sums[32];
        accumulateWindow(sums, tables.synthesisWindow, decoder.synthesis[c], offset);
        toPcm16<kSumLanes>(sums, converted[c]);
      }
      if (channels == 2 && stride == 2 && kSumLanes >= 16) {
        for (int j = 0; j < 32; ++j) {
          out[2 * j] = converted[0][j];
          out[2 * j + 1] = converted[1][j];
        }
      } else if (channels == 2 && stride == 2) {
        for (int j = 0; j < 32; j += 8) {
          const __m128i left = _mm_load_si128(reinterpret_cast<const __m128i*>(converted[0] + j));
          const __m128i right = _mm_load_si128(reinterpret_cast<const __m128i*>(converted[1] + j));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * j), _mm_unpacklo_epi16(left, right));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * j + 8), _mm_unpackhi_epi16(left, right));
        }
      } else {
        for (int c = 0; c < channels; ++c) {
          for (int j = 0; j < 32; ++j) out[c + j * stride] = converted[c][j];
        }
      }
      out += stride * 32;
    }
  }
}

}  // namespace

void mpegDct32(const float* in, float* out) {
  MpegLanes transformed[8][4];
  dct32Slots(mpegTables(), in, 32, 1, transformed);
  std::memcpy(out, transformed[0], 32 * sizeof(float));
}

void mpegResetDecoder(MpegDecoder& decoder) {
  const MpegHeaderContext kept = decoder.context;
  const int stride = decoder.outputStride;
  std::memset(static_cast<void*>(&decoder), 0, sizeof(decoder));
  decoder.context.flags = kept.flags;
  decoder.context.waveChannels = kept.waveChannels;
  decoder.context.channelSlots = kept.channelSlots;
  decoder.context.latchedLayer = 0;
  decoder.context.previousFrameSize = -1;
  decoder.outputStride = stride;
  decoder.synthesisOffset = 1;
  decoder.bits.reset(decoder.frameData, 0);
}

int mpegOutputStride(const MpegDecoder& decoder) {
  return decoder.outputStride > 2 ? decoder.outputStride : decoder.header.channels;
}

namespace {

template <standin::VectorLevel kLevel>
[[gnu::always_inline]] inline void synthesiseAt(MpegDecoder& decoder, const float* subbandSamples, int slots,
                                                int channels, int16_t* out) {
  synthesiseSlots<MpegLanesAt<kLevel>, standin::registerLanes(kLevel)>(decoder, subbandSamples, slots,
                                                                       channels, out);
}

VECTOR_LEVEL_BUILDS(synthesise,
                    (MpegDecoder & decoder, const float* subbandSamples, int slots, int channels,
                     int16_t* out),
                    synthesiseAt, (decoder, subbandSamples, slots, channels, out))

}  // namespace

void mpegSynthesise(MpegDecoder& decoder, const float* subbandSamples, int slots, int channels,
                    int16_t* out) {
  synthesise(decoder, subbandSamples, slots, channels, out);
}

TUNE_RESULT mpegDecodeFrame(MpegDecoder& decoder, const uint8_t* frame, size_t frameBytes, int16_t* out,
                            size_t outSamples, uint32_t* bytesOut) {
  *bytesOut = 0;
  if (frameBytes < size_t(kMpegHeaderBytes)) return TUNE_ERR_FILE_BAD;
  if (decoder.pendingFrameSize == 0) {
    const TUNE_RESULT result =
        mpegCheckHeader(frame, decoder.header, decoder.context, nullptr, nullptr, nullptr);
    if (result != TUNE_OK) return result;
  }
  decoder.pendingFrameSize = 0;
  const int size = decoder.header.frameSize;
  if (frameBytes - kMpegHeaderBytes < size_t(size)) return TUNE_ERR_FILE_BAD;
  const size_t needed = size_t(mpegSamplesPerFrame(decoder.header) - 1) * size_t(mpegOutputStride(decoder)) +
                        size_t(decoder.header.channels);
  if (outSamples < needed) return TUNE_ERR_INVALID_PARAM;

  // The bit reader never looks past size: the rest of the buffer needs no clearing.
  std::memcpy(decoder.frameData, frame + kMpegHeaderBytes, size_t(size));
  decoder.bits.reset(decoder.frameData, size_t(size));
  // The CRC is not checked: a damaged frame shows up as bad side information.
  if (decoder.header.errorProtection) decoder.bits.getBits(16);

  TUNE_RESULT result = TUNE_OK;
  if (decoder.header.layer == 2) {
    result = mpegDecodeLayer2(decoder, out, bytesOut);
  } else if (decoder.header.layer == 3) {
    result = mpegDecodeLayer3(decoder, out, bytesOut);
  }
  decoder.context.previousFrameSize = size;
  return result;
}

}  // namespace TUNE
