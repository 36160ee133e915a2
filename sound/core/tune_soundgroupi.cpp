/*
 * Applies a group's volume to the channels that play its sounds, counts those channels, and
 * dissolves a group into the system's master group. The public SoundGroup calls turn their handle
 * into a SoundGroupI through validate, a cast behind null checks, and forward to the method of the
 * same name. Volume and count both walk the system's used-channel list and pick channels with
 * governs rather than trust the group's own channel list. Release moves the sounds to the master
 * group before it frees the object, so the handle is dead once it returns TUNE_OK.
 */
#include "sound/core/tune_soundgroupi.h"

#include <cmath>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_channel_real.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_os_misc.h"
#include "sound/core/tune_sample.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_stream.h"
#include "sound/core/tune_system.h"

namespace TUNE {

namespace {

// Calls `apply` for every channel of the system that is in use.
template <typename Apply>
void forEachChannelInUse(SystemI* system, Apply&& apply) {
  // A group without a system has no channels to visit: its callers still succeed, with nothing
  // applied or counted.
  if (!system) return;
  LinkedListNode* head = &system->mChannelUsedHead;
  for (LinkedListNode* n = head->mNodeNext; n != head;) {
    LinkedListNode* next = n->mNodeNext;  // a volume change may re-sort, never free
    apply(*static_cast<ChannelI*>(n->mNodeData));
    n = next;
  }
}

}  // namespace

TUNE_RESULT SoundGroupI::validate(SoundGroup* handle, SoundGroupI** group) {
  if (!handle) return TUNE_ERR_INVALID_HANDLE;
  if (!group) return TUNE_ERR_INVALID_PARAM;
  *group = reinterpret_cast<SoundGroupI*>(handle);
  return TUNE_OK;
}

bool SoundGroupI::governs(const ChannelI& channel) const {
  const SoundI* sound = channel.currentSound();
  if (!sound) return false;
  if (sound->mSoundGroup == this) return true;
  // The group may hold the stream itself or the buffer sample the mixer reads, so a stream is
  // tested both ways. The cast below relies on this check.
  if (!sound->isStream()) return false;
  const SoundI* buffer = static_cast<const Stream*>(sound)->mSample;
  return buffer && buffer->mSoundGroup == this;
}

TUNE_RESULT SoundGroupI::setVolume(float volume) {
  // A NaN cannot be clamped into the range.
  if (std::isnan(volume)) return TUNE_ERR_INVALID_FLOAT;
  // 1.5 is stored as 1 and -0.2 as 0; infinities end at the limits too.
  mVolume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
  // Each channel is handed its own volume back unchanged: the call is made so that the group's new
  // factor takes effect now.
  forEachChannelInUse(mSystem, [this](ChannelI& channel) {
    if (governs(channel)) channel.setVolume(channel.mVolume, false);
  });
  return TUNE_OK;
}

TUNE_RESULT SoundGroupI::getNumPlaying(int* count) const {
  if (!count) return TUNE_ERR_INVALID_PARAM;
  int playing = 0;
  forEachChannelInUse(mSystem, [this, &playing](ChannelI& channel) {
    const ChannelReal* first = channel.mRealChannel[0];
    // A channel whose sound has ended plays no more, though the next update frees it only then.
    if (first && !first->hasFlag(ChannelReal::kStopped) && governs(channel) && channel.anyVoicePlays())
      ++playing;
  });
  *count = playing;
  return TUNE_OK;
}

TUNE_RESULT SoundGroupI::getVolume(float* volume) const {
  if (!volume) return TUNE_ERR_INVALID_PARAM;
  *volume = mVolume;
  return TUNE_OK;
}

TUNE_RESULT SoundGroupI::release() {
  // The master group takes over the sounds of released groups, so it cannot be released here;
  // teardown calls releaseInternal directly.
  if (mSystem && mSystem->mMasterSoundGroup == this) return TUNE_ERR_INVALID_HANDLE;
  if (mSystem && mSystem->mMasterSoundGroup) {
    // Held until the last sound has moved; setSoundGroup takes the same lock again, which works
    // because it is recursive.
    lockSounds();
    // The group's limit no longer holds its channels down.
    for (LinkedListNode* n = mChannelHead.mNodeNext; n != &mChannelHead; n = n->mNodeNext) {
      auto* channel = static_cast<ChannelI*>(n->mNodeData);
      channel->mFadeVolume = channel->mFadeTarget = 1.0f;
    }
    // Comes after the fade loop, which walks the list this call empties.
    detachChannels();
    // setSoundGroup unlinks the front sound from this list, so each pass meets a new front and the
    // loop ends when none is left.
    while (!mSoundHead.isEmpty()) {
      static_cast<SoundI*>(mSoundHead.mNodeNext->mNodeData)->setSoundGroup(mSystem->mMasterSoundGroup);
    }
    unlockSounds();
    // The sounds now take the master group's volume.
    forEachChannelInUse(mSystem, [](ChannelI& channel) { channel.setVolume(channel.mVolume, true); });
  }
  return releaseInternal();
}

void SoundGroupI::detachChannels() {
  while (!mChannelHead.isEmpty()) {
    auto* node = static_cast<SortedChannelNode*>(mChannelHead.mNodeNext);
    node->removeNode();
    node->mKey = ChannelI::kUnsorted;
  }
}

TUNE_RESULT SoundGroupI::releaseInternal() {
  // A channel still on the list would later unlink itself from freed memory.
  detachChannels();
  if (mName) TUNE_MEMORY_FREE(mName);
  mName = nullptr;
  if (gSystemCrit) TUNE_OS_CriticalSection_Enter(gSystemCrit);
  mNode.removeNode();
  if (gSystemCrit) TUNE_OS_CriticalSection_Leave(gSystemCrit);
  // The system must not keep a pointer to the group about to be freed.
  if (mSystem && mSystem->mMasterSoundGroup == this) mSystem->mMasterSoundGroup = nullptr;
  // The memory goes back through the library's allocator, so the destructor is run by hand first;
  // no member may be touched after it.
  this->~SoundGroupI();
  TUNE_MEMORY_FREE(this);
  return TUNE_OK;
}

TUNE_RESULT SoundGroup::setVolume(float volume) {
  SoundGroupI* group = nullptr;
  TUNE_RESULT result = SoundGroupI::validate(this, &group);
  if (result != TUNE_OK) return result;
  return group->setVolume(volume);
}

TUNE_RESULT SoundGroup::getVolume(float* volume) {
  SoundGroupI* group = nullptr;
  TUNE_RESULT result = SoundGroupI::validate(this, &group);
  if (result != TUNE_OK) return result;
  return group->getVolume(volume);
}

TUNE_RESULT SoundGroup::getNumPlaying(int* count) {
  SoundGroupI* group = nullptr;
  TUNE_RESULT result = SoundGroupI::validate(this, &group);
  if (result != TUNE_OK) return result;
  return group->getNumPlaying(count);
}

TUNE_RESULT SoundGroup::release() {
  SoundGroupI* group = nullptr;
  TUNE_RESULT result = SoundGroupI::validate(this, &group);
  if (result != TUNE_OK) return result;
  return group->release();
}

}  // namespace TUNE
