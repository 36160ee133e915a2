#include "sound/dsp/tune_resample_kernels.h"

#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TUNE {
namespace {

constexpr float kFractionScale = 2.3283064e-10f;  // 2^-32
constexpr float kScale8 = 0.0078125f;
constexpr float kScale16 = 3.0517578e-5f;
constexpr float kScale24 = 1.1920929e-7f;
constexpr float kScale32 = 4.656613e-10f;

// One source sample as an unscaled float; `index` counts samples, not frames.
struct Read8 {
  static constexpr float kScale = kScale8;
  static float at(const void* s, uint64_t index) { return static_cast<const int8_t*>(s)[index]; }
};
struct Read16 {
  static constexpr float kScale = kScale16;
  static float at(const void* s, uint64_t index) { return static_cast<const int16_t*>(s)[index]; }
};
struct Read24 {
  static constexpr float kScale = kScale24;
  static float at(const void* s, uint64_t index) {
    const uint8_t* b = static_cast<const uint8_t*>(s) + index * 3;
    // Sign-extend from bit 23 by placing the three bytes in the top of a 32-bit word.
    const uint32_t word = (uint32_t{b[0]} << 8) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 24);
    int32_t value;
    std::memcpy(&value, &word, sizeof value);
    return static_cast<float>(value >> 8);
  }
};
struct Read32 {
  static constexpr float kScale = kScale32;
  static float at(const void* s, uint64_t index) {
    return static_cast<float>(static_cast<const int32_t*>(s)[index]);
  }
};
struct ReadFloat {
  static constexpr float kScale = 1.0f;
  static float at(const void* s, uint64_t index) { return static_cast<const float*>(s)[index]; }
};

// The per-frame loops. kChannels fixes the channel count at compile time (1 or 2); 0 takes it from
// `channels`. Every shape computes each sample with the same operations in the same order, so the
// fixed shapes give exactly the results of the run-time loop.
template <typename Reader, int kChannels>
void pointSample(float* out, unsigned frames, const void* source, uint64_t* position, uint64_t step,
                 int channels) {
  const int count = kChannels ? kChannels : channels;
  uint64_t pos = *position;
  for (unsigned n = 0; n < frames; ++n) {
    const uint64_t base = (pos >> 32) * static_cast<uint64_t>(count);
    for (int c = 0; c < count; ++c) {
      out[c] = Reader::kScale * Reader::at(source, base + c);
    }
    out += count;
    pos += step;
  }
  *position = pos;
}

template <typename Reader, int kChannels>
void linear(float* out, unsigned frames, const void* source, uint64_t* position, uint64_t step,
            int channels) {
  const int count = kChannels ? kChannels : channels;
  uint64_t pos = *position;
  for (unsigned n = 0; n < frames; ++n) {
    const uint64_t base = (pos >> 32) * static_cast<uint64_t>(count);
    const float f = static_cast<float>(static_cast<uint32_t>(pos)) * kFractionScale;
    for (int c = 0; c < count; ++c) {
      const float a = Reader::at(source, base + c);
      const float b = Reader::at(source, base + count + c);
      out[c] = Reader::kScale * (a * (1.0f - f) + b * f);
    }
    out += count;
    pos += step;
  }
  *position = pos;
}

#if defined(__SSE2__)

// Four output frames per step on the vector unit. The fractions of the four positions are
// converted together (the low word split in two 16-bit halves, each exact as a float, so their sum
// is rounded once, exactly as the scalar conversion rounds), the source samples are gathered by
// `Pairs`, and the blend runs in the scalar loop's order. The last 0-3 frames go through the scalar
// loop.
template <typename Pairs, int kChannels>
void linearVector(float* out, unsigned frames, const void* source, uint64_t* position, uint64_t step) {
  using Reader = typename Pairs::Reader;
  uint64_t pos = *position;
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 fractionScale = _mm_set1_ps(kFractionScale);
  const __m128 scale = _mm_set1_ps(Reader::kScale);
  const __m128 half = _mm_set1_ps(65536.0f);
  const __m128i low16 = _mm_set1_epi32(0xFFFF);
  for (unsigned n = frames / 4; n > 0; --n) {
    uint64_t p[4];
    p[0] = pos;
    p[1] = p[0] + step;
    p[2] = p[1] + step;
    p[3] = p[2] + step;
    pos = p[3] + step;
    const __m128i low = _mm_setr_epi32(
        static_cast<int>(static_cast<uint32_t>(p[0])), static_cast<int>(static_cast<uint32_t>(p[1])),
        static_cast<int>(static_cast<uint32_t>(p[2])), static_cast<int>(static_cast<uint32_t>(p[3])));
    const __m128 fraction = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(low, 16)), half),
                                       _mm_cvtepi32_ps(_mm_and_si128(low, low16)));
    const __m128 f = _mm_mul_ps(fraction, fractionScale);
    const __m128 g = _mm_sub_ps(one, f);
    const uint64_t frame[4] = {p[0] >> 32, p[1] >> 32, p[2] >> 32, p[3] >> 32};
    __m128 result[kChannels];
    for (int c = 0; c < kChannels; ++c) {
      __m128 a, b;
      Pairs::load(source, frame, c, a, b);
      result[c] = _mm_mul_ps(scale, _mm_add_ps(_mm_mul_ps(a, g), _mm_mul_ps(b, f)));
    }
    if constexpr (kChannels == 1) {
      _mm_storeu_ps(out, result[0]);
    } else {
      _mm_storeu_ps(out, _mm_unpacklo_ps(result[0], result[1]));
      _mm_storeu_ps(out + 4, _mm_unpackhi_ps(result[0], result[1]));
    }
    out += 4 * kChannels;
  }
  *position = pos;
  linear<Reader, kChannels>(out, frames % 4, source, position, step, kChannels);
}

