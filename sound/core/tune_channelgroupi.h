// Channel groups: a tree of groups under the system's master group, each with a volume, pitch,
// mute and pause applied on top of its members', and the DSP unit its members mix into. Every
// playing channel is a member of one group (the master group after each play).
#pragma once

#include "sound/core/tune_linkedlist.h"
#include "sound/core/tune_result.h"

namespace TUNE {

class ChannelGroup;
class ChannelI;
class DSPI;
class SystemI;

class ChannelGroupI {
 public:
  ChannelGroupI() { mNode.mNodeData = this; }
  virtual ~ChannelGroupI() = default;
  ChannelGroupI(const ChannelGroupI&) = delete;
  ChannelGroupI& operator=(const ChannelGroupI&) = delete;

  // 36 for a null handle, 37 for a null out pointer.
  static TUNE_RESULT validate(ChannelGroup* handle, ChannelGroupI** group);
  ChannelGroup* handle() { return reinterpret_cast<ChannelGroup*>(this); }

  // `own` false passes a parent's state down without changing the group's own flag.
  TUNE_RESULT setPaused(bool paused, bool own);
  TUNE_RESULT getPaused(bool* paused) const;
  TUNE_RESULT setVolume(float volume);
  TUNE_RESULT updateVolume();
  TUNE_RESULT setMute(bool mute, bool own);
  TUNE_RESULT setPitch(float pitch);
  TUNE_RESULT updatePitch();
  // Moves a channel into this group (its DSP head follows, its settings are applied again).
  TUNE_RESULT addChannel(ChannelI* channel);
  TUNE_RESULT addGroup(ChannelGroupI* child);
  // Makes `unit` the unit member channels mix into (children without their own unit follow) and
  // moves every member's head over to it. Nothing for a group with its own unit.
  TUNE_RESULT setTarget(DSPI* unit);
  // Releases the group's units, name and child list and frees it; children first when asked,
  // otherwise they move to the master group.
  TUNE_RESULT release(bool withChildren);

  LinkedListNode mNode;  // in the parent's child list, or the system's list of groups
  SystemI* mSystem = nullptr;
  DSPI* mDSPHead = nullptr;       // the group's own unit, or null
  DSPI* mDSPMixTarget = nullptr;  // where member channels connect
  ChannelGroupI* mParent = nullptr;
  LinkedListNode* mGroupHead = nullptr;  // children, allocated on the first child
  LinkedListNode mChannelHead;           // member channels
  int mNumChannels = 0;
  char* mName = nullptr;
  float mVolume = 1.0f;
  float mRealVolume = 1.0f;
  float mDirectOcclusion = 0.0f;
  float mReverbOcclusion = 0.0f;
  float m3DDirectFactor = 1.0f;
  float m3DReverbFactor = 1.0f;
  float mPitch = 1.0f;
  float mRealPitch = 1.0f;
  bool mMute = false;
  bool mPaused = false;
};

class ChannelGroup {
 public:
  TUNE_RESULT setPaused(bool paused);
  TUNE_RESULT getPaused(bool* paused);
  // 36 for the master group.
  TUNE_RESULT release();
};

}  // namespace TUNE
