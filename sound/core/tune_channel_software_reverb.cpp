// A software channel's reverb sends: its source unit (wavetable, codec unit or resampler) feeds
// every reverb unit of the system through a connection of its own, beside the dry path through the
// head unit. A send carries the channel's speaker levels; its volume is the room level of the
// channel's record for that reverb instance times the channel's gains. The connections are kept in
// the records, found by the virtual channel's index.
#include <algorithm>
#include <cmath>

#include "sound/core/tune_channel_software.h"
#include "sound/core/tune_channelgroupi.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_soundgroupi.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dsp_connection.h"
#include "sound/dsp/tune_dsp_filter.h"
#include "sound/dsp/tune_dsp_resampler.h"

namespace TUNE {

namespace {

// Room levels (millibels) below this are as quiet as it.
constexpr int kRoomLowest = -10000;
// A record flag: the room level follows the channel's 3-D gains (distance, cone, occlusion);
// without it the level is absolute.
constexpr unsigned kRoomFollows3D = 0x2;

}  // namespace

float ChannelSoftware::sendVolume(float volume, bool with3D) const {
  const ChannelI* p = mParent;
  if (!p) return volume;
  float gain = ((p->mFlags & ChannelI::kMutedInEffect) ? 0.0f : volume) * p->mFadeVolume * p->groupVolume();
  if (mSound && mSound->mSoundGroup) gain *= mSound->mSoundGroup->mVolume;
  if (!with3D) return gain;
  const float level = p->m3DLevel;
  auto blend = [level](float factor) { return (1.0f - level) + level * factor; };
  gain *= blend(p->mDistanceAttenuation) * blend(p->mConeGain);
  gain *= (1.0f - p->mOcclusionReverb) * (1.0f - p->mOtherReverb);
  if (p->mChannelGroup) gain *= p->mChannelGroup->m3DReverbFactor;
  return gain;
}

TUNE_RESULT ChannelSoftware::connectReverbSends() {
  const int index = mParent ? mParent->reverbIndex() : -1;
  if (!carries() || index < 0 || !mSource || !mDSPConnection) return TUNE_OK;
  TUNE_RESULT failure = TUNE_OK;
  mSystem->forEachReverbInstance([&](ReverbI& reverb, int instance) {
    DSPI* unit = reverb.mInstance[instance].mDSP;
    TUNE_REVERB_CHANNELPROPERTIES record{};
    DSPConnectionI* send = nullptr;
    if (!unit || reverb.getChannelProperties(instance, index, &record, &send) != TUNE_OK || send) return;
    // The send starts from the dry path's levels; its own volume follows.
    int result = unit->addInputQueued(mSource, false, mDSPConnection, &send);
    if (result == TUNE_OK) result = reverb.setChannelProperties(instance, index, &record, send);
    if (result != TUNE_OK && failure == TUNE_OK) failure = static_cast<TUNE_RESULT>(result);
  });
  updateReverbSends(mParent->mVolume);
  return failure;
}

void ChannelSoftware::updateReverbSends(float volume) {
  const int index = mParent ? mParent->reverbIndex() : -1;
  if (!carries() || index < 0) return;
  const bool is3D = mParent->is3D();
  const float with3D = sendVolume(volume, true);
  const float flat = sendVolume(volume, false);
  mSystem->forEachReverbInstance([&](ReverbI& reverb, int instance) {
    // Only an instance with a unit has sends.
    if (!reverb.mInstance[instance].mDSP) return;
    TUNE_REVERB_CHANNELPROPERTIES record{};
    DSPConnectionI* send = nullptr;
    if (reverb.getChannelProperties(instance, index, &record, &send) != TUNE_OK || !send) return;
    float gain = 0.0f;
    // A 3-D reverb stands somewhere in the world: only 3-D sounds reach it.
    if (!reverb.mIs3D || is3D) {
      const float room = std::pow(10.0f, static_cast<float>(std::max(record.Room, kRoomLowest)) / 2000.0f);
      gain = room * ((record.Flags & kRoomFollows3D) ? with3D : flat);
    }
    send->setMix(gain);
  });
}

template <typename Apply>
void ChannelSoftware::forEachSend(Apply&& apply) {
  const int index = mParent ? mParent->reverbIndex() : -1;
  if (!carries() || index < 0) return;
  mSystem->forEachReverbInstance([&](ReverbI& reverb, int instance) {
    DSPConnectionI* send = nullptr;
    if (!reverb.mInstance[instance].mDSP) return;
    if (reverb.getChannelProperties(instance, index, nullptr, &send) == TUNE_OK && send) apply(send);
  });
}

void ChannelSoftware::setSendLevels(const float* matrix, int columns) {
  forEachSend([matrix, columns](DSPConnectionI* send) { send->setLevels(matrix, columns); });
}

void ChannelSoftware::setSendSpeakerLevels(int outputRow, const float* levels, int count) {
  forEachSend([outputRow, levels, count](DSPConnectionI* send) {
    send->setLevelsForSpeaker(outputRow, levels, count);
  });
}

void ChannelSoftware::finishSendRamps() {
  forEachSend([](DSPConnectionI* send) { send->finishRamp(); });
}

TUNE_RESULT ChannelSoftware::setReverbProperties(const TUNE_REVERB_CHANNELPROPERTIES* properties) {
  TUNE_RESULT result = ChannelReal::setReverbProperties(properties);
  if (!properties || !carries() || !mParent || mParent->reverbIndex() < 0) return result;
  TUNE_RESULT connected = connectReverbSends();
  if (result == TUNE_OK) result = connected;
  // The direct level attenuates the dry path only.
  const float direct = std::pow(10.0f, static_cast<float>(properties->Direct) / 2000.0f);
  if (direct != mParent->mDirectGain) {
    mParent->mDirectGain = direct;
    TUNE_RESULT volume = setVolume(mParent->mVolume);
    if (result == TUNE_OK) result = volume;
  }
  return result;
}

int ChannelSoftware::playedChannels() const {
  if (mSound) return mSound->mChannels;
  return mDSPResampler ? mDSPResampler->mRingChannels : 0;
}

TUNE_RESULT ChannelSoftware::getSpectrum(float* values, int count, int channel, int window) {
  if (!mDSPHead) return TUNE_ERR_INITIALIZATION;
  return static_cast<TUNE_RESULT>(
      static_cast<DSPFilter*>(mDSPHead)->getSpectrum(values, count, channel, playedChannels(), window));
}

TUNE_RESULT ChannelSoftware::getRecentSamples(float* values, int count, int channel) {
  if (!mDSPHead) return TUNE_ERR_INITIALIZATION;
  return static_cast<TUNE_RESULT>(
      static_cast<DSPFilter*>(mDSPHead)->getRecentSamples(values, count, channel, playedChannels()));
}

}  // namespace TUNE
