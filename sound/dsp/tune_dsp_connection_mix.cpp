// The mixing routine of a connection: the innermost loop of the mixer.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_connection.h"
#include "standin/vector_level.h"

namespace TUNE {

namespace {

// A connection this quiet adds nothing; cross terms this small count as absent.
constexpr float kSilence = 2e-5f;

bool isAligned16(const void* p) {
  return (reinterpret_cast<uintptr_t>(p) & 15u) == 0;
}

// Mono input into a stereo output, a vector register of frames per step (as wide as the level's):
// each sample twice, times the left and right gains side by side; the same multiply and add per
// sample on every level, so the same results everywhere.
template <standin::VectorLevel kLevel>
[[gnu::always_inline]] inline void mixMonoToStereoAt(const float* in, float* out, unsigned frames,
                                                     float gainLeft, float gainRight) {
  constexpr int kLanes = standin::registerLanes(kLevel);
  using Floats = standin::Lanes<float, kLanes>;
  Floats gains;
  for (int k = 0; k < kLanes; k += 2) {
    gains[k] = gainLeft;
    gains[k + 1] = gainRight;
  }
  for (const float* const end = in + frames / kLanes * kLanes; in != end; in += kLanes, out += 2 * kLanes) {
    Floats x, first, second;
    std::memcpy(&x, in, sizeof x);
    std::memcpy(&first, out, sizeof first);
    std::memcpy(&second, out + kLanes, sizeof second);
    Floats low, high;  // each sample of x's halves twice
    if constexpr (kLanes == 4) {
      low = __builtin_shufflevector(x, x, 0, 0, 1, 1);
      high = __builtin_shufflevector(x, x, 2, 2, 3, 3);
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
  for (unsigned f = 0; f < frames % kLanes; ++f) {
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

}  // namespace

void DSPConnectionI::mixRamp(float*& output, const float*& input, int outputChannels, int inputChannels,
                             unsigned frames) {
  unsigned n = frames < mRampCount ? frames : mRampCount;
  int rows = outputChannels < storedRows() ? outputChannels : storedRows();
  int columns = inputChannels < mMaxInputLevels ? inputChannels : mMaxInputLevels;
  if (rows == 2 && columns == 1) {
    LevelsInRegisters<2, 1> levels(mLevelCurrent, mLevelDelta);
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
  if (frames == 0) return TUNE_OK;
  if (std::fabs(mVolume) < kSilence) return TUNE_OK;

  LevelMatrix m = {};
  for (int r = 0; r < storedRows(); ++r) {
    for (int c = 0; c < mMaxInputLevels && c < kMaxMixInputs; ++c) m[r][c] = mLevelCurrent[r][c];
  }

  if (outputChannels == 2 && inputChannels == 1) {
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
