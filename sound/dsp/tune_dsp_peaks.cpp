// The unit's peak meter: one 5-bit code per channel, packed into ten bytes.
#include <cmath>
#include <cstring>

#include "sound/dsp/tune_dspi.h"

namespace TUNE {

namespace {

constexpr int kPeakBits = 5;
constexpr float kPeakSilence = 2e-5f;
constexpr int kPeakClipping = 31;
constexpr int kPeakLoudest = 1;
constexpr int kPeakQuietest = 30;

}  // namespace

int DSPI::peakCode(float peak) {
  if (!(peak > kPeakSilence)) return 0;
  if (peak > 1.0f) return kPeakClipping;
  // Attenuation in dB, rounded, as a 16-bit value, then halved: 2 dB steps.
  int decibels = static_cast<int>(0.5f - 20.0f * std::log10(peak));
  int code = static_cast<uint16_t>(decibels) >> 1;
  if (code < kPeakLoudest) code = kPeakLoudest;
  if (code > kPeakQuietest) code = kPeakQuietest;
  return code;
}

void DSPI::calculatePeaks(const float* buffer, unsigned length, int channels, DSPI* target) {
  DSPI* meter = target ? target : this;
  std::memset(meter->mPeaks, 0, sizeof(meter->mPeaks));
  if (!buffer || channels <= 0) {
    meter->mNumPeakChannels = 0;
    return;
  }
  float peaks[kMaxPeakChannels] = {};
  int measured = channels < kMaxPeakChannels ? channels : kMaxPeakChannels;
  const float* sample = buffer;
  for (unsigned frame = 0; frame < length; ++frame) {
    for (int c = 0; c < measured; ++c) {
      float magnitude = std::fabs(sample[c]);
      if (magnitude > peaks[c]) peaks[c] = magnitude;
    }
    sample += channels;
  }
  // Code k takes bits 5k..5k+4 of the field, bit b of the field being bit (b % 8) of byte b / 8.
  for (int c = 0; c < measured; ++c) {
    int code = peakCode(peaks[c]);
    for (int bit = 0; bit < kPeakBits; ++bit) {
      int position = c * kPeakBits + bit;
      if (code & (1 << bit)) meter->mPeaks[position / 8] |= static_cast<uint8_t>(1u << (position % 8));
    }
  }
  meter->mNumPeakChannels = static_cast<uint16_t>(channels);
}

int DSPI::getPeak(int channel) const {
  if (channel < 0 || channel >= kMaxPeakChannels || channel >= mNumPeakChannels) return 0;
  int code = 0;
  for (int bit = 0; bit < kPeakBits; ++bit) {
    int position = channel * kPeakBits + bit;
    if (mPeaks[position / 8] & (1u << (position % 8))) code |= 1 << bit;
  }
  return code;
}

}  // namespace TUNE
