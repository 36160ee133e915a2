/*
 * Pulls a float mix out of the DSP tree and writes it to the output buffer in the sample format
 * the unit's description names. execute reads a block through the filter base, runs it through the
 * output stage where one applies, measures peaks on the float data when profiling, and converts
 * last. convertFormat does that last step: a float destination goes to toFloat, a float source to
 * fromFloat. fromFloat hands packed, aligned 16-bit output to floatsTo16, which has to give the
 * same samples as fromFloat's own loop.
 */
#include "sound/dsp/tune_dsp_soundcard.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_graph.h"
#include "standin/vector_level.h"

namespace TUNE {

namespace {

constexpr int kFormatPCM8 = 1;
constexpr int kFormatPCM16 = 2;
constexpr int kFormatPCM24 = 3;
constexpr int kFormatPCM32 = 4;
constexpr int kFormatFloat = 5;

// An unknown format gives 0, so a byte count built from it is 0 and the silent path of execute
// clears nothing.
int bytesPerSample(int format) {
  switch (format) {
    case kFormatPCM8:
      return 1;
    case kFormatPCM16:
      return 2;
    case kFormatPCM24:
      return 3;
    case kFormatPCM32:
    case kFormatFloat:
      return 4;
    default:
      return 0;
  }
}

// Samples are moved with memcpy because a buffer may start at an address that does not suit the
// sample type, where a direct typed access is undefined.
template <typename T>
T load(const void* base, size_t index) {
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(base) + index * sizeof(T), sizeof(T));
  return value;
}

template <typename T>
void store(void* base, size_t index, T value) {
  std::memcpy(static_cast<uint8_t*>(base) + index * sizeof(T), &value, sizeof(T));
}

float clampToRange(float value, float low, float high) {
  return value < low ? low : (value > high ? high : value);
}

// Each integer format is divided by its negative full scale, so a 16-bit -32768 becomes -1.0 and
// 32767 becomes about 0.99997. An unknown format leaves `out` untouched and still returns TUNE_OK.
int toFloat(float* out, const void* in, int format, unsigned samples, int outStride, int inStride,
            float gain) {
  for (unsigned i = 0; i < samples; ++i) {
    const size_t o = static_cast<size_t>(i) * outStride;
    const size_t s = static_cast<size_t>(i) * inStride;
    switch (format) {
      case kFormatPCM8:
        out[o] = static_cast<float>(load<int8_t>(in, s)) * gain * 0.0078125f;
        break;
      case kFormatPCM16:
        out[o] = static_cast<float>(load<int16_t>(in, s)) * gain * 3.0517578e-5f;
        break;
      case kFormatPCM24: {
        const uint8_t* p = static_cast<const uint8_t*>(in) + s * 3;
        int32_t value =
            static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                 (static_cast<uint32_t>(p[2]) << 16));
        // The three bytes, lowest first, form an unsigned number whose bit 23 is the sign.
        // 0xFFFFFF is 16777215, and taking off 16777216 leaves -1.
        if (value & 0x800000) value -= 0x1000000;
        out[o] = static_cast<float>(value) * gain * 1.1920929e-7f;
        break;
      }
      case kFormatPCM32:
        out[o] = static_cast<float>(load<int32_t>(in, s)) * gain * 4.656613e-10f;
        break;
      case kFormatFloat:
        out[o] = load<float>(in, s) * gain;
        break;
      default:
        return TUNE_OK;  // nothing to convert from
    }
  }
  return TUNE_OK;
}

