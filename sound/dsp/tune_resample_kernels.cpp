#include "sound/dsp/tune_resample_kernels.h"

#include <bit>
#include <cstring>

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

template <typename T>
T loadAt(const void* source, uint64_t byte) {
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(source) + byte, sizeof value);
  return value;
}

// The fractions of four positions (the low words, unsigned) times 2^-32 times `Pairs::kScale`, a
// power of two, each rounded once as the scalar loop's conversion rounds it (scaling by a power of
// two is exact), and advanced four steps at a time. No conversion instruction takes unsigned words
// below AVX-512: the high and the low 16 bits of each word go into the mantissas of scale × 2^7 and
// scale × 2^-9, whose last bits weigh scale × 2^-16 and scale × 2^-32; subtracting both powers from
// the first leaves its part exactly, and adding the second rounds the sum once. The low halves
// advance in place, beside the power's bits: a 16-bit add wraps as the word's low half does.
template <typename Pairs>
class FourFractions {
 public:
  FourFractions(const uint32_t (&fraction)[4], uint32_t step) {
    low_ = _mm_setr_epi32(static_cast<int>(fraction[0]), static_cast<int>(fraction[1]),
                          static_cast<int>(fraction[2]), static_cast<int>(fraction[3]));
    step_ = _mm_set1_epi32(static_cast<int>(step));
    const __m128i lowPower = _mm_set1_epi32(kScaleBits - (9u << 23));  // scale × 2^-9
    lowHalf_ = _mm_or_si128(_mm_and_si128(low_, _mm_set1_epi32(0xFFFF)), lowPower);
    lowHalfStep_ = _mm_set1_epi32(static_cast<int>(step & 0xFFFF));
  }

  [[gnu::always_inline]] __m128 scaled() const {
    const __m128i highPower = _mm_set1_epi32(kScaleBits + (7u << 23));  // scale × 2^7
    const __m128i high = _mm_or_si128(_mm_srli_epi32(low_, 16), highPower);
    const __m128 powers = _mm_set1_ps(Pairs::kScale * 0x1p7f + Pairs::kScale * 0x1p-9f);
    return _mm_add_ps(_mm_sub_ps(_mm_castsi128_ps(high), powers), _mm_castsi128_ps(lowHalf_));
  }

  [[gnu::always_inline]] void advance() {
    low_ = _mm_add_epi32(low_, step_);
    lowHalf_ = _mm_add_epi16(lowHalf_, lowHalfStep_);
  }

 private:
  static constexpr uint32_t kScaleBits = std::bit_cast<uint32_t>(Pairs::kScale);
  static_assert((kScaleBits & 0x807FFFFFu) == 0, "a positive power of two");
  __m128i low_, step_, lowHalf_, lowHalfStep_;
};

// now × g + next × f: the scalar loop's operations in its order.
[[gnu::always_inline]] inline __m128 blend(__m128 now, __m128 next, __m128 g, __m128 f) {
  return _mm_add_ps(_mm_mul_ps(now, g), _mm_mul_ps(next, f));
}

