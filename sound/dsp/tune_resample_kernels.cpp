#include "sound/dsp/tune_resample_kernels.h"

#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "standin/vector_level.h"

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

#if defined(__x86_64__)

// 16-bit mono, eight output frames per step where the processor has AVX2: the eight positions in
// 64-bit lanes, their fractions and frame numbers split out, each frame and the one after it
// gathered as one 32-bit word; otherwise the same operations as linearVector.
[[gnu::target("avx2")]] void linear16MonoWide(float* out, unsigned frames, const void* source,
                                                uint64_t* position, uint64_t step) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 fractionScale = _mm256_set1_ps(kFractionScale);
  const __m256 scale = _mm256_set1_ps(Read16::kScale);
  const __m256 half = _mm256_set1_ps(65536.0f);
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  // Low words of four 64-bit lanes to the low half, high words to the high half.
  const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const __m256i first = _mm256_setr_epi64x(0, static_cast<int64_t>(step), static_cast<int64_t>(2 * step),
                                           static_cast<int64_t>(3 * step));
  const __m256i second = _mm256_add_epi64(first, _mm256_set1_epi64x(static_cast<int64_t>(4 * step)));
  const auto* samples = static_cast<const int*>(source);
  uint64_t pos = *position;
  for (unsigned n = frames / 8; n > 0; --n) {
    const __m256i base = _mm256_set1_epi64x(static_cast<int64_t>(pos));
    const __m256i a = _mm256_permutevar8x32_epi32(_mm256_add_epi64(base, first), split);
    const __m256i b = _mm256_permutevar8x32_epi32(_mm256_add_epi64(base, second), split);
    const __m256i low = _mm256_permute2x128_si256(a, b, 0x20);
    const __m256i frame = _mm256_permute2x128_si256(a, b, 0x31);
    // Frame i and i + 1 of 16-bit samples: the 32-bit word at 2 i bytes.
    const __m256i words = _mm256_i32gather_epi32(samples, frame, 2);
    const __m256 now = _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(words, 16), 16));
    const __m256 next = _mm256_cvtepi32_ps(_mm256_srai_epi32(words, 16));
    const __m256 fraction = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(low, 16)), half),
                                          _mm256_cvtepi32_ps(_mm256_and_si256(low, low16)));
    const __m256 f = _mm256_mul_ps(fraction, fractionScale);
    const __m256 g = _mm256_sub_ps(one, f);
    _mm256_storeu_ps(out, _mm256_mul_ps(scale, _mm256_add_ps(_mm256_mul_ps(now, g), _mm256_mul_ps(next, f))));
    out += 8;
    pos += 8 * step;
  }
  *position = pos;
  // The code that follows is not AVX code: leave the upper halves of the registers clean.
  _mm256_zeroupper();
  linearVector<Pairs16Mono, 1>(out, frames % 8, source, position, step);
}

// GCC 12's AVX-512 headers start some results from an undefined register value and then warn
// that it may be used uninitialised; no such value reaches a result here.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// 8-bit and 16-bit mono moving forward by at most two frames per output frame, sixteen output
// frames per step where the processor has AVX-512: the 32 samples from the first frame on cover
// every frame the sixteen read, so one load (of exactly the samples they read, the rest masked off)
// and two permutes replace the gathers. The fractions convert as unsigned numbers, rounded once as
// the scalar loop rounds them.
struct Window8 {
  using Reader = Read8;
  using Remainder = GatherPairs<Read8, 1>;
  [[gnu::target("arch=x86-64-v4")]] static void load(const void* source, uint64_t frame, __mmask32 wanted,
                                                      __m512i& head, __m512i& tail) {
    const __m256i window = _mm256_maskz_loadu_epi8(wanted, static_cast<const int8_t*>(source) + frame);
    head = _mm512_cvtepi8_epi32(_mm256_castsi256_si128(window));
    tail = _mm512_cvtepi8_epi32(_mm256_extracti128_si256(window, 1));
  }
};

struct Window16 {
  using Reader = Read16;
  using Remainder = Pairs16Mono;
  [[gnu::target("arch=x86-64-v4")]] static void load(const void* source, uint64_t frame, __mmask32 wanted,
                                                      __m512i& head, __m512i& tail) {
    const __m512i window = _mm512_maskz_loadu_epi16(wanted, static_cast<const int16_t*>(source) + frame);
    head = _mm512_cvtepi16_epi32(_mm512_castsi512_si256(window));
    tail = _mm512_cvtepi16_epi32(_mm512_extracti64x4_epi64(window, 1));
  }
};

