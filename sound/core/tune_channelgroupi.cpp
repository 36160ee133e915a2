/*
 * Carries pause, mute, volume and pitch down a tree of groups to the member channels, and moves
 * groups and channels between parents and DSP units. A setter stores the group's own value, then
 * visits the child groups and after them the member channels. Volume and pitch are multiplied into
 * a real value that children read from their parent, so the parent's must be worked out first.
 * Pause and mute are not copied into children; a channel finds them by walking the parent links
 * when its own setting is applied again.
 */
#include "sound/core/tune_channelgroupi.h"

#include <new>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_channel_real.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_output.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dspi.h"

namespace TUNE {

namespace {

constexpr unsigned kMemoryKindGroup = kMemoryKindNormal;

// The next node is read before the visit, since a visit may unlink or free the child, as release()
// does. The head is null until a first child is added.
template <typename Visit>
void forEachChild(LinkedListNode* head, Visit visit) {
  if (!head) return;
  for (LinkedListNode* n = head->mNodeNext; n != head;) {
    LinkedListNode* next = n->mNodeNext;
    visit(static_cast<ChannelGroupI*>(n->mNodeData));
    n = next;
  }
}

// As for children, a visit may unlink the member. The head is part of the group, so it needs no
// null test.
template <typename Visit>
void forEachMember(LinkedListNode& head, Visit visit) {
  for (LinkedListNode* n = head.mNodeNext; n != &head;) {
    LinkedListNode* next = n->mNodeNext;
    visit(static_cast<ChannelI*>(n->mNodeData));
    n = next;
  }
}

}  // namespace

// A handle is the group's own address under another type, so it is turned back by a cast.
TUNE_RESULT ChannelGroupI::validate(ChannelGroup* handle, ChannelGroupI** group) {
  if (!handle) return TUNE_ERR_INVALID_HANDLE;
  if (!group) return TUNE_ERR_INVALID_PARAM;
  *group = reinterpret_cast<ChannelGroupI*>(handle);
  return TUNE_OK;
}

TUNE_RESULT ChannelGroupI::setPaused(bool paused, bool own) {
  // Stored before the walk, because the channels read it back through groupPaused().
  if (own) mPaused = paused;
  forEachChild(mGroupHead, [paused](ChannelGroupI* child) { child->setPaused(paused, false); });
  // Each member combines its own pause with the groups' up to the root.
  forEachMember(mChannelHead, [](ChannelI* channel) {
    if (channel->mRealChannel[0]) channel->setPaused((channel->mFlags & ChannelI::kPaused) != 0);
  });
  return TUNE_OK;
}

// Gives the group's own flag only: a group under a paused parent may still answer false.
TUNE_RESULT ChannelGroupI::getPaused(bool* paused) const {
  if (!paused) return TUNE_ERR_INVALID_PARAM;
  *paused = mPaused;
  return TUNE_OK;
}

TUNE_RESULT ChannelGroupI::setVolume(float volume) {
  mVolume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
  return updateVolume();
}

TUNE_RESULT ChannelGroupI::updateVolume() {
  const float previous = mRealVolume;
  // A volume of 0.5 under a parent whose real volume is 0.5 gives 0.25.
  mRealVolume = mVolume * (mParent ? mParent->mRealVolume : 1.0f);
  forEachChild(mGroupHead, [](ChannelGroupI* child) { child->updateVolume(); });
  const bool changed = previous != mRealVolume;
  forEachMember(mChannelHead, [changed](ChannelI* channel) {
    // The channel's own volume has not changed, so without the forced call it would not be sorted
    // again for its new loudness.
    if (channel->mRealChannel[0]) channel->setVolume(channel->mVolume, changed);
  });
  return TUNE_OK;
}

TUNE_RESULT ChannelGroupI::setMute(bool mute, bool own) {
  if (own) mMute = mute;
  forEachChild(mGroupHead, [mute](ChannelGroupI* child) { child->setMute(mute, false); });
  forEachMember(mChannelHead, [](ChannelI* channel) {
    if (channel->mRealChannel[0]) channel->setMute((channel->mFlags & ChannelI::kMuted) != 0);
  });
  return TUNE_OK;
}

TUNE_RESULT ChannelGroupI::setPitch(float pitch) {
  mPitch = pitch < 0.0f ? 0.0f : pitch;
  return updatePitch();
}

TUNE_RESULT ChannelGroupI::updatePitch() {
  mRealPitch = mPitch * (mParent ? mParent->mRealPitch : 1.0f);
  forEachChild(mGroupHead, [](ChannelGroupI* child) { child->updatePitch(); });
  forEachMember(mChannelHead, [](ChannelI* channel) {
    // The frequency is the one it already has; it is sent again because the group's pitch has
    // changed.
    if (channel->mRealChannel[0]) channel->setFrequency(channel->mFrequency);
  });
  return TUNE_OK;
}

TUNE_RESULT ChannelGroupI::addChannel(ChannelI* channel) {
  if (!channel) return TUNE_ERR_INVALID_PARAM;
  return channel->setChannelGroup(this, true);
}

// A failure does not end the walk: the rest still move to the new unit, and the first failure is
// the result.
TUNE_RESULT ChannelGroupI::setTarget(DSPI* unit) {
  if (mDSPHead) return TUNE_OK;  // members mix into the group's own unit, which stays
  mDSPMixTarget = unit;
  TUNE_RESULT first = TUNE_OK;
  auto keep = [&first](TUNE_RESULT result) {
    if (first == TUNE_OK) first = result;
  };
  forEachChild(mGroupHead, [&](ChannelGroupI* child) { keep(child->setTarget(unit)); });
  forEachMember(mChannelHead, [&](ChannelI* channel) {
    if (!channel->mRealChannel[0]) return;
    // Each head leaves the old target for the new one; re-entering the group applies the levels.
    for (int i = 0; i < channel->mNumRealChannels; ++i) {
      if (channel->mRealChannel[i]) keep(channel->mRealChannel[i]->changeGroup(this, this, true));
    }
    // This takes the member out and puts it back right after the list head, behind the walk, so it
    // is not visited twice.
    keep(channel->setChannelGroup(this, true));
  });
  return first;
}

// Leaves the old parent's list and connections first, then joins this group's list and mix unit,
// and last takes on the inherited state.
TUNE_RESULT ChannelGroupI::addGroup(ChannelGroupI* child) {
  if (!child) return TUNE_ERR_INVALID_PARAM;
  child->mNode.removeNode();
  if (child->mDSPHead) {
    TUNE_RESULT result = static_cast<TUNE_RESULT>(child->mDSPHead->disconnectAll(false, true));
    if (result != TUNE_OK) return result;
  }
  if (!mGroupHead) {
    void* memory = TUNE_MEMORY_CALLOC(sizeof(LinkedListNode), kMemoryKindGroup);
    if (!memory) return TUNE_ERR_MEMORY;
    mGroupHead = new (memory) LinkedListNode();
  }
  child->mNode.addBefore(mGroupHead);
  if (mDSPMixTarget) {
    // A child with its own unit is connected by that unit alone; otherwise its members are moved
    // to this group's target.
    if (child->mDSPHead) {
      TUNE_RESULT result = static_cast<TUNE_RESULT>(mDSPMixTarget->addInput(child->mDSPHead, nullptr));
      if (result != TUNE_OK) return result;
    } else {
      TUNE_RESULT result = child->setTarget(mDSPMixTarget);
      if (result != TUNE_OK) return result;
    }
  }
  // Must be set before the calls below: the real pitch and volume are taken from the parent, and
  // the channels walk this link for pause and mute.
  child->mParent = this;
  child->setPaused(mPaused, false);
  child->setMute(mMute, false);
  child->updatePitch();
  return child->updateVolume();
}

// Empties the group before freeing it, so the pointer is dead after TUNE_OK. If the group's unit
// fails to release, the group stays allocated, though its members have already been moved.
TUNE_RESULT ChannelGroupI::release(bool withChildren) {
  if (withChildren) {
    forEachChild(mGroupHead, [](ChannelGroupI* child) { child->release(true); });
  }
  ChannelGroupI* masterGroup = mSystem ? mSystem->mMasterChannelGroup : nullptr;
  forEachMember(mChannelHead, [this, masterGroup](ChannelI* channel) {
    // A member with a real channel moves through setChannelGroup(), which takes its DSP head along
    // and applies the master's levels. Others are only relinked, or left without a group when the
    // master itself goes or there is none.
    if (masterGroup && masterGroup != this && channel->mRealChannel[0]) {
      channel->setChannelGroup(masterGroup, true);
    } else {
      channel->mGroupNode.removeNode();
      channel->mChannelGroup = masterGroup != this ? masterGroup : nullptr;
      if (channel->mChannelGroup) channel->mGroupNode.addAfter(&masterGroup->mChannelHead);
    }
  });
  if (mDSPHead) {
    TUNE_RESULT result = static_cast<TUNE_RESULT>(mDSPHead->release(false));
    if (result != TUNE_OK) return result;
    mDSPHead = nullptr;
  }
  mDSPMixTarget = nullptr;
  if (mName) TUNE_MEMORY_FREE(mName);
  mName = nullptr;
  ChannelGroupI* master = mSystem ? mSystem->mMasterChannelGroup : nullptr;
  // With withChildren the list is already empty here; otherwise addGroup() gives each child the
  // master's state.
  forEachChild(mGroupHead, [this, master](ChannelGroupI* child) {
    if (master && master != this) {
      master->addGroup(child);
    } else {
      child->mNode.removeNode();
      child->mParent = nullptr;
    }
  });
  if (mGroupHead) {
    // Built by placement new in addGroup(), so its destructor is called by hand before the memory
    // is freed.
    mGroupHead->~LinkedListNode();
    TUNE_MEMORY_FREE(mGroupHead);
    mGroupHead = nullptr;
  }
  // The system and its output must not keep a pointer to the freed group.
  if (mSystem && mSystem->mMasterChannelGroup == this) mSystem->mMasterChannelGroup = nullptr;
  if (mSystem && mSystem->mOutput && mSystem->mOutput->mMusicChannelGroup == this) {
    mSystem->mOutput->mMusicChannelGroup = nullptr;
  }
  mNode.removeNode();
  this->~ChannelGroupI();
  TUNE_MEMORY_FREE(this);
  return TUNE_OK;
}

TUNE_RESULT ChannelGroup::setPaused(bool paused) {
  ChannelGroupI* group = nullptr;
  TUNE_RESULT result = ChannelGroupI::validate(this, &group);
  if (result != TUNE_OK) return result;
  return group->setPaused(paused, true);
}

TUNE_RESULT ChannelGroup::getPaused(bool* paused) {
  ChannelGroupI* group = nullptr;
  TUNE_RESULT result = ChannelGroupI::validate(this, &group);
  if (result != TUNE_OK) return result;
  return group->getPaused(paused);
}

TUNE_RESULT ChannelGroup::release() {
  ChannelGroupI* group = nullptr;
  TUNE_RESULT result = ChannelGroupI::validate(this, &group);
  if (result != TUNE_OK) return result;
  // The master group is refused only on this public path; ChannelGroupI::release() itself accepts
  // it.
  if (group->mSystem && group->mSystem->mMasterChannelGroup == group) return TUNE_ERR_INVALID_HANDLE;
  return group->release(false);
}

}  // namespace TUNE