// The common case, contiguous floats to contiguous 16-bit samples, as a loop the compiler turns
// into vector code for each vector level: the same operations as fromFloat's.
template <standin::VectorLevel kLevel>
[[gnu::always_inline]] inline void floatsTo16At(int16_t* __restrict out, const float* __restrict in,
                                                unsigned samples, float gain) {
  unsigned i = 0;
#if defined(__SSE2__)
  if constexpr (kLevel <= standin::VectorLevel::kSse4) {
    // Below AVX2 the compiler narrows its vector code to 16 bits through many shuffles. Clamped,
    // every value fits, and a saturating pack narrows it as exactly in one.
    const __m128 level = _mm_set1_ps(gain), scale = _mm_set1_ps(32768.0f);
    const __m128 lowest = _mm_set1_ps(-32768.0f), highest = _mm_set1_ps(32767.0f);
    auto four = [&](const float* from) {
      __m128 x = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(from), level), scale);
      // A NaN is unequal to itself, so its compare mask is zero and the AND clears it.
      x = _mm_and_ps(x, _mm_cmpeq_ps(x, x));  // not a number: 0
      // The limits must come before the conversion: a value too large for 32 bits converts to
      // 0x80000000, which the pack would turn from a loud positive sample into -32768.
      return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(x, lowest), highest));
    };
    // Takes whole groups of eight. Of 20 samples this loop does 16, and the plain loop below
    // finishes the last 4 from the same `i`.
    for (; i + 8 <= samples; i += 8) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(four(in + i), four(in + i + 4)));
    }
  }
#endif
  // Written as selects, one after another, and converted through 32 bits: the compiler makes
  // vector code of nothing else.
  for (; i < samples; ++i) {
    // At gain 1 an input of 0.5 gives 16384, while 1.0 gives 32768 and is held at 32767. The final
    // cast drops the fraction toward zero.
    float x = in[i] * gain * 32768.0f;
    x = x == x ? x : 0.0f;
    x = x < -32768.0f ? -32768.0f : x;
    x = x > 32767.0f ? 32767.0f : x;
    out[i] = static_cast<int16_t>(static_cast<int32_t>(x));
  }
}

VECTOR_LEVEL_BUILDS(floatsTo16,
                    (int16_t* __restrict out, const float* __restrict in, unsigned samples, float gain),
                    floatsTo16At, (out, in, samples, gain))

int fromFloat(void* out, const float* in, int format, unsigned samples, int outStride, int inStride,
              float gain) {
  // The fast path writes through a typed pointer, so it needs an aligned address as well as
  // strides of 1. Its pointers are __restrict, so the two buffers must not overlap there. Other
  // cases take the loop below, which stores through memcpy.
  if (format == kFormatPCM16 && outStride == 1 && inStride == 1 &&
      reinterpret_cast<uintptr_t>(out) % alignof(int16_t) == 0) {
    floatsTo16(static_cast<int16_t*>(out), in, samples, gain);
    return TUNE_OK;
  }
  for (unsigned i = 0; i < samples; ++i) {
    const size_t o = static_cast<size_t>(i) * outStride;
    float x = in[static_cast<size_t>(i) * inStride] * gain;
    if (x != x) x = 0.0f;  // a NaN has no integer value; it becomes silence
    switch (format) {
      case kFormatPCM8:
        store<int8_t>(out, o, static_cast<int8_t>(clampToRange(x * 128.0f, -128.0f, 127.0f)));
        break;
      case kFormatPCM16:
        store<int16_t>(out, o, static_cast<int16_t>(clampToRange(x * 32768.0f, -32768.0f, 32767.0f)));
        break;
      case kFormatPCM24: {
        // 8388607 has an exact float value, so this limit can still be applied in float.
        const auto value = static_cast<int32_t>(clampToRange(x * 8388608.0f, -8388608.0f, 8388607.0f));
        uint8_t* p = static_cast<uint8_t*>(out) + o * 3;
        p[0] = static_cast<uint8_t>(value & 0xFF);
        p[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
        p[2] = static_cast<uint8_t>((value >> 16) & 0xFF);
        break;
      }
      case kFormatPCM32: {
        // 2147483647 has no exact float value and would round up to 2147483648, which overflows
        // the cast, so the range test is done in double. An input of 1.0 gives 2147483648 and is
        // held at 2147483647.
        const double y = static_cast<double>(x) * 2147483648.0;
        int32_t value;
        if (y < -2147483648.0) {
          value = -2147483647;  // 0x80000001
        } else if (y >= 2147483648.0) {
          value = 2147483647;
        } else {
          value = static_cast<int32_t>(y);
        }
        store<int32_t>(out, o, value);
        break;
      }
      default:
        return TUNE_OK;  // nothing to convert into
    }
  }
  return TUNE_OK;
}

}  // namespace

