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

using Lanes = float __attribute__((vector_size(32)));

// Cosine transform of n values by halving: the sums of mirrored pairs give
// the even outputs, their differences (scaled) the odd ones. Inlined whole,
// so the halves' small arrays live in registers; store(m, value) takes
// output m.
template <int N, typename Store>
[[gnu::always_inline]] inline void dctRecursive(const float* in, Store&& store, const float* const* scales,
                                                int depth) {
  if constexpr (N == 1) {
    store(0, in[0]);
  } else {
    float sums[N / 2];
    float differences[N / 2];
    const float* scale = scales[depth];
    if constexpr (N >= 16) {
      // The two widest stages eight pairs at a time, the mirrored half
      // reversed in a vector.
      for (int h = 0; h < N / 16; ++h) {
        Lanes low;
        Lanes high;
        Lanes factor;
        std::memcpy(&low, in + 8 * h, sizeof(low));
        std::memcpy(&high, in + N - 8 - 8 * h, sizeof(high));
        std::memcpy(&factor, scale + 8 * h, sizeof(factor));
        high = __builtin_shufflevector(high, high, 7, 6, 5, 4, 3, 2, 1, 0);
        const Lanes sum = low + high;
        const Lanes difference = (low - high) * factor;
        std::memcpy(sums + 8 * h, &sum, sizeof(sum));
        std::memcpy(differences + 8 * h, &difference, sizeof(difference));
      }
    } else {
      for (int i = 0; i < N / 2; ++i) {
        sums[i] = in[i] + in[N - 1 - i];
        differences[i] = (in[i] - in[N - 1 - i]) * scale[i];
      }
    }
    float even[N / 2];
    float odd[N / 2];
    dctRecursive<N / 2>(sums, [&](int r, float value) { even[r] = value; }, scales, depth + 1);
    dctRecursive<N / 2>(differences, [&](int r, float value) { odd[r] = value; }, scales, depth + 1);
#pragma GCC unroll 16
    for (int r = 0; r < N / 2; ++r) {
      store(2 * r, even[r]);
      store(2 * r + 1, odd[r] + (r + 1 < N / 2 ? odd[r + 1] : 0.0f));
    }
  }
}

template <typename Store>
[[gnu::always_inline]] inline void dct32(const MpegTables& tables, const float* in, Store&& store) {
  const float* scales[5] = {tables.dctScale32, tables.dctScale16, tables.dctScale8, tables.dctScale4,
                            tables.dctScale2};
  dctRecursive<32>(in, store, scales, 0);
}

}  // namespace

void mpegDct32(const float* in, float* out) {
  dct32(mpegTables(), in, [out](int m, float value) { out[m] = value; });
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
void mpegSynthesise(MpegDecoder& decoder, const float* subbandSamples, int channels, int16_t* out) {
  const MpegTables& tables = mpegTables();
  const int stride = mpegOutputStride(decoder);
  decoder.synthesisOffset = (decoder.synthesisOffset - 1) & 15;
  const int offset = decoder.synthesisOffset;
  alignas(16) int16_t converted[2][32];
  for (int c = 0; c < channels; ++c) {
    const float* samples = subbandSamples + 32 * c;
    // The transform's outputs x[0..31] go straight to their places in the
    // block, so no copy reads them back: the block holds x[16..32] (x[32] = 0),
    // then -x[31..1], then -x[0..15].
    float* block = decoder.synthesis[c] + offset * 64;
    block[16] = 0.0f;
    dct32(tables, samples, [block](int m, float value) {
      if (m == 0) {
        block[48] = -value;
      } else if (m < 16) {
        block[48 - m] = -value;
        block[48 + m] = -value;
      } else if (m == 16) {
        block[0] = value;
        block[32] = -value;
      } else {
        block[m - 16] = value;
        block[48 - m] = -value;
      }
    });

    alignas(16) float sums[32];
    accumulateWindow(sums, tables.synthesisWindow, decoder.synthesis[c], offset);
    toPcm16(sums, converted[c]);
  }
  if (channels == 2 && stride == 2) {
    for (int j = 0; j < 32; ++j) {
      out[2 * j] = converted[0][j];
      out[2 * j + 1] = converted[1][j];
    }
    return;
  }
  for (int c = 0; c < channels; ++c) {
    for (int j = 0; j < 32; ++j) out[c + j * stride] = converted[c][j];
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