// Gathers channel c of the four frames and of the frames after them, one sample at a time.
template <typename R, int kChannels>
struct GatherPairs {
  using Reader = R;
  static void load(const void* s, const uint64_t (&frame)[4], int c, __m128& a, __m128& b) {
    const uint64_t i0 = frame[0] * kChannels + c, i1 = frame[1] * kChannels + c;
    const uint64_t i2 = frame[2] * kChannels + c, i3 = frame[3] * kChannels + c;
    a = _mm_setr_ps(R::at(s, i0), R::at(s, i1), R::at(s, i2), R::at(s, i3));
    b = _mm_setr_ps(R::at(s, i0 + kChannels), R::at(s, i1 + kChannels), R::at(s, i2 + kChannels),
                    R::at(s, i3 + kChannels));
  }
};

// 16-bit sources: frame i and frame i + 1 of one channel as one 32-bit word (mono) or the two
// frames of both channels as one 64-bit word (stereo), split into sign-extended halves.
struct Pairs16Mono {
  using Reader = Read16;
  static int32_t word(const void* s, uint64_t frame) {
    int32_t w;
    std::memcpy(&w, static_cast<const int16_t*>(s) + frame, sizeof w);
    return w;
  }
  static void load(const void* s, const uint64_t (&frame)[4], int, __m128& a, __m128& b) {
    const __m128i w =
        _mm_setr_epi32(word(s, frame[0]), word(s, frame[1]), word(s, frame[2]), word(s, frame[3]));
    a = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(w, 16), 16));
    b = _mm_cvtepi32_ps(_mm_srai_epi32(w, 16));
  }
};

#endif  // __SSE2__

template <typename Reader>
void linearAnyShape(float* out, unsigned frames, const void* source, uint64_t* position, uint64_t step,
                    int channels) {
#if defined(__SSE2__)
  if (channels == 1) return linearVector<GatherPairs<Reader, 1>, 1>(out, frames, source, position, step);
  if (channels == 2) return linearVector<GatherPairs<Reader, 2>, 2>(out, frames, source, position, step);
#else
  if (channels == 1) return linear<Reader, 1>(out, frames, source, position, step, 1);
  if (channels == 2) return linear<Reader, 2>(out, frames, source, position, step, 2);
#endif
  linear<Reader, 0>(out, frames, source, position, step, channels);
}

template <typename Reader>
void pointAnyShape(float* out, unsigned frames, const void* source, uint64_t* position, uint64_t step,
                   int channels) {
  if (channels == 1) return pointSample<Reader, 1>(out, frames, source, position, step, 1);
  if (channels == 2) return pointSample<Reader, 2>(out, frames, source, position, step, 2);
  pointSample<Reader, 0>(out, frames, source, position, step, channels);
}

// Calls `run` with a reader of the source format (as a value of its type); other formats do nothing.
template <typename Run>
void withReader(int format, Run run) {
  switch (format) {
    case kResampleFormatPCM8:
      return run(Read8{});
    case kResampleFormatPCM16:
      return run(Read16{});
    case kResampleFormatPCM24:
      return run(Read24{});
    case kResampleFormatPCM32:
      return run(Read32{});
    case kResampleFormatFloat:
      return run(ReadFloat{});
    default:
      return;
  }
}

}  // namespace

void TUNE_Resampler_NoInterp(float* out, unsigned frames, const void* source, int format, uint64_t* position,
                             uint64_t step, int channels) {
  if (!out || !source || !position || channels <= 0) return;
  withReader(format, [&](auto reader) {
    pointAnyShape<decltype(reader)>(out, frames, source, position, step, channels);
  });
}

void TUNE_Resampler_Linear(float* out, unsigned frames, const void* source, int format, uint64_t* position,
                           uint64_t step, int channels) {
  if (!out || !source || !position || channels <= 0) return;
  withReader(format, [&](auto reader) {
    using Reader = decltype(reader);
#if defined(__SSE2__)
    if constexpr (std::is_same_v<Reader, Read16>) {
      if (channels == 1) return linearVector<Pairs16Mono, 1>(out, frames, source, position, step);
    }
#endif
    linearAnyShape<Reader>(out, frames, source, position, step, channels);
  });
}

void resamplePerFrame(int method, float* out, unsigned frames, const void* source, int format,
                      uint64_t* position, uint64_t step, int channels) {
  if (!out || !source || !position || channels <= 0) return;
  withReader(format, [&](auto reader) {
    using Reader = decltype(reader);
    if (method == kResampleMethodNone)
      return pointSample<Reader, 0>(out, frames, source, position, step, channels);
    linear<Reader, 0>(out, frames, source, position, step, channels);
  });
}

TUNE_RESAMPLEFUNC resampleKernel(int method) {
  return method == kResampleMethodNone ? TUNE_Resampler_NoInterp : TUNE_Resampler_Linear;
}

uint64_t resampleStep(float frequency, int rate) {
  if (rate <= 0 || !(frequency > 0.0f)) return 0;
  const float step = frequency / static_cast<float>(rate) * 4294967296.0f;
  // A step at or past 2^64 cannot be represented; the largest one stands for it.
  if (step >= 18446744073709551616.0f) return UINT64_MAX;
  return static_cast<uint64_t>(step);
}

}  // namespace TUNE