int DSPSoundCard::convertFormat(void* destination, const void* source, int destinationFormat,
                                int sourceFormat, unsigned samples, int destinationStride, int sourceStride,
                                float gain) {
  // The destination is tested first, so float to float goes through toFloat, which applies the
  // gain without clamping.
  if (destinationFormat == kFormatFloat) {
    return toFloat(static_cast<float*>(destination), source, sourceFormat, samples, destinationStride,
                   sourceStride, gain);
  }
  if (sourceFormat == kFormatFloat) {
    return fromFloat(destination, static_cast<const float*>(source), destinationFormat, samples,
                     destinationStride, sourceStride, gain);
  }
  return TUNE_ERR_DSP_FORMAT;
}

int DSPSoundCard::setDescription(const TUNE_DSP_DESCRIPTION_EX* description) {
  int result = DSPFilter::setDescription(description);
  if (result != TUNE_OK) return result;
  return updateTreeLevel(0);
}

int DSPSoundCard::execute(void* buffer, unsigned* frames, int speakerMode, int numChannels, unsigned tick) {
  if (!buffer || !frames) return TUNE_ERR_INVALID_PARAM;
  float* block = nullptr;
  int blockChannels = 0;
  // Work on a copy: the caller's count changes only after the read has succeeded.
  unsigned length = *frames;
  int result = DSPFilter::read(&block, &blockChannels, &length, speakerMode, numChannels, tick);
  if (result != TUNE_OK) return result;
  *frames = length;
  // From here on the work is the unit's own: it is counted to the unit with the read's.
  const uint64_t ownStart = profileNow();

  const bool isSystemRoot = mSystem && mSystem->mDSPSoundCard == this;
  DSPOutputStage* stage = isSystemRoot ? mOutputStage : nullptr;
  // The stage may put out a different number of channels than the tree was asked for, so the sizes
  // and peaks below use its count. 512 frames from a six-channel stage make 3072 samples.
  const int channels = stage ? stage->getChannels() : numChannels;
  const int format = mDescription.mFormat;
  const bool profiling = this->profiling();
  // A negative channel count is taken as 0; converted to size_t it would become a huge length.
  const size_t samples = static_cast<size_t>(length) * (channels > 0 ? channels : 0);

  if (hasFlags(kDSPFlagIdle) || !block) {
    std::memset(buffer, 0, samples * bytesPerSample(format));
    if (profiling) {
      std::memset(mPeaks, 0, sizeof(mPeaks));
      mNumPeakChannels = static_cast<uint16_t>(channels);
    }
  } else {
    if (stage) {
      // For float output the stage writes straight into the caller's buffer, and the copy further
      // down is skipped because `block` then equals `buffer`. Other formats need mDSPTempBuffer in
      // between, with room for `length` times `channels` floats. mSystem is not null here, since a
      // stage is picked only for the system's root unit.
      float* destination = format == kFormatFloat ? static_cast<float*>(buffer) : mSystem->mDSPTempBuffer;
      result = stage->process(block, destination, length);
      if (result != TUNE_OK) return result;
      block = destination;
    }
    // Peaks are measured before the conversion, so they still show levels above full scale that
    // the PCM formats cut off.
    if (profiling) calculatePeaks(block, length, channels);
    if (format != kFormatFloat) {
      result = convertFormat(buffer, block, format, kFormatFloat, static_cast<unsigned>(samples), 1, 1, 1.0f);
      if (result != TUNE_OK) return result;
    } else if (block != buffer) {
      std::memcpy(buffer, block, samples * sizeof(float));
    }
  }
  // Reached only when the block was delivered; the error returns above skip both the tick and the
  // profile count.
  mTick = tick;
  if (profiling) {
    profileCount(ownStart);
    profileClose();
  }
  return TUNE_OK;
}

}  // namespace TUNE
