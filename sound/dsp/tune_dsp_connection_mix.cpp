// The mixing routine of a connection: the innermost loop of the mixer.
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_connection.h"

namespace TUNE {

namespace {

// A connection this quiet adds nothing; cross terms this small count as absent.
constexpr float kSilence = 2e-5f;

bool isAligned16(const void* p) {
  return (reinterpret_cast<uintptr_t>(p) & 15u) == 0;
}

// Mono input into a stereo output, four frames per step (on the vector unit where there is one:
// the same multiply and add per sample, so the same results).
void mixMonoToStereo(const float* in, float* out, unsigned frames, float gainLeft, float gainRight) {
  unsigned blocks = frames / 4;
#if defined(__SSE2__)
  const __m128 left = _mm_set1_ps(gainLeft);
  const __m128 right = _mm_set1_ps(gainRight);
  for (unsigned b = 0; b < blocks; ++b) {
    const __m128 x = _mm_loadu_ps(in);
    const __m128 l = _mm_mul_ps(left, x);
    const __m128 r = _mm_mul_ps(right, x);
    _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), _mm_unpacklo_ps(l, r)));
    _mm_storeu_ps(out + 4, _mm_add_ps(_mm_loadu_ps(out + 4), _mm_unpackhi_ps(l, r)));
    in += 4;
    out += 8;
  }
#else
  for (unsigned b = 0; b < blocks; ++b) {
    for (int k = 0; k < 4; ++k) {
      out[2 * k] += gainLeft * in[k];
      out[2 * k + 1] += gainRight * in[k];
    }
    in += 4;
    out += 8;
  }
#endif
  for (unsigned f = 0; f < frames % 4; ++f) {
    out[2 * f] += gainLeft * in[f];
    out[2 * f + 1] += gainRight * in[f];
  }
}

// Stereo input into a stereo output, each side with its own gain, four frames per step.
void mixStereoPerChannel(const float* in, float* out, unsigned frames, float gainLeft, float gainRight) {
  unsigned blocks = frames / 4;
  for (unsigned b = 0; b < blocks; ++b) {
    for (int k = 0; k < 4; ++k) {
      out[2 * k] += gainLeft * in[2 * k];
      out[2 * k + 1] += gainRight * in[2 * k + 1];
    }
    in += 8;
    out += 8;
  }
  for (unsigned f = 0; f < frames % 4; ++f) {
    out[2 * f] += gainLeft * in[2 * f];
    out[2 * f + 1] += gainRight * in[2 * f + 1];
  }
}

void mixStereoMatrix(const float* in, float* out, unsigned frames, const float (&m)[2][16]) {
  auto frame = [&](const float* i, float* o) {
    float left = i[0];
    float right = i[1];
    o[0] += m[0][0] * left + m[0][1] * right;
    o[1] += m[1][0] * left + m[1][1] * right;
  };
  unsigned blocks = frames / 4;
  for (unsigned b = 0; b < blocks; ++b) {
    frame(in, out);
    frame(in + 2, out + 2);
    frame(in + 4, out + 4);
    frame(in + 6, out + 6);
    in += 8;
    out += 8;
  }
  for (unsigned f = 0; f < frames % 4; ++f) frame(in + 2 * f, out + 2 * f);
}

}  // namespace

void DSPConnectionI::mixRamp(float*& output, const float*& input, int outputChannels, int inputChannels,
                             unsigned frames) {
  unsigned n = frames < mRampCount ? frames : mRampCount;
  int rows = outputChannels < storedRows() ? outputChannels : storedRows();
  int columns = inputChannels < mMaxInputLevels ? inputChannels : mMaxInputLevels;
  for (unsigned f = 0; f < n; ++f) {
    for (int o = 0; o < rows; ++o) {
      float sum = 0.0f;
      for (int i = 0; i < columns; ++i) {
        sum += mLevelCurrent[o][i] * input[i];
        mLevelCurrent[o][i] += mLevelDelta[o][i];
      }
      output[o] += sum;
    }
    output += outputChannels;
    input += inputChannels;
  }
  mRampCount = static_cast<uint16_t>(mRampCount - n);
  if (mRampCount == 0) finishRamp();
}

int DSPConnectionI::mix(float* output, const float* input, int outputChannels, int inputChannels,
                        unsigned frames) {
  if (!input) return TUNE_OK;
  if (!output || outputChannels <= 0) return TUNE_ERR_INVALID_PARAM;
  if (inputChannels <= 0) return TUNE_OK;
  if (mRampCount) {
    unsigned n = frames < mRampCount ? frames : mRampCount;
    mixRamp(output, input, outputChannels, inputChannels, frames);
    frames -= n;
  }
  if (frames == 0) return TUNE_OK;
  if (std::fabs(mVolume) < kSilence) return TUNE_OK;

  float m[2][16] = {};
  for (int r = 0; r < storedRows(); ++r) {
    for (int c = 0; c < mMaxInputLevels && c < kMaxMixInputs; ++c) m[r][c] = mLevelCurrent[r][c];
  }

  if (outputChannels == 2 && inputChannels == 1) {
    while (frames && !(isAligned16(output) && isAligned16(input))) {
      output[0] += m[0][0] * input[0];
      output[1] += m[1][0] * input[0];
      output += 2;
      input += 1;
      --frames;
    }
    mixMonoToStereo(input, output, frames, m[0][0], m[1][0]);
    return TUNE_OK;
  }
  if (outputChannels == 2 && inputChannels == 2) {
    if (std::fabs(m[0][1]) < kSilence && std::fabs(m[1][0]) < kSilence) {
      while (frames && !isAligned16(output)) {
        output[0] += m[0][0] * input[0];
        output[1] += m[1][1] * input[1];
        output += 2;
        input += 2;
        --frames;
      }
      mixStereoPerChannel(input, output, frames, m[0][0], m[1][1]);
    } else {
      mixStereoMatrix(input, output, frames, m);
    }
    return TUNE_OK;
  }

  // Any other shape. Rows past the second have no levels and add nothing.
  int rows = outputChannels < 2 ? outputChannels : 2;
  int columns = inputChannels < kMaxMixInputs ? inputChannels : kMaxMixInputs;
  for (unsigned f = 0; f < frames; ++f) {
    for (int o = 0; o < rows; ++o) {
      float sum = 0.0f;
      for (int i = 0; i < columns; ++i) sum += m[o][i] * input[i];
      output[o] += sum;
    }
    output += outputChannels;
    input += inputChannels;
  }
  return TUNE_OK;
}

}  // namespace TUNE