// Four output frames per step on the vector unit, for sources whose frame i and frame i + 1 lie
// side by side: `Pairs` loads them for the four positions as `now` and `next`, channels
// interleaved as the output is. Each of the four positions keeps its frame and its fraction
// apart, both advanced by four steps with the fraction's carry; the fractions also ride in
// vectors, where they convert exactly as the scalar loop converts them. The blend runs in the scalar
// loop's order; the last 0-3 frames go through the scalar loop. Integer samples are left in the top
// bits of their lanes (a power of two times their value, so every product and sum is the scalar
// loop's times that power, exactly). `Pairs::kScale` takes the power back out with the format's
// scale, a power of two as well: it scales the fractions and so every product, again exactly.
template <typename Pairs>
[[gnu::always_inline]] inline void linearVector(float* out, unsigned frames, const void* source,
                                                uint64_t* position, uint64_t step) {
  using Reader = typename Pairs::Reader;
  constexpr int kChannels = Pairs::kChannels;
  const __m128 scale = _mm_set1_ps(Pairs::kScale);
  const uint64_t step4 = 4 * step;
  // A backward step's frames count down: its high word, as a signed number. Positions stay within
  // the source, so a frame number never wraps.
  const uint32_t stepFraction = static_cast<uint32_t>(step4);
  const uint64_t stepFrames = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(step4 >> 32)));
  uint64_t frame[4];
  uint32_t fraction[4];
  for (int k = 0; k < 4; ++k) {
    const uint64_t p = *position + k * step;
    frame[k] = p >> 32;
    fraction[k] = static_cast<uint32_t>(p);
  }
  FourFractions<Pairs> fractions(fraction, stepFraction);
  auto fourFrames = [&] {
    const __m128 f = fractions.scaled();
    const __m128 g = _mm_sub_ps(scale, f);  // the scale times (1 - f)
    __m128 now[kChannels], next[kChannels];
    Pairs::load(source, frame, now, next);
    if constexpr (kChannels == 1) {
      _mm_storeu_ps(out, blend(now[0], next[0], g, f));
    } else {
      // Frames 0 and 1, then 2 and 3: each fraction twice.
      _mm_storeu_ps(out, blend(now[0], next[0], _mm_unpacklo_ps(g, g), _mm_unpacklo_ps(f, f)));
      _mm_storeu_ps(out + 4, blend(now[1], next[1], _mm_unpackhi_ps(g, g), _mm_unpackhi_ps(f, f)));
    }
    out += 4 * kChannels;
    for (int k = 0; k < 4; ++k) {
      const uint32_t moved = fraction[k] + stepFraction;
      frame[k] += stepFrames + (moved < stepFraction);
      fraction[k] = moved;
    }
    fractions.advance();
  };
  // Eight frames a turn of the loop, then four.
  for (unsigned n = frames / 8; n > 0; --n) {
    fourFrames();
    fourFrames();
  }
  if (frames & 4) fourFrames();
  *position = (frame[0] << 32) | fraction[0];
  linear<Reader, kChannels>(out, frames % 4, source, position, step, kChannels);
}

// Four 32-bit words as the lanes of one vector.
[[gnu::always_inline]] inline __m128i words(int32_t w0, int32_t w1, int32_t w2, int32_t w3) {
  return __m128i(standin::Lanes<int32_t, 4>{w0, w1, w2, w3});
}

// Integer samples in the top bits of 32-bit lanes: 2^31 for a full-scale sample of every width,
// which the format's scale (2^-7 for 8 bits, 2^-15 for 16) had brought to 1.
constexpr float kTopOfLaneScale = 0x1p-31f;

// 8-bit mono: frame i and i + 1 as one 16-bit word in the low half of each 32-bit lane.
struct Mono8 {
  using Reader = Read8;
  static constexpr int kChannels = 1;
  static constexpr float kScale = kTopOfLaneScale;
  static void load(const void* s, const uint64_t (&frame)[4], __m128 (&now)[1], __m128 (&next)[1]) {
    __m128i w = _mm_cvtsi32_si128(loadAt<uint16_t>(s, frame[0]));
    w = _mm_insert_epi16(w, loadAt<uint16_t>(s, frame[1]), 2);
    w = _mm_insert_epi16(w, loadAt<uint16_t>(s, frame[2]), 4);
    w = _mm_insert_epi16(w, loadAt<uint16_t>(s, frame[3]), 6);
    now[0] = _mm_cvtepi32_ps(_mm_slli_epi32(w, 24));
    next[0] = _mm_cvtepi32_ps(_mm_and_si128(_mm_slli_epi32(w, 16), _mm_set1_epi32(int32_t(0xFF000000u))));
  }
};

// 16-bit mono: frame i and i + 1 as one 32-bit word, each half moved to the top of a lane.
struct Mono16 {
  using Reader = Read16;
  static constexpr int kChannels = 1;
  static constexpr float kScale = kTopOfLaneScale;
  static void load(const void* s, const uint64_t (&frame)[4], __m128 (&now)[1], __m128 (&next)[1]) {
    const __m128i w = words(loadAt<int32_t>(s, 2 * frame[0]), loadAt<int32_t>(s, 2 * frame[1]),
                            loadAt<int32_t>(s, 2 * frame[2]), loadAt<int32_t>(s, 2 * frame[3]));
    now[0] = _mm_cvtepi32_ps(_mm_slli_epi32(w, 16));
    next[0] = _mm_cvtepi32_ps(_mm_and_si128(w, _mm_set1_epi32(int32_t(0xFFFF0000u))));
  }
};

