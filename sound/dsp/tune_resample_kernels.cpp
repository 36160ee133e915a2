#include "sound/dsp/tune_resample_kernels.h"

#include <cstring>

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

template <typename Reader>
void pointSample(float* out, unsigned frames, const void* source, uint64_t* position, uint64_t step,
                 int channels) {
  uint64_t pos = *position;
  for (unsigned n = 0; n < frames; ++n) {
    const uint64_t base = (pos >> 32) * static_cast<uint64_t>(channels);
    for (int c = 0; c < channels; ++c) {
      out[c] = Reader::kScale * Reader::at(source, base + c);
    }
    out += channels;
    pos += step;
  }
  *position = pos;
}

template <typename Reader>
void linear(float* out, unsigned frames, const void* source, uint64_t* position, uint64_t step,
            int channels) {
  uint64_t pos = *position;
  for (unsigned n = 0; n < frames; ++n) {
    const uint64_t base = (pos >> 32) * static_cast<uint64_t>(channels);
    const float f = static_cast<float>(static_cast<uint32_t>(pos)) * kFractionScale;
    for (int c = 0; c < channels; ++c) {
      const float a = Reader::at(source, base + c);
      const float b = Reader::at(source, base + channels + c);
      out[c] = Reader::kScale * (a * (1.0f - f) + b * f);
    }
    out += channels;
    pos += step;
  }
  *position = pos;
}

}  // namespace

void TUNE_Resampler_NoInterp(float* out, unsigned frames, const void* source, int format, uint64_t* position,
                             uint64_t step, int channels) {
  if (!out || !source || !position || channels <= 0) return;
  switch (format) {
    case kResampleFormatPCM8:
      return pointSample<Read8>(out, frames, source, position, step, channels);
    case kResampleFormatPCM16:
      return pointSample<Read16>(out, frames, source, position, step, channels);
    case kResampleFormatPCM24:
      return pointSample<Read24>(out, frames, source, position, step, channels);
    case kResampleFormatPCM32:
      return pointSample<Read32>(out, frames, source, position, step, channels);
    case kResampleFormatFloat:
      return pointSample<ReadFloat>(out, frames, source, position, step, channels);
    default:
      return;
  }
}

void TUNE_Resampler_Linear(float* out, unsigned frames, const void* source, int format, uint64_t* position,
                           uint64_t step, int channels) {
  if (!out || !source || !position || channels <= 0) return;
  switch (format) {
    case kResampleFormatPCM8:
      return linear<Read8>(out, frames, source, position, step, channels);
    case kResampleFormatPCM16:
      return linear<Read16>(out, frames, source, position, step, channels);
    case kResampleFormatPCM24:
      return linear<Read24>(out, frames, source, position, step, channels);
    case kResampleFormatPCM32:
      return linear<Read32>(out, frames, source, position, step, channels);
    case kResampleFormatFloat:
      return linear<ReadFloat>(out, frames, source, position, step, channels);
    default:
      return;
  }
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
