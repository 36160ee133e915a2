// Playing a sound: choosing the virtual channel, finding the real channels that carry it, starting
// it and handing out its handle; stopping every channel of a sound; the channel array of the
// system; the channel work of the update.
#include <new>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_channel_real.h"
#include "sound/core/tune_channel_software.h"
#include "sound/core/tune_channel_stream.h"
#include "sound/core/tune_channelgroupi.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_output.h"
#include "sound/core/tune_sample.h"
#include "sound/core/tune_soundgroupi.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_stream.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dsp_codecpool.h"
#include "sound/dsp/tune_dsp_core.h"

namespace TUNE {

namespace {

constexpr unsigned kMemoryKindChannels = kMemoryKindNormal;
constexpr int kCodecTypePlaylist = 15;
constexpr int kBehaviourFail = 0;
constexpr int kBehaviourMute = 1;
constexpr int kBehaviourSteal = 2;

// Real channels a sound needs from its pool. A software channel mixes every channel of a sound.
int realChannelsNeeded(const SoundI* sound, bool software) {
  if (software) return 1;
  const int channels = sound->isStream() && static_cast<const Stream*>(sound)->mSample
                           ? static_cast<const Stream*>(sound)->mSample->mChannels
                           : sound->mChannels;
  return channels > 0 ? channels : 1;
}

// A compressed sample mixes in software only while its codec pool has a unit free.
bool codecUnitFree(SystemI* system, const SoundI* sound) {
  DSPCodecPool* pool = DSPCodecPool::forKind(system, ChannelSoftware::codecKindOf(sound->mFormat));
  return pool && pool->areAnyFree() == TUNE_OK;
}

int playingInstances(const SoundGroupI* group) {
  int count = 0;
  for (const LinkedListNode* n = group->mChannelHead.mNodeNext; n != &group->mChannelHead; n = n->mNodeNext) {
    const auto* channel = static_cast<const ChannelI*>(n->mNodeData);
    if (channel->mRealChannel[0] && !(channel->mRealChannel[0]->mFlags & ChannelReal::kStopped)) ++count;
  }
  return count;
}

}  // namespace

TUNE_RESULT SystemI::createChannels(int count) {
  void* memory = TUNE_MEMORY_CALLOC(sizeof(ChannelI) * static_cast<size_t>(count), kMemoryKindChannels);
  if (!memory) return TUNE_ERR_MEMORY;
  mChannel = static_cast<ChannelI*>(memory);
  for (int i = 0; i < count; ++i) {
    ChannelI* channel = new (&mChannel[i]) ChannelI();
    channel->initForSystem(i, this);
    channel->mNode.addAfter(&mChannelFreeHead);
  }
  mNumChannels = count;
  return TUNE_OK;
}

void SystemI::releaseChannels() {
  if (!mChannel) return;
  for (int i = 0; i < mNumChannels; ++i) {
    ChannelI& channel = mChannel[i];
    if (channel.mRealChannel[0]) channel.stopEx(ChannelI::kStopEnded);
    if (channel.mChannelGroup) {
      channel.mGroupNode.removeNode();
      --channel.mChannelGroup->mNumChannels;
    }
    channel.mSortedNode.removeNode();
    channel.mSoundGroupNode.removeNode();
    channel.mNode.removeNode();
    if (channel.mStreamChannel) {
      channel.mStreamChannel->~ChannelStream();
      TUNE_MEMORY_FREE(channel.mStreamChannel);
    }
    channel.~ChannelI();
  }
  TUNE_MEMORY_FREE(mChannel);
  mChannel = nullptr;
  mNumChannels = 0;
}

TUNE_RESULT SystemI::playSound(int channelIndex, SoundI* sound, bool paused, uint32_t* handle) {
  ChannelI* reuse = nullptr;
  if (handle && channelIndex == -2) ChannelI::validate(*handle, &reuse);
  if (!sound) {
    if (handle) *handle = 0;
    return TUNE_ERR_INVALID_PARAM;
  }
  if (sound->mOpenState.load() != TUNE_OPENSTATE_READY) {
    if (handle) *handle = 0;
    return TUNE_ERR_NOTREADY;
  }
  // A failed play never leaves the caller a handle that may name another channel's sound.
  if (sound->mType == kCodecTypePlaylist || !mInitialised) {
    if (handle) *handle = 0;
    return sound->mType == kCodecTypePlaylist ? TUNE_ERR_FORMAT : TUNE_ERR_UNINITIALIZED;
  }
  DSPLockGuard lock(mDSPLock);  // the mixer never sees a channel half changed

  bool startMuted = false;
  SoundGroupI* group = sound->mSoundGroup;
  if (group && group->mMaxAudible >= 0 && playingInstances(group) >= group->mMaxAudible) {
    if (group->mMaxAudibleBehavior == kBehaviourFail) {
      if (handle) *handle = 0;
      return TUNE_ERR_MAXAUDIBLE;
    }
    if (group->mMaxAudibleBehavior == kBehaviourMute) startMuted = true;
    if (group->mMaxAudibleBehavior == kBehaviourSteal) {
      float quietest = 9999.0f;
      for (LinkedListNode* n = mChannelUsedHead.mNodeNext; n != &mChannelUsedHead; n = n->mNodeNext) {
        auto* candidate = static_cast<ChannelI*>(n->mNodeData);
        SoundI* playing = candidate->currentSound();
        if (!playing || playing->mSoundGroup != group) continue;
        float audibility = 0.0f;
        candidate->getAudibility(&audibility, true);
        if (audibility < quietest) {
          quietest = audibility;
          channelIndex = candidate->mIndex;
        }
      }
    }
  }

  ChannelI* channel = nullptr;
  TUNE_RESULT result = findChannel(channelIndex, sound, reuse, &channel);
  if (result != TUNE_OK) {
    if (handle) *handle = 0;
    return result;
  }
  result = channel->play(sound, paused, true, startMuted);
  if (result != TUNE_OK) {
    if (handle) *handle = 0;
    channel->stopEx(ChannelI::kStopFailedStart);
    return result;
  }
  result = channel->updatePriority();
  if (result != TUNE_OK) {
    if (handle) *handle = 0;
    return result;
  }
  if (!(channelIndex == -2 && reuse)) channel->updateHandle(true);
  if (reuse == channel) channel->mHandleCurrent = channel->mHandlePlayed;
  if (handle) *handle = channel->mHandleCurrent;
  return TUNE_OK;
}

TUNE_RESULT SystemI::findChannel(int channelIndex, SoundI* sound, ChannelI* reuse, ChannelI** out) {
  if (!out) return TUNE_ERR_INVALID_PARAM;
  *out = nullptr;
  // No sound: a DSP unit is to play, on one software-mixed voice.
  uint32_t mode = TUNE_SOFTWARE_MIX;
  if (sound) sound->getMode(&mode);
  if (sound && (mode & TUNE_PLAYONCE)) {
    stopSound(sound);
    // A subsound stream plays through its container's decoder and buffer: the container stops too.
    if (sound->isStream()) {
      Stream* decoder = static_cast<Stream*>(sound)->decoderOwner();
      if (decoder != sound) stopSound(decoder);
    }
  }

  ChannelI* channel = nullptr;
  bool keepPlace = false;
  if (channelIndex == -2) {
    if (!reuse) {
      channelIndex = -1;
    } else if (reuse->mRealChannel[0] && !(reuse->mRealChannel[0]->mFlags & ChannelReal::kStopped)) {
      reuse->stopEx(ChannelI::kStopReused);
      channel = reuse;
      keepPlace = true;
    } else {
      // A stopped channel is taken by its index, as any given channel is. (A handle names only
      // channels of the array, so none here lacks an index.)
      channelIndex = reuse->mIndex;
    }
  }
  if (!channel && channelIndex >= 0) {
    if (channelIndex >= mNumChannels) return TUNE_ERR_INVALID_PARAM;
    channel = &mChannel[channelIndex];
    channel->stop();
  } else if (!channel) {
    if (channelIndex != -1) return TUNE_ERR_INVALID_PARAM;
    if (!mChannelFreeHead.isEmpty()) {
      channel = static_cast<ChannelI*>(mChannelFreeHead.mNodeNext->mNodeData);
    } else if (!mChannelSortedHead.isEmpty()) {
      channel = static_cast<ChannelI*>(mChannelSortedHead.mNodePrev->mNodeData);
      channel->stopEx(ChannelI::kStopTaken);
    } else {
      return TUNE_ERR_CHANNEL_ALLOC;
    }
  }
  if (!keepPlace || !channel->mInUse) {
    channel->mNode.removeNode();
    channel->mNode.addBefore(&mChannelUsedHead);
    channel->mInUse = true;
  }

  const bool software = (mode & TUNE_SOFTWARE_MIX) != 0 && mSoftware && mSoftware->mChannelPool;
  int needed = sound ? realChannelsNeeded(sound, software) : 1;
  if (needed > ChannelI::kMaxRealChannels) return TUNE_ERR_TOOMANYCHANNELS;
  ChannelReal* reals[ChannelI::kMaxRealChannels] = {};
  int found = 0;
  TUNE_RESULT result = TUNE_ERR_CHANNEL_ALLOC;
  const bool compressed = (mode & (TUNE_SOFTWARE_MIX | TUNE_CREATECOMPRESSEDSAMPLE)) ==
                          (TUNE_SOFTWARE_MIX | TUNE_CREATECOMPRESSEDSAMPLE);
  if (software && (!compressed || codecUnitFree(this, sound))) {
    result = mSoftware->getFreeChannel(mode, reals, needed, &found);
  }
  if (result != TUNE_OK || found < needed) {
    if (!mEmulated) return TUNE_ERR_CHANNEL_ALLOC;
    result = mEmulated->getFreeChannel(mode, reals, 1, &found);
    if (result != TUNE_OK) return result;
    needed = 1;
  }
  // An emulated voice makes the channel virtual through its real channel; flag 0x40 stays for the
  // channels the priority rules made virtual, which the update leaves alone.
  // The channel's previous real channels are replaced (a stopped channel keeps them until then).
  std::fill(std::begin(channel->mRealChannel), std::end(channel->mRealChannel), nullptr);
  if (sound && sound->isStream()) {
    if (!channel->mStreamChannel) {
      void* memory = TUNE_MEMORY_CALLOC(sizeof(ChannelStream), kMemoryKindChannels);
      if (!memory) return TUNE_ERR_MEMORY;
      channel->mStreamChannel = new (memory) ChannelStream();
      channel->mStreamChannel->init(channel->mIndex, this, nullptr);
    }
    ChannelStream* record = channel->mStreamChannel;
    record->mNumInner = needed;
    for (int i = 0; i < needed; ++i) {
      record->mInner[i] = reals[i];
      reals[i]->mIndex = i;
    }
    record->mFlags = ChannelReal::kAllocated | ChannelReal::kNotStarted;
    channel->mNumRealChannels = 1;
    channel->mRealChannel[0] = record;
  } else {
    channel->mNumRealChannels = needed;
    for (int i = 0; i < needed; ++i) {
      channel->mRealChannel[i] = reals[i];
      reals[i]->mIndex = i;
    }
  }
  *out = channel;
  return TUNE_OK;
}

TUNE_RESULT SystemI::stopSound(SoundI* sound) {
  if (!sound || !mChannel) return TUNE_OK;
  DSPLockGuard lock(mDSPLock);  // the mixer never sees a channel half changed
  // By index: a callback run by a stop may stop other channels and reorder the lists.
  for (int i = 0; i < mNumChannels; ++i) {
    ChannelI* channel = &mChannel[i];
    SoundI* playing = channel->mInUse ? channel->currentSound() : nullptr;
    if (playing && (playing == sound || playing->mParent == sound)) channel->stopEx(ChannelI::kStopSound);
  }
  return TUNE_OK;
}

TUNE_RESULT SystemI::stopChannelsOnRealIndex(int index) {
  if (!mChannel) return TUNE_OK;
  DSPLockGuard lock(mDSPLock);
  // By index, as above: a stop's callback may reorder the lists.
  for (int i = 0; i < mNumChannels; ++i) {
    ChannelI* channel = &mChannel[i];
    const ChannelReal* first = channel->mRealChannel[0];
    if (channel->mInUse && first && first->mPoolIndex == index) channel->stop();
  }
  return TUNE_OK;
}

TUNE_RESULT SystemI::updateChannels(uint64_t elapsedMs) {
  if (!mChannel) return TUNE_OK;
  DSPLockGuard lock(mDSPLock);  // the mixer never sees a channel half changed
  // By index: the end callback may stop or play other channels and reorder the lists.
  for (int i = 0; i < mNumChannels; ++i) {
    ChannelI* channel = &mChannel[i];
    if (!channel->mInUse) continue;
    bool playing = false;
    if (channel->mRealChannel[0]) channel->isPlaying(&playing);
    if (playing) {
      TUNE_RESULT result = channel->update(elapsedMs, false);
      if (result != TUNE_OK) return result;
      channel->isPlaying(&playing);
    }
    if (!playing) channel->stopEx(ChannelI::kStopEnded);
  }
  return swapVirtualChannels();
}

// A channel that may give its software voice to a more important one: playing audibly on a
// software channel, neither starting, ended, nor a stream.
static bool canYieldVoice(const ChannelI* channel) {
  const ChannelReal* first = channel->mRealChannel[0];
  const SoundI* sound = channel->currentSound();
  return first && sound && !first->isVirtual() && !first->hasInnerChannels() &&
         !(first->mFlags & ChannelReal::kStopped) && !(channel->mFlags & ChannelI::kStarting) &&
         channel->mSortedNode.mKey != ChannelI::kUnsorted && (sound->mMode & TUNE_SOFTWARE_MIX);
}

TUNE_RESULT SystemI::swapVirtualChannels() {
  if (!mEmulated || !mEmulated->mChannelPool || mEmulated->mChannelPool->mChannelsInUse == 0) return TUNE_OK;
  if (!mSoftware || !mSoftware->mChannelPool) return TUNE_OK;
  for (LinkedListNode* n = mChannelSortedHead.mNodeNext; n != &mChannelSortedHead; n = n->mNodeNext) {
    auto* channel = static_cast<ChannelI*>(n->mNodeData);
    ChannelReal* first = channel->mRealChannel[0];
    if (!first || !first->isVirtual() || (channel->mFlags & ChannelI::kStarting)) continue;
    if (channel->mSortedNode.mKey == ChannelI::kUnsorted) continue;
    // Made virtual by the priority rules, or a stream (its ring would start over; on its emulated
    // voice it is no longer a stream channel): stays virtual.
    if ((channel->mFlags & ChannelI::kVirtual) || first->hasInnerChannels()) continue;
    SoundI* sound = channel->currentSound();
    if (!sound) return TUNE_ERR_INTERNAL;
    if (sound->isStream()) continue;
    const uint32_t mode = sound->mMode;
    if (!(mode & TUNE_SOFTWARE_MIX)) continue;
    const bool compressed = (mode & TUNE_CREATECOMPRESSEDSAMPLE) != 0;
    const int kind = compressed ? ChannelSoftware::codecKindOf(sound->mFormat) : 0;

    ChannelReal* real = nullptr;
    int found = 0;
    const bool unitFree = !compressed || codecUnitFree(this, sound);
    if (!unitFree || mSoftware->getFreeChannel(mode, &real, 1, &found) != TUNE_OK) {
      // No voice free: the least important channel below this one that can give up its voice
      // (for a compressed sample with no free unit, one playing through the same pool) goes on
      // silently on an emulated channel.
      ChannelI* victim = nullptr;
      for (LinkedListNode* v = mChannelSortedHead.mNodePrev; v != n; v = v->mNodePrev) {
        auto* candidate = static_cast<ChannelI*>(v->mNodeData);
        if (!canYieldVoice(candidate)) continue;
        const SoundI* other = candidate->currentSound();
        if (!unitFree && (!(other->mMode & TUNE_CREATECOMPRESSEDSAMPLE) ||
                          ChannelSoftware::codecKindOf(other->mFormat) != kind)) {
          continue;
        }
        victim = candidate;
        break;
      }
      if (!victim) break;  // nothing less important left: the pass ends
      ChannelReal* emulated = nullptr;
      if (mEmulated->getFreeChannel(victim->currentSound()->mMode, &emulated, 1, &found) != TUNE_OK) break;
      TUNE_RESULT result = victim->moveTo(emulated);
      if (result != TUNE_OK) return result;
      if (mSoftware->getFreeChannel(mode, &real, 1, &found) != TUNE_OK) break;
    }
    TUNE_RESULT result = channel->moveTo(real);
    if (result != TUNE_OK) return result;
    channel->setChannelGroup(channel->mChannelGroup, true);
  }
  return TUNE_OK;
}

}  // namespace TUNE