// Stereo pairs of 16-bit samples, frames 0 and 1 of the four positions in `first` and frames 2
// and 3 in `second`, each as left, right, next left, next right: the left and right of the frames
// (and of the frames after them) to float, in output order.
[[gnu::always_inline]] inline void stereoFromPairs(__m128i first, __m128i second, __m128 (&now)[2],
                                                   __m128 (&next)[2]) {
  const __m128i nowWords = _mm_castps_si128(
      _mm_shuffle_ps(_mm_castsi128_ps(first), _mm_castsi128_ps(second), _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i nextWords = _mm_castps_si128(
      _mm_shuffle_ps(_mm_castsi128_ps(first), _mm_castsi128_ps(second), _MM_SHUFFLE(3, 1, 3, 1)));
  // Each 16-bit sample into the high half of a 32-bit lane.
  const __m128i zero = _mm_setzero_si128();
  now[0] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(zero, nowWords));
  now[1] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(zero, nowWords));
  next[0] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(zero, nextWords));
  next[1] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(zero, nextWords));
}

// 8-bit stereo: frame i and i + 1 of both channels as one 32-bit word, each byte moved to the top
// of a 16-bit word.
struct Stereo8 {
  using Reader = Read8;
  static constexpr int kChannels = 2;
  static constexpr float kScale = kTopOfLaneScale;
  static void load(const void* s, const uint64_t (&frame)[4], __m128 (&now)[2], __m128 (&next)[2]) {
    const __m128i w = words(loadAt<int32_t>(s, 2 * frame[0]), loadAt<int32_t>(s, 2 * frame[1]),
                            loadAt<int32_t>(s, 2 * frame[2]), loadAt<int32_t>(s, 2 * frame[3]));
    const __m128i zero = _mm_setzero_si128();
    stereoFromPairs(_mm_unpacklo_epi8(zero, w), _mm_unpackhi_epi8(zero, w), now, next);
  }
};

// Two frames' 64-bit pairs (the frame and the one after it, of 4-byte frames) in one vector.
[[gnu::always_inline]] inline __m128i twoPairs(const void* s, uint64_t first, uint64_t second) {
  const auto* bytes = static_cast<const uint8_t*>(s);
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + 4 * first)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + 4 * second)));
}

// 16-bit stereo: frame i and i + 1 of both channels as one 64-bit word.
struct Stereo16 {
  using Reader = Read16;
  static constexpr int kChannels = 2;
  static constexpr float kScale = kTopOfLaneScale;
  static void load(const void* s, const uint64_t (&frame)[4], __m128 (&now)[2], __m128 (&next)[2]) {
    stereoFromPairs(twoPairs(s, frame[0], frame[1]), twoPairs(s, frame[2], frame[3]), now, next);
  }
};

// Float mono: frame i and i + 1 as one 64-bit word.
struct MonoFloat {
  using Reader = ReadFloat;
  static constexpr int kChannels = 1;
  static constexpr float kScale = ReadFloat::kScale;
  static void load(const void* s, const uint64_t (&frame)[4], __m128 (&now)[1], __m128 (&next)[1]) {
    const __m128 first = _mm_castsi128_ps(twoPairs(s, frame[0], frame[1]));
    const __m128 second = _mm_castsi128_ps(twoPairs(s, frame[2], frame[3]));
    now[0] = _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
    next[0] = _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
  }
};

// Float stereo: frame i and i + 1 of both channels as one vector.
struct StereoFloat {
  using Reader = ReadFloat;
  static constexpr int kChannels = 2;
  static constexpr float kScale = ReadFloat::kScale;
  static __m128 pair(const void* s, uint64_t frame) {
    return _mm_loadu_ps(reinterpret_cast<const float*>(static_cast<const uint8_t*>(s) + 8 * frame));
  }
  static void load(const void* s, const uint64_t (&frame)[4], __m128 (&now)[2], __m128 (&next)[2]) {
    const __m128 f0 = pair(s, frame[0]), f1 = pair(s, frame[1]), f2 = pair(s, frame[2]),
                 f3 = pair(s, frame[3]);
    now[0] = _mm_movelh_ps(f0, f1);
    next[0] = _mm_movehl_ps(f1, f0);
    now[1] = _mm_movelh_ps(f2, f3);
    next[1] = _mm_movehl_ps(f3, f2);
  }
};

