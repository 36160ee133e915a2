#include "sound/codecs/mpeg_decoder.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "sound/codecs/mpeg_lanes.h"
#include "sound/codecs/mpeg_tables.h"
#include "standin/vector_level.h"

namespace TUNE {

namespace {

// The 32 output sums of each of kChannels rings (channel c's at ring + c *
// kMpegSynthesisFloats) over their 16 newest blocks, newest first from block
// offset (each ring stored twice over: no index wraps): block b takes its
// taps from window row b and its values from the first half of its 64 when b
// is even, the second half when odd. Taken two blocks at a time so that no
// index depends on b's parity and every load is a whole vector of kLanes; the
// channels side by side, so that each tap loaded serves both, two vectors of
// outputs at a time (eight sums in registers).
template <int kChannels, int kLanes>
[[gnu::always_inline]] inline void accumulateWindow(float (*sums)[32], const float* window, const float* ring,
                                                    int offset) {
  using S = std::conditional_t<kLanes == 16, MpegWideLanes, MpegLanes>;
  static_assert(kMpegLaneCount<S> == kLanes);
  for (int first = 0; first < 32; first += 2 * kLanes) {
    // Even and odd blocks in separate sums: one multiply-add per tap, and
    // chains of dependent additions half as long.
    S evenSums[kChannels][2] = {};
    S oddSums[kChannels][2] = {};
    for (int pair = 0; pair < 8; ++pair) {
      for (int v = 0; v < 2; ++v) {
        const int at = first + v * kLanes;
        S evenTaps, oddTaps;
        mpegLoadLanes(window + 64 * pair + at, &evenTaps);
        mpegLoadLanes(window + 64 * pair + 32 + at, &oddTaps);
        for (int c = 0; c < kChannels; ++c) {
          const float* blocks = ring + c * kMpegSynthesisFloats + 64 * (offset + 2 * pair);
          S evenValues, oddValues;
          mpegLoadLanes(blocks + at, &evenValues);
          mpegLoadLanes(blocks + 64 + 32 + at, &oddValues);
          evenSums[c][v] += evenTaps * evenValues;
          oddSums[c][v] += oddTaps * oddValues;
        }
      }
    }
    for (int c = 0; c < kChannels; ++c) {
      for (int v = 0; v < 2; ++v) mpegStoreLanes(sums[c] + first + v * kLanes, evenSums[c][v] + oddSums[c][v]);
    }
  }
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

// Two synthesis kernels, by the width of the vector registers. With eight
// lanes and more, each slot's window sums are vectors of its outputs over a
// ring of history blocks: a tap and a history value loaded for each
// multiply-add costs little against lanes that wide. With four lanes the
// loads would outnumber the arithmetic: there the slots run side by side, one
// per lane, over series of the transform outputs by slot, and each window tap
// and each history value serves several multiply-adds.

// A butterfly scale as a vector: four lanes take the table's four copies as
// they stand, wider vectors a copy of one.
template <typename V>
[[gnu::always_inline]] inline void scaleLanes(const float* scale, V* out) {
  if constexpr (kMpegLaneCount<V> == 4) {
    std::memcpy(out, __builtin_assume_aligned(scale, 16), sizeof(V));
  } else {
    for (int lane = 0; lane < kMpegLaneCount<V>; ++lane) (*out)[lane] = scale[0];
  }
}

// Cosine transform of n values by halving: the sums of mirrored pairs give
// the even outputs, their differences (scaled) the odd ones; scales holds the
// n / 2 scales of this size followed by those of the smaller ones. Inlined
// whole; output m goes to put(m, value), so that the outputs land where they
// are used without a copy, the even ones as soon as they are known (fewer
// vectors to hold at once).
template <int N, typename V, typename Put>
[[gnu::always_inline]] inline void dctLanes(const V* in, const float (*scales)[4], Put&& put) {
  if constexpr (N == 1) {
    put(0, in[0]);
  } else {
    V half[N / 2];
#pragma GCC unroll 16
    for (int i = 0; i < N / 2; ++i) half[i] = in[i] + in[N - 1 - i];
    dctLanes<N / 2>(half, scales + N / 2, [&put](int m, const V& value) { put(2 * m, value); });
#pragma GCC unroll 16
    for (int i = 0; i < N / 2; ++i) {
      V scale;
      scaleLanes(scales[i], &scale);
      half[i] = (in[i] - in[N - 1 - i]) * scale;
    }
    V odd[N / 2];
    dctLanes<N / 2>(half, scales + N / 2, [&odd](int m, const V& value) { odd[m] = value; });
#pragma GCC unroll 16
    for (int r = 0; r < N / 2; ++r) put(2 * r + 1, r + 1 < N / 2 ? odd[r] + odd[r + 1] : odd[r]);
  }
}

// The transforms of W slots side by side, the 32 values of lane s's slot at
// lanes[s]: output m of every slot to put(m, vector).
template <typename V, typename Put, int W = kMpegLaneCount<V>>
[[gnu::always_inline]] inline void dct32Lanes(const MpegTables& tables, const float* const* lanes, Put&& put) {
  V values[32];
  for (int q = 0; q < 32 / W; ++q) {
    for (int s = 0; s < W; ++s) mpegLoadLanes(lanes[s] + W * q, &values[W * q + s]);
    mpegTranspose(values + W * q);
  }
  dctLanes<32>(values, tables.dctScales, put);
}

// The same for up to W slots, slot s's values at in + s * step; lanes past
// the last slot repeat it.
template <typename V, typename Put, int W = kMpegLaneCount<V>>
[[gnu::always_inline]] inline void dct32Lanes(const MpegTables& tables, const float* in, size_t step, int slots,
                                              Put&& put) {
  const float* lanes[W];
  for (int s = 0; s < W; ++s) lanes[s] = in + size_t(s < slots ? s : slots - 1) * step;
  dct32Lanes<V>(tables, lanes, put);
}

// Output m of the transform into x[m].
template <typename V>
[[gnu::always_inline]] inline auto intoArray(V* x) {
  return [x](int m, const V& value) { x[m] = value; };
}

// The ring kernel (eight lanes and more), its window sums accumulateWindow's.

// The synthesis block of one slot from its transform x[0..31] (x[Wq..Wq+W-1]
// in x[q]): x[16..32] (x[32] = 0), then -x[31..1], then -x[0..15]; every
// part a whole vector, the reversed ones taken across two. Stored at block
// and again 16 blocks on (the ring's second copy), in vectors as wide as the
// window's loads of kLoadLanes: it reads the block back at once, and a wider
// load of narrower stores still in flight waits for them to drain.
template <int kLoadLanes, typename V, int W = kMpegLaneCount<V>>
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
  if constexpr (kLoadLanes == 2 * W && W == 8) {
    for (int p = 0; p < 64 / W; p += 2) {
      const MpegWideLanes both = __builtin_shufflevector(parts[p], parts[p + 1], 0, 1, 2, 3, 4, 5, 6, 7, 8, 9,
                                                         10, 11, 12, 13, 14, 15);
      mpegStoreLanes(block + W * p, both);
      mpegStoreLanes(block + 16 * 64 + W * p, both);
    }
  } else {
    for (int p = 0; p < 64 / W; ++p) {
      mpegStoreLanes(block + W * p, parts[p]);
      mpegStoreLanes(block + 16 * 64 + W * p, parts[p]);
    }
  }
}

// Stereo slots of 32 samples per channel, interleaved into out.
[[gnu::always_inline]] inline void interleaveStereo(const int16_t* left, const int16_t* right, int16_t* out) {
  for (int j = 0; j < 32; j += 8) {
    const __m128i l = _mm_load_si128(reinterpret_cast<const __m128i*>(left + j));
    const __m128i r = _mm_load_si128(reinterpret_cast<const __m128i*>(right + j));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * j), _mm_unpacklo_epi16(l, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * j + 8), _mm_unpackhi_epi16(l, r));
  }
}

