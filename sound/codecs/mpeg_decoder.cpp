#include "sound/codecs/mpeg_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/codecs/mpeg_tables.h"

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
// by half a step); overload clips. Rounded before clipping and clipped by
// min/max so that the loop becomes vector code.
[[gnu::always_inline]] inline void toPcm16(const float* __restrict sums, int16_t* __restrict out) {
  for (int j = 0; j < 32; ++j) {
    float value = sums[j] * 32768.0f;
    value += std::copysign(0.5f, value);
    value = std::min(value, 32767.0f);
    value = std::max(value, -32768.0f);
    out[j] = int16_t(int(value));
  }
}

}  // namespace

void mpegSetupTables() {
  (void)mpegTables();
}

namespace {

// One value of up to eight time slots, slot s in lane s: the cosine
// transforms of consecutive slots are independent, so they run side by side.
using Lanes = float __attribute__((vector_size(32)));
constexpr int kSlotLanes = 8;

// Cosine transform of n values by halving: the sums of mirrored pairs give
// the even outputs, their differences (scaled) the odd ones. Inlined whole.
template <int N>
[[gnu::always_inline]] inline void dctLanes(const Lanes* in, Lanes* out, const float* const* scales, int depth) {
  if constexpr (N == 1) {
    out[0] = in[0];
  } else {
    Lanes sums[N / 2];
    Lanes differences[N / 2];
    const float* scale = scales[depth];
#pragma GCC unroll 16
    for (int i = 0; i < N / 2; ++i) {
      sums[i] = in[i] + in[N - 1 - i];
      differences[i] = (in[i] - in[N - 1 - i]) * scale[i];
    }
    Lanes even[N / 2];
    Lanes odd[N / 2];
    dctLanes<N / 2>(sums, even, scales, depth + 1);
    dctLanes<N / 2>(differences, odd, scales, depth + 1);
#pragma GCC unroll 16
    for (int r = 0; r < N / 2; ++r) {
      out[2 * r] = even[r];
      out[2 * r + 1] = r + 1 < N / 2 ? odd[r] + odd[r + 1] : odd[r];
    }
  }
}

// Rows become columns: r[i][j] takes r[j][i]. Done in registers, so that
// every load and store stays a whole vector (a vector read of values just
// stored one by one waits for the stores to drain).
[[gnu::always_inline]] inline void transpose8(Lanes* r) {
  Lanes t[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = __builtin_shufflevector(r[i], r[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
    t[i + 1] = __builtin_shufflevector(r[i], r[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
  }
  Lanes u[8];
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

// The transforms of up to eight slots, slot s's 32 values at in + s * step:
// out[s][q] holds its outputs 8q..8q+7. Lanes past the last slot repeat it.
[[gnu::always_inline]] inline void dct32Slots(const MpegTables& tables, const float* in, size_t step, int slots,
                                              Lanes (*out)[4]) {
  const float* scales[5] = {tables.dctScale32, tables.dctScale16, tables.dctScale8, tables.dctScale4,
                            tables.dctScale2};
  Lanes values[32];
  for (int q = 0; q < 4; ++q) {
    for (int s = 0; s < kSlotLanes; ++s) {
      const size_t slot = size_t(s < slots ? s : slots - 1);
      std::memcpy(&values[8 * q + s], in + slot * step + 8 * size_t(q), sizeof(Lanes));
    }
    transpose8(values + 8 * q);
  }
  Lanes transformed[32];
  dctLanes<32>(values, transformed, scales, 0);
  for (int q = 0; q < 4; ++q) {
    transpose8(transformed + 8 * q);
    for (int s = 0; s < kSlotLanes; ++s) out[s][q] = transformed[8 * q + s];
  }
}

// The synthesis block of one slot from its transform x[0..31] (x[8q..8q+7]
// in x[q]): x[16..32] (x[32] = 0), then -x[31..1], then -x[0..15]; every
// part a whole vector, the reversed ones taken across two.
[[gnu::always_inline]] inline void fillBlock(float* block, const Lanes* x) {
  const Lanes zero = {};
  // Lanes 8..1 of low followed by high: high[0], low[7], ..., low[1].
#define MPEG_REVERSED_ACROSS(low, high) __builtin_shufflevector(low, high, 8, 7, 6, 5, 4, 3, 2, 1)
  const Lanes parts[8] = {x[2],
                          x[3],
                          MPEG_REVERSED_ACROSS(-x[3], zero),
                          -MPEG_REVERSED_ACROSS(x[2], x[3]),
                          -MPEG_REVERSED_ACROSS(x[1], x[2]),
                          -MPEG_REVERSED_ACROSS(x[0], x[1]),
                          -x[0],
                          -x[1]};
#undef MPEG_REVERSED_ACROSS
  std::memcpy(block, parts, sizeof(parts));
}

}  // namespace

void mpegDct32(const float* in, float* out) {
  Lanes transformed[kSlotLanes][4];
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

MPEG_WIDE_VECTOR_CLONES
void mpegSynthesise(MpegDecoder& decoder, const float* subbandSamples, int slots, int channels, int16_t* out) {
  const MpegTables& tables = mpegTables();
  const int stride = mpegOutputStride(decoder);
  for (int first = 0; first < slots; first += kSlotLanes) {
    const int count = slots - first < kSlotLanes ? slots - first : kSlotLanes;
    const float* samples = subbandSamples + size_t(first) * 64;
    Lanes transformed[2][kSlotLanes][4];
    for (int c = 0; c < channels; ++c) dct32Slots(tables, samples + 32 * c, 64, count, transformed[c]);
    for (int s = 0; s < count; ++s) {
      decoder.synthesisOffset = (decoder.synthesisOffset - 1) & 15;
      const int offset = decoder.synthesisOffset;
      alignas(16) int16_t converted[2][32];
      for (int c = 0; c < channels; ++c) {
        fillBlock(decoder.synthesis[c] + offset * 64, transformed[c][s]);
        alignas(16) float sums[32];
        accumulateWindow(sums, tables.synthesisWindow, decoder.synthesis[c], offset);
        toPcm16(sums, converted[c]);
      }
      if (channels == 2 && stride == 2) {
        for (int j = 0; j < 32; ++j) {
          out[2 * j] = converted[0][j];
          out[2 * j + 1] = converted[1][j];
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