// The four-frame kernel of each shape that has one, built for each vector level.
template <standin::VectorLevel>
[[gnu::always_inline]] inline void linearPairsAt(float* out, unsigned frames, const void* source, int format,
                                                 uint64_t* position, uint64_t step, int channels) {
  const bool mono = channels == 1;
  switch (format) {
    case kResampleFormatPCM8:
      return mono ? linearVector<Mono8>(out, frames, source, position, step)
                  : linearVector<Stereo8>(out, frames, source, position, step);
    case kResampleFormatPCM16:
      return mono ? linearVector<Mono16>(out, frames, source, position, step)
                  : linearVector<Stereo16>(out, frames, source, position, step);
    default:
      return mono ? linearVector<MonoFloat>(out, frames, source, position, step)
                  : linearVector<StereoFloat>(out, frames, source, position, step);
  }
}

VECTOR_LEVEL_BUILDS(linearPairs,
                    (float* out, unsigned frames, const void* source, int format, uint64_t* position,
                     uint64_t step, int channels),
                    linearPairsAt, (out, frames, source, format, position, step, channels))

bool hasPairs(int format, int channels) {
  return (channels == 1 || channels == 2) &&
         (format == kResampleFormatPCM8 || format == kResampleFormatPCM16 || format == kResampleFormatFloat);
}

#endif  // __SSE2__

#if defined(__x86_64__)

// 8-bit and 16-bit mono moving forward by at most two frames per output frame, eight output frames
// per step where the processor has AVX2. Eight positions at most two frames apart read at most 17
// frames from the first one on; as 16-bit samples, the 16 from the first frame hold the pairs of
// frames (2k, 2k + 1) in their 32-bit words, and the 16 from the frame after it the pairs
// (2k + 1, 2k + 2). Each output's pair is a word of one of the two, taken by a permute: no gathers.
// The windows of the run's last frames would read past the last frame it reads: those read a copy.
struct WindowAvx2Of8 {
  using Sample = int8_t;
  using Remainder = Mono8;
  [[gnu::target("arch=x86-64-v3")]] static __m256i samples(const int8_t* at) {
    return _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
  }
};

struct WindowAvx2Of16 {
  using Sample = int16_t;
  using Remainder = Mono16;
  [[gnu::target("arch=x86-64-v3")]] static __m256i samples(const int16_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  }
};

constexpr int kWindowSpan = 17;  // frames eight positions at most two frames apart read