// Slots W at a time through the cosine transform, then each through the
// window in vectors of kSumLanes sums.
template <typename V, int kSumLanes, int W = kMpegLaneCount<V>>
[[gnu::always_inline]] inline void synthesiseRing(MpegDecoder& decoder, const float* subbandSamples, int slots,
                                                  int channels, int16_t* out) {
  const MpegTables& tables = mpegTables();
  const int stride = mpegOutputStride(decoder);
  for (int first = 0; first < slots; first += W) {
    const int count = slots - first < W ? slots - first : W;
    const float* samples = subbandSamples + size_t(first) * 64;
    V transformed[2][W][32 / W];
    for (int c = 0; c < channels; ++c) {
      V x[32];
      dct32Lanes<V>(tables, samples + 32 * c, 64, count, intoArray(x));
      for (int q = 0; q < 32 / W; ++q) {
        mpegTranspose(x + W * q);
        for (int s = 0; s < W; ++s) transformed[c][s][q] = x[W * q + s];
      }
    }
    for (int s = 0; s < count; ++s) {
      decoder.synthesisOffset = (decoder.synthesisOffset - 1) & 15;
      const int offset = decoder.synthesisOffset;
      alignas(16) int16_t converted[2][32];
      alignas(64) float sums[2][32];
      for (int c = 0; c < channels; ++c) fillBlock<kSumLanes>(decoder.synthesis[c] + offset * 64, transformed[c][s]);
      if (channels == 2) {
        accumulateWindow<2, kSumLanes>(sums, tables.synthesisWindow, decoder.synthesis[0], offset);
      } else {
        accumulateWindow<1, kSumLanes>(sums, tables.synthesisWindow, decoder.synthesis[0], offset);
      }
      for (int c = 0; c < channels; ++c) toPcm16<kSumLanes>(sums[c], converted[c]);
      if (channels == 2 && stride == 2 && kSumLanes >= 16) {
        for (int j = 0; j < 32; ++j) {
          out[2 * j] = converted[0][j];
          out[2 * j + 1] = converted[1][j];
        }
      } else if (channels == 2 && stride == 2) {
        interleaveStereo(converted[0], converted[1], out);
      } else {
        for (int c = 0; c < channels; ++c) {
          for (int j = 0; j < 32; ++j) out[c + j * stride] = converted[c][j];
        }
      }
      out += stride * 32;
    }
  }
}