template <typename Window>
[[gnu::target("arch=x86-64-v4")]] void linearMonoWindow(float* out, unsigned frames, const void* source,
                                                          uint64_t* position, uint64_t step) {
  const __m512 one = _mm512_set1_ps(1.0f);
  const __m512 fractionScale = _mm512_set1_ps(kFractionScale);
  const __m512 scale = _mm512_set1_ps(Window::Reader::kScale);
  const __m512i firstEight = _mm512_mullo_epi64(_mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7),
                                                _mm512_set1_epi64(static_cast<int64_t>(step)));
  const __m512i lastEight = _mm512_add_epi64(firstEight, _mm512_set1_epi64(static_cast<int64_t>(8 * step)));
  const __m512i oneIndex = _mm512_set1_epi32(1);
  uint64_t pos = *position;
  for (unsigned n = frames / 16; n > 0; --n) {
    const uint64_t firstFrame = pos >> 32;
    const __m512i base = _mm512_set1_epi64(static_cast<int64_t>(pos));
    const __m512i a = _mm512_add_epi64(base, firstEight);
    const __m512i b = _mm512_add_epi64(base, lastEight);
    const __m512i low =
        _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi64_epi32(a)), _mm512_cvtepi64_epi32(b), 1);
    const __m512i frame = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi64_epi32(_mm512_srli_epi64(a, 32))),
                                             _mm512_cvtepi64_epi32(_mm512_srli_epi64(b, 32)), 1);
    const __m512i relative = _mm512_sub_epi32(frame, _mm512_set1_epi32(static_cast<int>(firstFrame)));
    // Frames first .. last + 1 are read: exactly those samples are loaded.
    const unsigned span = static_cast<unsigned>(((pos + 15 * step) >> 32) - firstFrame) + 2;
    const __mmask32 wanted = static_cast<__mmask32>((uint64_t{1} << span) - 1);
    __m512i head, tail;
    Window::load(source, firstFrame, wanted, head, tail);
    const __m512 now = _mm512_cvtepi32_ps(_mm512_permutex2var_epi32(head, relative, tail));
    const __m512 next =
        _mm512_cvtepi32_ps(_mm512_permutex2var_epi32(head, _mm512_add_epi32(relative, oneIndex), tail));
    const __m512 f = _mm512_mul_ps(_mm512_cvtepu32_ps(low), fractionScale);
    const __m512 g = _mm512_sub_ps(one, f);
    _mm512_storeu_ps(out, _mm512_mul_ps(scale, _mm512_add_ps(_mm512_mul_ps(now, g), _mm512_mul_ps(next, f))));
    out += 16;
    pos += 16 * step;
  }
  *position = pos;
  // The code that follows is not AVX code: leave the upper halves of the registers clean.
  _mm256_zeroupper();
  linearVector<typename Window::Remainder, 1>(out, frames % 16, source, position, step);
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// The gathers index frames with signed 32-bit numbers.
bool gatherable(uint64_t position, unsigned frames, uint64_t step) {
  constexpr uint64_t kLargestFrame = 0x7FFFFFFE;
  return (position >> 32) < kLargestFrame && ((position + uint64_t{frames} * step) >> 32) < kLargestFrame;
}

bool hasAvx2() {
  return standin::vectorLevel() >= standin::VectorLevel::kAvx2;
}

bool hasAvx512() {
  return standin::vectorLevel() >= standin::VectorLevel::kAvx512;
}

constexpr uint64_t kWindowLargestStep = uint64_t{2} << 32;  // two frames

#endif  // __x86_64__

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
#if defined(__x86_64__)
    if constexpr (std::is_same_v<Reader, Read8>) {
      if (channels == 1 && step > 0 && step <= kWindowLargestStep && hasAvx512())
        return linearMonoWindow<Window8>(out, frames, source, position, step);
    }
#endif
    if constexpr (std::is_same_v<Reader, Read16>) {
#if defined(__x86_64__)
      if (channels == 1 && step > 0 && step <= kWindowLargestStep && hasAvx512())
        return linearMonoWindow<Window16>(out, frames, source, position, step);
      if (channels == 1 && hasAvx2() && gatherable(*position, frames, step))
        return linear16MonoWide(out, frames, source, position, step);
#endif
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
