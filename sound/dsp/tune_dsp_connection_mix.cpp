// The mixing routine of a connection: the innermost loop of the mixer.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_connection.h"
#include "standin/vector_level.h"

namespace TUNE {

namespace {

bool isAligned16(const void* p) {
  return (reinterpret_cast<uintptr_t>(p) & 15u) == 0;
}

// Mono input into a stereo output, two vector registers of frames per step (as wide as the
// level's): each sample twice, times the left and right gains side by side; the same multiply and
// add per sample on every level, so the same results everywhere.
template <int kLanes>
[[gnu::always_inline]] inline void mixMonoLanes(const float* in, float* out,
                                                const standin::Lanes<float, kLanes>& gains) {
  using Floats = standin::Lanes<float, kLanes>;
  Floats x, first, second;
  std::memcpy(&x, in, sizeof x);
  std::memcpy(&first, out, sizeof first);
  std::memcpy(&second, out + kLanes, sizeof second);
  Floats low, high;  // each sample of x's halves twice
  if constexpr (kLanes == 4) {
    // A whole-register shuffle leaves its source as it is: no copy of x for the second half.
    const __m128i samples = _mm_castps_si128(__m128(x));
    low = Floats(_mm_castsi128_ps(_mm_shuffle_epi32(samples, _MM_SHUFFLE(1, 1, 0, 0))));
    high = Floats(_mm_castsi128_ps(_mm_shuffle_epi32(samples, _MM_SHUFFLE(3, 3, 2, 2))));
  } else if constexpr (kLanes == 8) {
    low = __builtin_shufflevector(x, x, 0, 0, 1, 1, 2, 2, 3, 3);
    high = __builtin_shufflevector(x, x, 4, 4, 5, 5, 6, 6, 7, 7);
  } else {
    low = __builtin_shufflevector(x, x, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    high = __builtin_shufflevector(x, x, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
  }
  first += low * gains;
  second += high * gains;
  std::memcpy(out, &first, sizeof first);
  std::memcpy(out + kLanes, &second, sizeof second);
}

// The whole steps of mixMonoToStereoAt. Where both buffers start on 16 bytes (the graph's blocks
// do), four-lane builds can add straight from memory rather than load each register first.
template <int kLanes, bool kAligned>
[[gnu::always_inline]] inline void mixMonoSteps(const float* in, float* out, unsigned steps,
                                                const standin::Lanes<float, kLanes>& gains) {
  if constexpr (kAligned) {
    in = static_cast<const float*>(__builtin_assume_aligned(in, 16));
    out = static_cast<float*>(__builtin_assume_aligned(out, 16));
  }
  const float* const end = in + size_t{steps} * 2 * kLanes;
  for (; in != end; in += 2 * kLanes, out += 4 * kLanes) {
    mixMonoLanes<kLanes>(in, out, gains);
    mixMonoLanes<kLanes>(in + kLanes, out + 2 * kLanes, gains);
  }
}

template <standin::VectorLevel kLevel>
[[gnu::always_inline]] inline void mixMonoToStereoAt(const float* in, float* out, unsigned frames,
                                                     float gainLeft, float gainRight) {
  constexpr int kLanes = standin::registerLanes(kLevel);
  standin::Lanes<float, kLanes> gains;
  for (int k = 0; k < kLanes; k += 2) {
    gains[k] = gainLeft;
    gains[k + 1] = gainRight;
  }
  constexpr unsigned kStep = 2 * kLanes;
  if (isAligned16(in) && isAligned16(out)) {
    mixMonoSteps<kLanes, true>(in, out, frames / kStep, gains);
  } else {
    mixMonoSteps<kLanes, false>(in, out, frames / kStep, gains);
  }
  in += frames / kStep * kStep;
  out += 2 * (frames / kStep * kStep);
  for (unsigned f = 0; f < frames % kStep; ++f) {
    out[2 * f] += gainLeft * in[f];
    out[2 * f + 1] += gainRight * in[f];
  }
}

VECTOR_LEVEL_BUILDS(mixMonoToStereo,
                    (const float* in, float* out, unsigned frames, float gainLeft, float gainRight),
                    mixMonoToStereoAt, (in, out, frames, gainLeft, gainRight))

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

using LevelMatrix = float[DSPConnectionI::kLevelRows][DSPConnectionI::kMaxMixInputs];

void mixStereoMatrix(const float* in, float* out, unsigned frames, const LevelMatrix& m) {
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

// The levels of a ramp where they are kept: in place, in the connection's arrays.
struct LevelsInPlace {
  float* const* current;
  float* const* delta;
  float& level(int o, int i) { return current[o][i]; }
  float step(int o, int i) const { return delta[o][i]; }
};

// Or, for the common shapes (a mono or stereo input into two speakers), copied into registers for
// the frames of the ramp and back after them, rather than stored back after each frame.
template <int kRows, int kColumns>
struct LevelsInRegisters {
  float levels[kRows][kColumns], steps[kRows][kColumns];
  float* const* current;
  LevelsInRegisters(float* const* levelCurrent, float* const* levelDelta) : current(levelCurrent) {
    for (int o = 0; o < kRows; ++o) {
      for (int i = 0; i < kColumns; ++i) {
        levels[o][i] = levelCurrent[o][i];
        steps[o][i] = levelDelta[o][i];
      }
    }
  }
  ~LevelsInRegisters() {
    for (int o = 0; o < kRows; ++o) {
      for (int i = 0; i < kColumns; ++i) current[o][i] = levels[o][i];
    }
  }
  float& level(int o, int i) { return levels[o][i]; }
  float step(int o, int i) const { return steps[o][i]; }
};

// Each frame of a ramp: every level used, then stepped.
template <typename Levels>
void rampFrames(Levels& levels, int rows, int columns, float*& output, const float*& input,
                int outputChannels, int inputChannels, unsigned frames) {
  for (unsigned f = 0; f < frames; ++f) {
    for (int o = 0; o < rows; ++o) {
      float sum = 0.0f;
      for (int i = 0; i < columns; ++i) {
        sum += levels.level(o, i) * input[i];
        levels.level(o, i) += levels.step(o, i);
      }
      output[o] += sum;
    }
    output += outputChannels;
    input += inputChannels;
  }
}

#if defined(__SSE2__)
// A ramp of a mono input into two speakers, two frames per step: the left and right levels of
// both frames side by side, each frame's levels the one before's plus the step, added in the same
// order as frame by frame, so every product, sum and level is the per-frame rule's.
void rampMonoToStereo(LevelsInRegisters<2, 1>& levels, float*& output, const float*& input, unsigned frames) {
  const __m128 step = _mm_setr_ps(levels.steps[0][0], levels.steps[1][0], levels.steps[0][0], levels.steps[1][0]);
  const __m128 first = _mm_setr_ps(levels.levels[0][0], levels.levels[1][0], 0.0f, 0.0f);
  __m128 pair = _mm_movelh_ps(first, _mm_add_ps(first, step));  // frame f's levels, then f + 1's
  const __m128 zero = _mm_setzero_ps();
  for (unsigned n = frames / 2; n > 0; --n) {
    __m128 x = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(input)));
    x = _mm_unpacklo_ps(x, x);
    const __m128 sum = _mm_add_ps(zero, _mm_mul_ps(pair, x));
    _mm_storeu_ps(output, _mm_add_ps(_mm_loadu_ps(output), sum));
    const __m128 third = _mm_add_ps(_mm_movehl_ps(pair, pair), step);  // frame f + 2's, twice
    pair = _mm_movelh_ps(third, _mm_add_ps(third, step));
    output += 4;
    input += 2;
  }
  levels.levels[0][0] = _mm_cvtss_f32(pair);
  levels.levels[1][0] = _mm_cvtss_f32(_mm_shuffle_ps(pair, pair, 1));
  rampFrames(levels, 2, 1, output, input, 2, 1, frames % 2);
}
#endif

}  // namespace

void DSPConnectionI::mixRamp(float*& output, const float*& input, int outputChannels, int inputChannels,
                             unsigned frames) {
  unsigned n = frames < mRampCount ? frames : mRampCount;
  int rows = outputChannels < storedRows() ? outputChannels : storedRows();
  int columns = inputChannels < mMaxInputLevels ? inputChannels : mMaxInputLevels;
  if (rows == 2 && columns == 1) {
    LevelsInRegisters<2, 1> levels(mLevelCurrent, mLevelDelta);
#if defined(__SSE2__)
    if (outputChannels == 2 && inputChannels == 1) {
      rampMonoToStereo(levels, output, input, n);
    } else
#endif
      rampFrames(levels, 2, 1, output, input, outputChannels, inputChannels, n);
  } else if (rows == 2 && columns == 2) {
    LevelsInRegisters<2, 2> levels(mLevelCurrent, mLevelDelta);
    rampFrames(levels, 2, 2, output, input, outputChannels, inputChannels, n);
  } else {
    LevelsInPlace levels{mLevelCurrent, mLevelDelta};
    rampFrames(levels, rows, columns, output, input, outputChannels, inputChannels, n);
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
  if (frames == 0 || addsNothing()) return TUNE_OK;

  // A level the connection does not store is zero.
  auto level = [&](int r, int c) {
    return r < storedRows() && c < mMaxInputLevels && c < kMaxMixInputs ? mLevelCurrent[r][c] : 0.0f;
  };
  if (outputChannels == 2 && inputChannels == 1) {
    mixMonoToStereo(input, output, frames, level(0, 0), level(1, 0));
    return TUNE_OK;
  }
  LevelMatrix m = {};
  for (int r = 0; r < storedRows(); ++r) {
    for (int c = 0; c < mMaxInputLevels && c < kMaxMixInputs; ++c) m[r][c] = level(r, c);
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

  // Any other shape: every speaker row that has levels.
  int rows = outputChannels < storedRows() ? outputChannels : storedRows();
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