// The series kernel (four lanes). The history of a channel: output m of the
// transform of slot t at series[m * kMpegSynthesisSpan + t].

[[gnu::always_inline]] inline MpegQuad loadQuad(const float* from) {
  MpegQuad value;
  std::memcpy(&value, from, sizeof value);
  return value;
}

// The floats of one channel's history from the other's.
constexpr int kChannelFloats = kMpegSynthesisFloats;
static_assert(sizeof(MpegDecoder::synthesis[0]) == kChannelFloats * sizeof(float));

// Four consecutive slots of a series, or with kPairs two of them and the
// same two of the second channel's series.
template <bool kPairs>
[[gnu::always_inline]] inline MpegQuad loadSlots(const float* from) {
  if constexpr (kPairs) {
    const __m128 first = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(from));
    const __m128 both = _mm_loadh_pi(first, reinterpret_cast<const __m64*>(from + kChannelFloats));
    MpegQuad value;
    std::memcpy(&value, &both, sizeof value);
    return value;
  } else {
    return loadQuad(from);
  }
}

// A tap vector of the table (every quad of it on a 16-byte boundary, so that
// SSE multiplies take it straight from memory).
[[gnu::always_inline]] inline MpegQuad loadTap(const float* from) {
  return loadQuad(static_cast<const float*>(__builtin_assume_aligned(from, 16)));
}

// Sums of one series (its values for G vectors of slots at series + 4g)
// weighed by one or two tap columns over the eight taps p, in order of p, tap
// p taking the values 2p slots before. A pass holds its 2G sums and the taps
// of one p in registers: sixteen SSE registers take them all. Each sum starts
// at its first product: adding that to zero could change no more than the
// sign of a zero sum, and both zeros give the same sample.
template <int G, bool kPairs, int kColumns>
[[gnu::always_inline]] inline void seriesSums(const float (*taps)[4][4], const int (&columns)[kColumns],
                                              const float* series, MpegQuad (*out)[G]) {
#pragma GCC unroll 8
  for (int p = 0; p < 8; ++p) {
    MpegQuad tap[kColumns];
    for (int k = 0; k < kColumns; ++k) tap[k] = loadTap(taps[p][columns[k]]);
    for (int g = 0; g < G; ++g) {
      const MpegQuad values = loadSlots<kPairs>(series + 4 * g - 2 * p);
      for (int k = 0; k < kColumns; ++k) {
        const MpegQuad product = tap[k] * values;
        out[k][g] = p == 0 ? product : out[k][g] + product;
      }
    }
  }
}

