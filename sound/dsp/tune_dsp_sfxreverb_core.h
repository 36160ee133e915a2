// The signal engine of the environmental reverb: a filtered mono sum feeds a pre-delay line; one
// tap makes the early reflections (two all-passes and a seven-tap spread line), eight more feed a
// late network of eight damped feedback lines mixed by rotation butterflies. The unit computes
// every coefficient; changed values glide linearly across one block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace TUNE {

class DSPGraph;

// A coefficient the unit writes (`target`) and the core moves to over one block.
struct SfxSmoothed {
  float target;
  float current;
  float old;
  float last;
  uint8_t changed;

  void begin() {
    current = target;
    if (current != last) {
      changed = 1;
      old = last;
      last = current;
    } else {
      changed = 0;
    }
  }
  float at(int n, int length) const {
    return changed ? (static_cast<float>(n) * current + static_cast<float>(length - n) * old) /
                         static_cast<float>(length)
                   : current;
  }
  void setAll(float value) { target = current = old = last = value; }
};

class ASfxDsp {
 public:
  static constexpr int kLines = 8;
  static constexpr int kPreTaps = 9;  // 0: reflections, 1..8: late inputs
  static constexpr int kEarlyTaps = 7;
  static constexpr int kAllpasses = 2;

  enum InitFailure : int {
    kFailAllpass = 4500,
    kFailPreDelay = 4501,
    kFailEarly = 4502,
    kFailLate = 4503,
    kFailMono = 4505,
  };

  int init(float rate);
  int setMonoBuffer(int length);
  void clear();
  void releaseBuffers();
  void setLateTaps(float base, float step, float ratio, float rate);
  void setLateLines(float first, float ratio, float tapFirst, float tapRatio, float rate);
  void setEarlyTaps(float first, float ratio, float rate);
  void setAllpassDelays(float rate);
  // Blocks longer than the mono buffer run in pieces of its length.
  void process(const float* in, float* out, int channels, int length, float rate, float dry, uint32_t mask);

  // Bytes of every buffer the core holds, for the memory report.
  size_t bufferBytes() const;

  // Mono sum of one block.
  void* mMonoMemory;
  float* mMono;
  int32_t mMonoLength;
  DSPGraph* mSystem;

  SfxSmoothed mInputCoeff;  // high cut: 1 = open
  float mInputState1, mInputState2;

  float mShelfB0, mShelfB1, mShelfB2, mShelfA1, mShelfA2;
  float mShelfGainDb;  // 0: shelf off
  float mShelfS1, mShelfS2;

  SfxSmoothed mDamping[kLines];
  float mDampState[kLines];
  SfxSmoothed mDecayGain[kLines];
  SfxSmoothed mMixCoeff;
  SfxSmoothed mLateGain;
  SfxSmoothed mReflectionsGain;
  SfxSmoothed mCorrection;
  float mAllpassCoeff;
  int32_t mNumLines;

  struct LateLine {
    float* buffer;
    float seconds;
    int32_t frames;
    int32_t previousFrames;
    int32_t tapOffset;
    int32_t size;
    uint8_t changed;
    int32_t mask;
    int32_t write;
    int32_t read;
    int32_t oldRead;
    int32_t tapRead;
  } mLate[kLines];

  struct PreDelay {
    float* buffer;
    float reflectionsSeconds;
    float lateSeconds[kLines];
    int32_t taps[kPreTaps];
    int32_t previousTaps[kPreTaps];
    uint8_t changed[kPreTaps];
    int32_t size;
    int32_t mask;
    int32_t write;
    int32_t read[kPreTaps];
    int32_t oldRead[kPreTaps];
  } mPre;

  struct EarlyLine {
    float* buffer;
    float seconds[kEarlyTaps];
    int32_t taps[kEarlyTaps];
    int32_t size;
    int32_t mask;
    int32_t write;
    int32_t read[kEarlyTaps];
  } mEarly;

  struct Allpass {
    float* buffer;
    float seconds;
    int32_t frames;
    int32_t size;
    int32_t mask;
    int32_t write;
    int32_t read;
  } mAllpass[kAllpasses];

 private:
  void beginBlock();
  void processPiece(const float* in, float* out, int channels, int length, float dry, uint32_t mask,
                    int frameParity);
};

// The power of two above truncate(rate * seconds) + 1.
int32_t sfxLineSize(float rate, float seconds);

}  // namespace TUNE
