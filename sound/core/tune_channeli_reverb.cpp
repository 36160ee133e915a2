// A virtual channel's reverb sends and the queries of what it plays: both belong to the real
// channels that carry the sound, so they are passed on (to a stream's inner channels).
#include "sound/core/tune_channel_real.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_system.h"

namespace TUNE {

namespace {

// The real channel that carries the sound: real channel 0, or a stream's first inner channel.
ChannelReal* carrier(ChannelI* channel) {
  ChannelReal** channels = nullptr;
  int count = 0;
  if (channel->getRealChannels(&channels, &count) != TUNE_OK || count < 1) return nullptr;
  return channels[0];
}

}  // namespace

TUNE_RESULT ChannelI::setReverbProperties(const TUNE_REVERB_CHANNELPROPERTIES* properties) {
  if (!properties) return TUNE_ERR_INVALID_PARAM;
  ChannelReal** channels = nullptr;
  int count = 0;
  getRealChannels(&channels, &count);
  if (count < 1 || !channels[0]) return TUNE_ERR_INVALID_HANDLE;
  TUNE_RESULT first = TUNE_OK;
  for (int i = 0; i < count; ++i) {
    if (!channels[i]) continue;
    TUNE_RESULT result = channels[i]->setReverbProperties(properties);
    if (result != TUNE_OK && i == 0) return result;
    if (result != TUNE_OK && first == TUNE_OK) first = result;
  }
  return first;
}

TUNE_RESULT ChannelI::getReverbProperties(TUNE_REVERB_CHANNELPROPERTIES* properties) {
  if (!properties) return TUNE_ERR_INVALID_PARAM;
  ChannelReal* real = carrier(this);
  return real ? real->getReverbProperties(properties) : TUNE_ERR_INVALID_HANDLE;
}

TUNE_RESULT ChannelI::getSpectrum(float* values, int count, int channel, int window) {
  ChannelReal* real = carrier(this);
  return real ? real->getSpectrum(values, count, channel, window) : TUNE_ERR_INVALID_HANDLE;
}

TUNE_RESULT ChannelI::getWaveData(float* values, int count, int channel) {
  ChannelReal* real = carrier(this);
  return real ? real->getRecentSamples(values, count, channel) : TUNE_ERR_INVALID_HANDLE;
}

int ChannelI::reverbIndex() const {
  const bool listed = mSystem && mSystem->mChannel && mIndex >= 0 && mIndex < mSystem->mNumChannels &&
                      &mSystem->mChannel[mIndex] == this;
  return listed ? mIndex : -1;
}

void ChannelI::resetReverbProperties() {
  const int index = reverbIndex();
  if (index < 0) return;
  mSystem->forEachReverbInstance([index](ReverbI& reverb, int instance) {
    if (reverb.mInstance[instance].mChannelProperties) reverb.resetChannel(instance, index);
  });
}

}  // namespace TUNE