// The 32 window sums (times full scale) of G * 4 slots whose transforms stand
// at position t of the series (the slots before them at t - 1, t - 2...):
// output j of slots t + 4g.. in sums[g][j]; with kPairs, of slots t and
// t + 1 of both channels. Outputs m and 32 - m weigh the same two series;
// each tap serves G vectors of slots.
template <int G, bool kPairs = false>
[[gnu::always_inline]] inline void windowQuads(const MpegTables& tables, const float* series, int t,
                                               MpegQuad (*sums)[32]) {
  const float(*taps)[8][4][4] = tables.synthesisTaps;
  {
    const float* edgeSeries = series + 16 * kMpegSynthesisSpan + t;
    MpegQuad edge[1][G], edgeOdd[1][G], middle[1][G];
    seriesSums<G, kPairs>(taps[0], {0}, edgeSeries, edge);
    seriesSums<G, kPairs>(taps[0], {1}, edgeSeries - 1, edgeOdd);
    for (int g = 0; g < G; ++g) sums[g][0] = edge[0][g] + edgeOdd[0][g];
    seriesSums<G, kPairs>(taps[0], {3}, series + t - 1, middle);
    for (int g = 0; g < G; ++g) sums[g][16] = middle[0][g];
  }
  for (int m = 1; m < 16; ++m) {
    // Low and high outputs of the even series, then of the odd one.
    MpegQuad even[2][G], odd[2][G];
    seriesSums<G, kPairs>(taps[m], {0, 2}, series + (16 + m) * kMpegSynthesisSpan + t, even);
    for (int g = 0; g < G; ++g) {
      sums[g][m] = even[0][g];
      sums[g][32 - m] = even[1][g];
    }
    seriesSums<G, kPairs>(taps[m], {1, 3}, series + (16 - m) * kMpegSynthesisSpan + t - 1, odd);
    for (int g = 0; g < G; ++g) {
      sums[g][m] = sums[g][m] + odd[0][g];
      sums[g][32 - m] = sums[g][32 - m] + odd[1][g];
    }
  }
}

// Rows become columns in four rows of four 32-bit values.
[[gnu::always_inline]] inline void transposeWords(__m128i* r) {
  const __m128i t0 = _mm_unpacklo_epi32(r[0], r[1]);
  const __m128i t1 = _mm_unpacklo_epi32(r[2], r[3]);
  const __m128i t2 = _mm_unpackhi_epi32(r[0], r[1]);
  const __m128i t3 = _mm_unpackhi_epi32(r[2], r[3]);
  r[0] = _mm_unpacklo_epi64(t0, t1);
  r[1] = _mm_unpackhi_epi64(t0, t1);
  r[2] = _mm_unpacklo_epi64(t2, t3);
  r[3] = _mm_unpackhi_epi64(t2, t3);
}

// The 16-bit samples of four slot-channels from their sums, already at full
// scale (output j of every lane in sums[j]): lane s's 32 at rows[s]. Rounded
// and clipped as toPcm16 does, the low end by the conversion and the pack:
// a value below the 32-bit range (or NaN, kept by the minimum) converts to
// the lowest 32-bit value, which packs to the lowest sample.
[[gnu::always_inline]] inline void quadSamples(const MpegQuad* sums, int16_t* const* rows) {
  const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(int(0x80000000u)));
  const __m128 half = _mm_set1_ps(0.5f);
  for (int j = 0; j < 32; j += 8) {
    __m128i words[8];
    for (int k = 0; k < 8; ++k) {
      __m128 value;
      std::memcpy(&value, &sums[j + k], sizeof value);
      value = _mm_add_ps(value, _mm_or_ps(_mm_and_ps(value, sign), half));
      value = _mm_min_ps(_mm_set1_ps(32767.0f), value);
      words[k] = _mm_cvttps_epi32(value);
    }
    transposeWords(words);
    transposeWords(words + 4);
    for (int s = 0; s < 4; ++s) {
      _mm_store_si128(reinterpret_cast<__m128i*>(rows[s] + j), _mm_packs_epi32(words[s], words[4 + s]));
    }
  }
}