template <typename Window>
[[gnu::target("arch=x86-64-v3")]] void linearMonoWindowAvx2(float* out, unsigned frames, const void* source,
                                                            uint64_t* position, uint64_t step) {
  using Sample = typename Window::Sample;
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 fractionScale = _mm256_set1_ps(kFractionScale);
  const __m256 scale = _mm256_set1_ps(Window::Remainder::Reader::kScale);
  const __m256 half = _mm256_set1_ps(65536.0f);
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  // Position k of the eight is the first plus k steps: their fraction parts, and their whole
  // frames plus one. A fraction that carries makes its sum with the first's come out smaller.
  auto fraction = [&](int k) { return static_cast<int>(static_cast<uint32_t>(k * step)); };
  auto wholeAndOne = [&](int k) { return static_cast<int>((k * step) >> 32) + 1; };
  const __m256i stepFractions = _mm256_setr_epi32(0, fraction(1), fraction(2), fraction(3), fraction(4),
                                                  fraction(5), fraction(6), fraction(7));
  const __m256i stepFrames =
      _mm256_setr_epi32(1, wholeAndOne(1), wholeAndOne(2), wholeAndOne(3), wholeAndOne(4), wholeAndOne(5),
                        wholeAndOne(6), wholeAndOne(7));
  const auto* samples = static_cast<const Sample*>(source);
  uint64_t pos = *position;
  // The last frame the run reads; the windows that would read past it read a copy.
  const uint64_t lastFrame = ((pos + uint64_t{frames - 1} * step) >> 32) + 1;
  alignas(32) Sample copy[2 * kWindowSpan + 32];
  const Sample* window = samples;
  uint64_t windowFrame = 0;  // the frame at window[0]
  for (unsigned n = frames / 8; n > 0; --n) {
    const uint64_t firstFrame = pos >> 32;
    if (firstFrame + kWindowSpan - 1 > lastFrame && window == samples) {
      std::memset(copy, 0, sizeof copy);
      std::memcpy(copy, samples + firstFrame, (lastFrame - firstFrame + 1) * sizeof(Sample));
      window = copy;
      windowFrame = firstFrame;
    }
    const Sample* at = window + (firstFrame - windowFrame);
    const __m256i first = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(pos)));
    const __m256i low = _mm256_add_epi32(first, stepFractions);
    const __m256i noCarry = _mm256_cmpeq_epi32(_mm256_max_epu32(low, first), low);  // -1 or 0
    const __m256i relative = _mm256_add_epi32(stepFrames, noCarry);
    const __m256i word = _mm256_srli_epi32(relative, 1);
    const __m256i even = _mm256_permutevar8x32_epi32(Window::samples(at), word);
    const __m256i odd = _mm256_permutevar8x32_epi32(Window::samples(at + 1), word);
    const __m256i pairs =
        _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(even), _mm256_castsi256_ps(odd),
                                             _mm256_castsi256_ps(_mm256_slli_epi32(relative, 31))));
    const __m256 now = _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(pairs, 16), 16));
    const __m256 next = _mm256_cvtepi32_ps(_mm256_srai_epi32(pairs, 16));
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
  linearVector<typename Window::Remainder>(out, frames % 8, source, position, step);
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
  using Remainder = Mono8;
  [[gnu::target("arch=x86-64-v4")]] static void load(const void* source, uint64_t frame, __mmask32 wanted,
                                                      __m512i& head, __m512i& tail) {
    const __m256i window = _mm256_maskz_loadu_epi8(wanted, static_cast<const int8_t*>(source) + frame);
    head = _mm512_cvtepi8_epi32(_mm256_castsi256_si128(window));
    tail = _mm512_cvtepi8_epi32(_mm256_extracti128_si256(window, 1));
  }
};

struct Window16 {
  using Reader = Read16;
  using Remainder = Mono16;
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
  linearVector<typename Window::Remainder>(out, frames % 16, source, position, step);
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

constexpr uint64_t kWindowLargestStep = uint64_t{2} << 32;  // two frames

#endif  // __x86_64__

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
#if defined(__x86_64__)
  if (channels == 1 && step > 0 && step <= kWindowLargestStep) {
    const standin::VectorLevel level = standin::vectorLevel();
    if (format == kResampleFormatPCM8 && level >= standin::VectorLevel::kAvx512)
      return linearMonoWindow<Window8>(out, frames, source, position, step);
    if (format == kResampleFormatPCM16 && level >= standin::VectorLevel::kAvx512)
      return linearMonoWindow<Window16>(out, frames, source, position, step);
    if (format == kResampleFormatPCM8 && level >= standin::VectorLevel::kAvx2)
      return linearMonoWindowAvx2<WindowAvx2Of8>(out, frames, source, position, step);
    if (format == kResampleFormatPCM16 && level >= standin::VectorLevel::kAvx2)
      return linearMonoWindowAvx2<WindowAvx2Of16>(out, frames, source, position, step);
  }
#endif
#if defined(__SSE2__)
  if (hasPairs(format, channels)) return linearPairs(out, frames, source, format, position, step, channels);
#endif
  withReader(format, [&](auto reader) {
    using Reader = decltype(reader);
    if (channels == 1) return linear<Reader, 1>(out, frames, source, position, step, 1);
    if (channels == 2) return linear<Reader, 2>(out, frames, source, position, step, 2);
    linear<Reader, 0>(out, frames, source, position, step, channels);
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

void resampleSkip(float*, unsigned frames, const void*, int, uint64_t* position, uint64_t step, int) {
  if (position) *position += uint64_t{frames} * step;  // the kernels' sum of `step` once per frame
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
