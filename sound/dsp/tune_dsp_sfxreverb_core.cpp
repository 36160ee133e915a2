/*
 * Runs the reverb's audio path and owns its delay buffers. init() sizes and allocates the lines,
 * and the placement routines turn times into frame counts. For each piece of a block, process()
 * sums the channels to mono, beginBlock() latches new targets and places the read heads, and a
 * per-sample loop produces early and late sound. Write heads move down through power-of-two
 * buffers, so older samples sit at higher indices and a mask does the wrapping. Changed delays and
 * gains fade from old to new across one piece.
 */
#include "sound/dsp/tune_dsp_sfxreverb_core.h"

#include <cmath>
#include <cstring>

#include "sound/dsp/tune_dsp_core.h"
#include "sound/dsp/tune_dsp_effect.h"

namespace TUNE {

namespace {

constexpr float kDenormalOffset = 1e-15f;
// This length and ratio decide the late buffer sizes in init(), so setLateLines must not be given
// a longer first line or a larger ratio later.
constexpr float kFirstLine = 0.061f;
constexpr float kLineRatio = 1.32f;
constexpr float kTapFirst = 0.0015f;
constexpr float kTapRatio = 1.47f;
constexpr float kLateStep = 0.0187f;
constexpr float kLateRatio = 1.29f;
constexpr float kEarlyFirst = 0.005f;
constexpr float kEarlyRatio = 1.59f;
constexpr float kAllpassSeconds[2] = {0.0059f, 0.0077f};
// Largest reflections delay plus largest reverb delay the unit allows.
constexpr float kLargestPreDelay = 0.4f;

// Masking wraps below zero because the sizes are powers of two: with a size of 1024, index 0 steps
// to -1 & 1023 = 1023.
inline int32_t down(int32_t index, int32_t mask) {
  return (index - 1) & mask;
}

float* allocFloats(int32_t count) {
  return static_cast<float*>(effect::allocLine(static_cast<size_t>(count) * sizeof(float)));
}

void freeFloats(float*& buffer) {
  effect::freeLine(buffer);
  buffer = nullptr;
}

}  // namespace

// For 0.1 s at 48000 Hz x is 4801, whose base-two logarithm is about 12.2; truncating and adding
// one gives 2 to the 13th, 8192.
int32_t sfxLineSize(float rate, float seconds) {
  const float x = static_cast<float>(static_cast<int32_t>(rate * seconds) + 1);
  return static_cast<int32_t>(std::pow(2.0f, static_cast<float>(static_cast<int32_t>(std::log(x) / std::log(2.0f)) + 1)));
}

void ASfxDsp::setLateTaps(float base, float step, float ratio, float rate) {
  mPre.lateSeconds[0] = base;
  const int32_t first = static_cast<int32_t>(rate * base);
  mPre.taps[1] = first < 1 ? 1 : first;
  float power = 1.0f;
  for (int k = 0; k < kLines - 1; ++k) {
    mPre.lateSeconds[k + 1] = base + step * power;
    mPre.taps[k + 2] = static_cast<int32_t>(rate * mPre.lateSeconds[k + 1]);
    power *= ratio;
  }
}

// Places the feedback read and the output tap of each line relative to its write head. It leaves
// previousFrames alone, so beginBlock() notices a new length and fades to it.
void ASfxDsp::setLateLines(float first, float ratio, float tapFirst, float tapRatio, float rate) {
  float power = 1.0f, tapPower = 1.0f;
  for (int i = 0; i < kLines; ++i) {
    LateLine& line = mLate[i];
    line.seconds = first * power;
    line.frames = static_cast<int32_t>(rate * line.seconds + 0.5f);
    line.tapOffset = static_cast<int32_t>(tapFirst * rate * tapPower + 0.5f);
    line.read = (line.write - 1 + line.frames) & line.mask;
    line.tapRead = (line.write - 1 + line.tapOffset) & line.mask;
    power *= ratio;
    tapPower *= tapRatio;
  }
}

void ASfxDsp::setEarlyTaps(float first, float ratio, float rate) {
  float power = 1.0f;
  for (int k = 0; k < kEarlyTaps; ++k) {
    mEarly.seconds[k] = first * power;
    mEarly.taps[k] = static_cast<int32_t>(rate * mEarly.seconds[k]);
    // This position is right only while the write head is at 0, as it is in init(). Afterwards
    // both heads step down together and keep their distance.
    mEarly.read[k] = mEarly.taps[k] - 1;
    power *= ratio;
  }
}

void ASfxDsp::setAllpassDelays(float rate) {
  for (int a = 0; a < kAllpasses; ++a) {
    mAllpass[a].seconds = kAllpassSeconds[a];
    mAllpass[a].frames = static_cast<int32_t>(rate * kAllpassSeconds[a]);
    mAllpass[a].read = mAllpass[a].frames - 1;
  }
}

int ASfxDsp::init(float rate) {
  // This also clears the buffer pointers, so a core that already holds buffers must release them
  // before init() runs again.
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  mNumLines = kLines;
  mPre.reflectionsSeconds = 0.04f;
  mPre.taps[0] = static_cast<int32_t>(rate * 0.04f);
  // Masks first: the placement routines wrap with them.
  for (int i = 0; i < kLines; ++i) {
    mLate[i].size = sfxLineSize(rate, kFirstLine * std::pow(kLineRatio, static_cast<float>(i)));
    mLate[i].mask = mLate[i].size - 1;
  }
  setLateTaps(0.06f, kLateStep, kLateRatio, rate);
  // Later changes are then measured from these taps, not from zero.
  for (int t = 0; t < kPreTaps; ++t) mPre.previousTaps[t] = mPre.taps[t];
  setEarlyTaps(kEarlyFirst, kEarlyRatio, rate);
  setAllpassDelays(rate);
  setLateLines(kFirstLine, kLineRatio, kTapFirst, kTapRatio, rate);
  for (int i = 0; i < kLines; ++i) mLate[i].previousFrames = mLate[i].frames;

  for (int i = 0; i < kLines; ++i) {
    mLate[i].buffer = allocFloats(mLate[i].size);
    if (!mLate[i].buffer) return kFailLate;
  }
  // Covers the largest base delay plus the spread of the late taps: about 0.4 + 0.146 - 0.06 =
  // 0.486 s.
  mPre.size = sfxLineSize(rate, mPre.lateSeconds[kLines - 1] + kLargestPreDelay - mPre.lateSeconds[0]);
  mPre.mask = mPre.size - 1;
  mPre.buffer = allocFloats(mPre.size);
  if (!mPre.buffer) return kFailPreDelay;
  for (int a = 0; a < kAllpasses; ++a) {
    mAllpass[a].size = sfxLineSize(rate, kAllpassSeconds[a]);
    mAllpass[a].mask = mAllpass[a].size - 1;
    mAllpass[a].buffer = allocFloats(mAllpass[a].size);
    if (!mAllpass[a].buffer) return kFailAllpass;
  }
  mEarly.size = sfxLineSize(rate, mEarly.seconds[kEarlyTaps - 1]);
  mEarly.mask = mEarly.size - 1;
  mEarly.buffer = allocFloats(mEarly.size);
  if (!mEarly.buffer) return kFailEarly;

  for (int i = 0; i < kLines; ++i) {
    mDecayGain[i].setAll(0.32f);
    mDamping[i].setAll(0.4f);
  }
  mCorrection.setAll(1.0f);
  mCorrection.target = 0.25f;
  mInputCoeff.setAll(0.98f);
  mMixCoeff.setAll(1.0f);
  mShelfB0 = 1.0f;
  mAllpassCoeff = 0.63f;
  clear();
  return 0;
}

// Keeps a buffer that already has the right length. Otherwise the fields are emptied before
// allocating, so a zero length or a failed allocation leaves no buffer, and process() then copies
// its input.
int ASfxDsp::setMonoBuffer(int length) {
  if (length == mMonoLength && mMono) return 0;
  effect::freeLine(mMonoMemory);
  mMonoMemory = nullptr;
  mMono = nullptr;
  mMonoLength = 0;
  if (length <= 0) return 0;
  // The 16 spare bytes leave room to move the start up to an aligned address. The raw pointer is
  // kept because it is the one to free.
  mMonoMemory = effect::allocLine(static_cast<size_t>(length) * sizeof(float) + 16);
  if (!mMonoMemory) return kFailMono;
  mMono = static_cast<float*>(effect::alignLine(mMonoMemory));
  mMonoLength = length;
  return 0;
}

// Heads and coefficients stay as they are; with the buffers silent, the position of a head does
// not matter.
void ASfxDsp::clear() {
  if (mMono) std::memset(mMono, 0, static_cast<size_t>(mMonoLength) * sizeof(float));
  for (LateLine& line : mLate) {
    if (line.buffer) std::memset(line.buffer, 0, static_cast<size_t>(line.size) * sizeof(float));
  }
  if (mPre.buffer) std::memset(mPre.buffer, 0, static_cast<size_t>(mPre.size) * sizeof(float));
  if (mEarly.buffer) std::memset(mEarly.buffer, 0, static_cast<size_t>(mEarly.size) * sizeof(float));
  for (Allpass& a : mAllpass) {
    if (a.buffer) std::memset(a.buffer, 0, static_cast<size_t>(a.size) * sizeof(float));
  }
  std::memset(mDampState, 0, sizeof(mDampState));
  mInputState1 = mInputState2 = 0.0f;
  mShelfS1 = mShelfS2 = 0.0f;
}

void ASfxDsp::releaseBuffers() {
  effect::freeLine(mMonoMemory);
  mMonoMemory = nullptr;
  mMono = nullptr;
  mMonoLength = 0;
  for (LateLine& line : mLate) freeFloats(line.buffer);
  freeFloats(mPre.buffer);
  freeFloats(mEarly.buffer);
  for (Allpass& a : mAllpass) freeFloats(a.buffer);
}

size_t ASfxDsp::bufferBytes() const {
  size_t bytes = 0;
  for (const LateLine& line : mLate) bytes += line.buffer ? static_cast<size_t>(line.size) * 4 : 0;
  bytes += mPre.buffer ? static_cast<size_t>(mPre.size) * 4 : 0;
  bytes += mEarly.buffer ? static_cast<size_t>(mEarly.size) * 4 : 0;
  for (const Allpass& a : mAllpass) bytes += a.buffer ? static_cast<size_t>(a.size) * 4 : 0;
  bytes += mMonoMemory ? static_cast<size_t>(mMonoLength) * 4 + 16 : 0;
  return bytes;
}

void ASfxDsp::beginBlock() {
  for (int t = 0; t < kPreTaps; ++t) {
    // The loop steps both heads before reading, so a tap of t gives a delay of t - 1 frames. With
    // a tap of 3 and write at 10, read starts at 12; after one step they are at 11 and 9, two
    // apart.
    mPre.read[t] = (mPre.taps[t] + mPre.write - 1) & mPre.mask;
    mPre.changed[t] = mPre.taps[t] != mPre.previousTaps[t];
    if (mPre.changed[t]) {
      mPre.oldRead[t] = (mPre.previousTaps[t] + mPre.write - 1) & mPre.mask;
      mPre.previousTaps[t] = mPre.taps[t];
    }
  }
  for (int i = 0; i < kLines; ++i) {
    LateLine& line = mLate[i];
    line.read = (line.frames + line.write - 1) & line.mask;
    line.tapRead = (line.tapOffset + line.write - 1) & line.mask;
    line.changed = line.frames != line.previousFrames;
    if (line.changed) {
      line.oldRead = (line.previousFrames + line.write - 1) & line.mask;
      line.previousFrames = line.frames;
    }
    // A changed gain crossfades like a changed length; an unchanged one keeps both sides equal so a
    // length crossfade uses one gain.
    SfxSmoothed& gain = mDecayGain[i];
    gain.current = gain.target;
    if (gain.current != gain.last) {
      // With only the gain changed, the old head has to follow the same position, because the loop
      // reads both heads whenever the line is marked changed.
      if (!line.changed) line.oldRead = line.read;
      line.changed = 1;
      gain.old = gain.last;
      gain.last = gain.current;
    } else {
      gain.old = gain.current;
    }
  }
  for (SfxSmoothed& d : mDamping) d.begin();
  mLateGain.begin();
  mReflectionsGain.begin();
  mInputCoeff.begin();
  mMixCoeff.begin();
  mCorrection.begin();
}

void ASfxDsp::process(const float* in, float* out, int channels, int length, float /*rate*/, float dry,
                      uint32_t mask) {
  if (channels <= 0 || length <= 0) return;
  // The mono buffer bounds a piece; without one the block passes through.
  if (!mMono || mMonoLength <= 0) {
    effect::copyBlock(in, out, static_cast<unsigned>(length), channels);
    return;
  }
  for (int done = 0; done < length;) {
    const int piece = length - done < mMonoLength ? length - done : mMonoLength;
    const size_t at = static_cast<size_t>(done) * channels;
    // Passing the parity of the start frame keeps the offset's sign alternating across pieces,
    // even when a piece has an odd length.
    processPiece(in + at, out + at, channels, piece, dry, mask, done & 1);
    done += piece;
  }
}

void ASfxDsp::processPiece(const float* in, float* out, int channels, int length, float dry, uint32_t mask,
                           int frameParity) {
  for (int n = 0; n < length; ++n) {
    // A tiny offset keeps decaying filter and feedback values out of the slow denormal range;
    // alternating its sign avoids building up a constant level.
    const float offset = ((n + frameParity) & 1) == 0 ? kDenormalOffset : -kDenormalOffset;
    float sum = 0.0f;
    for (int c = 0; c < channels; ++c) sum += in[static_cast<size_t>(n) * channels + c] + offset;
    mMono[n] = sum;
  }
  beginBlock();
  const int perChannel = channels <= kLines ? kLines / channels : 0;
  const float g = mAllpassCoeff;
  for (int n = 0; n < length; ++n) {
    const int m = length - n;
    const float fn = static_cast<float>(n), fm = static_cast<float>(m), fl = static_cast<float>(length);
    // Room high cut, run twice, then the optional low shelf.
    const float a = mInputCoeff.at(n, length);
    mInputState1 = a * mMono[n] + (1.0f - a) * mInputState1;
    mInputState2 = a * mInputState1 + (1.0f - a) * mInputState2;
    float v = mInputState2;
    if (mShelfGainDb != 0.0f) {
      const float y = mShelfB0 * v + mShelfS1;
      mShelfS1 = mShelfB1 * v + mShelfA1 * y + mShelfS2;
      mShelfS2 = mShelfB2 * v + mShelfA2 * y;
      v = y;
    }
    mPre.write = down(mPre.write, mPre.mask);
    mPre.buffer[mPre.write] = v;

    // Early reflections.
    const float reflections = mReflectionsGain.at(n, length);
    mPre.read[0] = down(mPre.read[0], mPre.mask);
    float r = reflections * mPre.buffer[mPre.read[0]];
    if (mPre.changed[0]) {
      mPre.oldRead[0] = down(mPre.oldRead[0], mPre.mask);
      r = (fn * r + fm * reflections * mPre.buffer[mPre.oldRead[0]]) / fl;
    }
    // Each all-pass smears the signal in time while keeping its level equal at all frequencies.
    // The delayed value is read before the store, and the output of the first feeds the second.
    for (Allpass& ap : mAllpass) {
      ap.write = down(ap.write, ap.mask);
      ap.read = down(ap.read, ap.mask);
      const float o = ap.buffer[ap.read] - g * r;
      ap.buffer[ap.write] = r + g * o;
      r = o;
    }
    float early[kLines];
    mEarly.write = down(mEarly.write, mEarly.mask);
    mEarly.buffer[mEarly.write] = r;
    early[0] = r;
    for (int k = 0; k < kEarlyTaps; ++k) {
      mEarly.read[k] = down(mEarly.read[k], mEarly.mask);
      early[k + 1] = mEarly.buffer[mEarly.read[k]];
    }

    // Late network.
    const float lateGain = mLateGain.at(n, length);
    const float correction = mCorrection.at(n, length);
    float s[kLines];
    for (int i = 0; i < kLines; ++i) {
      const int t = i + 1;
      mPre.read[t] = down(mPre.read[t], mPre.mask);
      float x = mPre.buffer[mPre.read[t]];
      if (mPre.changed[t]) {
        mPre.oldRead[t] = down(mPre.oldRead[t], mPre.mask);
        x = (fn * x + fm * mPre.buffer[mPre.oldRead[t]]) / fl;
      }
      float u = x * lateGain;
      LateLine& line = mLate[i];
      line.read = down(line.read, line.mask);
      const SfxSmoothed& gain = mDecayGain[i];
      if (line.changed) {
        line.oldRead = down(line.oldRead, line.mask);
        // Position and gain fade together: the first sample uses only the old pair, and the weight
        // then shifts evenly to the new one.
        u += (fn * gain.current * line.buffer[line.read] + fm * gain.old * line.buffer[line.oldRead]) / fl;
      } else {
        u += gain.current * line.buffer[line.read];
      }
      // Scales down ahead of the mixing stages, which raise the level. Without it the feedback
      // could grow instead of decaying.
      u *= correction;
      const float c = mDamping[i].at(n, length);
      mDampState[i] = (1.0f - c) * mDampState[i] + c * u;
      s[i] = mDampState[i];
      // The head moves now, but the store waits until all eight outputs have been read and mixed.
      line.write = down(line.write, line.mask);
    }
    const float k = mMixCoeff.at(n, length);
    float b1[kLines], b2[kLines], q[kLines];
    // Three stages pair lines at distances 1, 2 and 4. Each pair turns into x + k y and y - k x,
    // which multiplies its energy by 1 + k * k; with k = 1 the three stages give a factor of 8,
    // matching a correction of about 0.354 squared.
    for (int j = 0; j < kLines; j += 2) {
      b1[j] = s[j] + k * s[j + 1];
      b1[j + 1] = s[j + 1] - k * s[j];
    }
    for (int j = 0; j < kLines; j += 4) {
      b2[j] = b1[j] + k * b1[j + 2];
      b2[j + 1] = b1[j + 1] + k * b1[j + 3];
      b2[j + 2] = b1[j + 2] - k * b1[j];
      b2[j + 3] = b1[j + 3] - k * b1[j + 1];
    }
    for (int j = 0; j < 4; ++j) {
      q[j] = b2[j] + k * b2[j + 4];
      q[j + 4] = b2[j + 4] - k * b2[j];
    }
    // Results shift by one line on the way back, so even with k = 0 a sound passes from line to
    // line instead of circling in one.
    mLate[7].buffer[mLate[7].write] = q[0];
    for (int i = 0; i < kLines - 1; ++i) mLate[i].buffer[mLate[i].write] = q[i + 1];

    float late[kLines];
    for (int i = 0; i < kLines; ++i) {
      mLate[i].tapRead = down(mLate[i].tapRead, mLate[i].mask);
      late[i] = mLate[i].buffer[mLate[i].tapRead];
    }
    for (int c = 0; c < channels; ++c) {
      const size_t at = static_cast<size_t>(n) * channels + c;
      // A channel outside the mask keeps its input, unscaled by the dry level. The test against 32
      // comes first because a wider shift is undefined.
      if (c >= 32 || !(mask >> c & 1u)) {
        out[at] = in[at];
        continue;
      }
      float sum = 0.0f;
      for (int j = c, p = 0; p < perChannel; ++p, j += channels) sum += early[j] + late[j];
      const float x = in[at];
      out[at] = dry != 0.0f ? sum + dry * x : sum;
    }
  }
}

}  // namespace TUNE