// One pass of at most kMpegSynthesisRun slots: every slot's transform into
// the series, then the slots through the window (sixteen at a time while
// they last, then four), then the pass's last slots kept as the history of
// the next. Two slots left over in stereo take one vector for both channels.
[[gnu::always_inline]] inline void synthesiseSeriesRun(MpegDecoder& decoder, const float* subbandSamples,
                                                       int slots, int channels, int stride, int16_t* out) {
  const MpegTables& tables = mpegTables();
  const bool pairs = channels == 2 && slots % 4 == 2;
  const int alone = pairs ? slots - 2 : slots;
  for (int c = 0; c < channels; ++c) {
    for (int first = 0; first < alone; first += 4) {
      float* slotsAt = decoder.synthesis[c] + kMpegSynthesisKept + first;
      dct32Lanes<MpegQuad>(tables, subbandSamples + size_t(first) * 64 + 32 * c, 64, std::min(4, alone - first),
                           [slotsAt](int m, const MpegQuad& value) {
                             std::memcpy(slotsAt + m * kMpegSynthesisSpan, &value, sizeof value);
                           });
    }
  }
  if (pairs) {
    const float* in = subbandSamples + size_t(alone) * 64;
    const float* lanes[4] = {in, in + 64, in + 32, in + 96};
    float* slotsAt = decoder.synthesis[0] + kMpegSynthesisKept + alone;
    dct32Lanes<MpegQuad>(tables, lanes, [slotsAt](int m, const MpegQuad& x) {
      __m128 value;
      std::memcpy(&value, &x, sizeof value);
      float* at = slotsAt + m * kMpegSynthesisSpan;
      _mm_storel_pi(reinterpret_cast<__m64*>(at), value);
      _mm_storeh_pi(reinterpret_cast<__m64*>(at + kChannelFloats), value);
    });
  }
  for (int first = 0; first < slots;) {
    const int left = slots - first;
    alignas(16) int16_t pcm[16][2][32];
    MpegQuad sums[4][32];
    int count;
    if (left >= 16) {
      count = 16;
      for (int c = 0; c < channels; ++c) {
        windowQuads<4>(tables, decoder.synthesis[c], kMpegSynthesisKept + first, sums);
        for (int g = 0; g < 4; ++g) {
          int16_t* const rows[4] = {pcm[4 * g][c], pcm[4 * g + 1][c], pcm[4 * g + 2][c], pcm[4 * g + 3][c]};
          quadSamples(sums[g], rows);
        }
      }
    } else if (pairs && left == 2) {
      count = 2;
      windowQuads<1, true>(tables, decoder.synthesis[0], kMpegSynthesisKept + first, sums);
      int16_t* const rows[4] = {pcm[0][0], pcm[1][0], pcm[0][1], pcm[1][1]};
      quadSamples(sums[0], rows);
    } else {
      count = std::min(4, left);
      for (int c = 0; c < channels; ++c) {
        windowQuads<1>(tables, decoder.synthesis[c], kMpegSynthesisKept + first, sums);
        int16_t* const rows[4] = {pcm[0][c], pcm[1][c], pcm[2][c], pcm[3][c]};
        quadSamples(sums[0], rows);
      }
    }
    for (int s = 0; s < count; ++s) {
      int16_t* slotOut = out + size_t(first + s) * 32 * size_t(stride);
      if (channels == 2 && stride == 2) {
        interleaveStereo(pcm[s][0], pcm[s][1], slotOut);
      } else {
        for (int c = 0; c < channels; ++c) {
          for (int j = 0; j < 32; ++j) slotOut[c + j * stride] = pcm[s][c][j];
        }
      }
    }
    first += count;
  }
  for (int c = 0; c < channels; ++c) {
    for (int m = 0; m < 32; ++m) {
      // All loaded before any store: the two ranges overlap when slots < 16.
      float* series = decoder.synthesis[c] + m * kMpegSynthesisSpan;
      MpegQuad kept[kMpegSynthesisKept / 4];
      for (int q = 0; q < kMpegSynthesisKept / 4; ++q) kept[q] = loadQuad(series + slots + 4 * q);
      for (int q = 0; q < kMpegSynthesisKept / 4; ++q) mpegStoreLanes(series + 4 * q, kept[q]);
    }
  }
}

[[gnu::always_inline]] inline void synthesiseSeries(MpegDecoder& decoder, const float* subbandSamples, int slots,
                                                    int channels, int16_t* out) {
  const int stride = mpegOutputStride(decoder);
  for (int first = 0; first < slots; first += kMpegSynthesisRun) {
    synthesiseSeriesRun(decoder, subbandSamples + size_t(first) * 64, std::min(kMpegSynthesisRun, slots - first),
                        channels, stride, out + size_t(first) * 32 * size_t(stride));
  }
}

}  // namespace

void mpegDct32(const float* in, float* out) {
  dct32Lanes<MpegQuad>(mpegTables(), in, 32, 1, [out](int m, const MpegQuad& value) { out[m] = value[0]; });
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
  if constexpr (standin::registerLanes(kLevel) >= 8) {
    synthesiseRing<MpegLanes, standin::registerLanes(kLevel)>(decoder, subbandSamples, slots, channels, out);
  } else {
    synthesiseSeries(decoder, subbandSamples, slots, channels, out);
  }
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

  // The bit reader never looks past size (peekWordPaddedAt reads into the
  // buffer's 8 spare bytes, for bits it does not use): the rest of the buffer
  // needs no clearing.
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
