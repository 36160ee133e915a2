// Sound groups: sounds collected so that their channels can be controlled together. Every sound
// belongs to one group, the system's master sound group unless another was chosen. The group's
// volume scales every channel playing one of its sounds, at once when it changes.
#pragma once

#include "sound/core/tune_linkedlist.h"
#include "sound/core/tune_result.h"

namespace TUNE {

class ChannelI;
class SoundGroup;
class SystemI;

class SoundGroupI {
 public:
  SoundGroupI() { mNode.mNodeData = this; }
  SoundGroupI(const SoundGroupI&) = delete;
  SoundGroupI& operator=(const SoundGroupI&) = delete;

  // 36 for a null handle, 37 for a null out pointer.
  static TUNE_RESULT validate(SoundGroup* handle, SoundGroupI** group);
  SoundGroup* handle() { return reinterpret_cast<SoundGroup*>(this); }

  // Stores the volume (clamped to 0..1) and has every channel playing a member apply it.
  TUNE_RESULT setVolume(float volume);
  TUNE_RESULT getVolume(float* volume) const;
  // Channels in use that play one of the group's sounds.
  TUNE_RESULT getNumPlaying(int* count) const;
  // 36 for the system's master sound group. The group's channels are let go and its sounds move
  // to the master group before it is freed.
  TUNE_RESULT release();
  // Frees the name and the object; the system's own teardown uses it for the master group.
  TUNE_RESULT releaseInternal();
  // Whether the channel's volume takes this group's: it plays a member, or a stream whose buffer
  // (what the mixer reads) is one.
  bool governs(const ChannelI& channel) const;
  // Takes every channel off the group's channel list.
  void detachChannels();

  LinkedListNode mNode;  // in the system's active or inactive group list
  SystemI* mSystem = nullptr;
  LinkedListNode mSoundHead;    // member sounds
  LinkedListNode mChannelHead;  // channels playing member sounds
  int mMaxAudible = -1;
  int mMaxAudibleBehavior = 0;
  char* mName = nullptr;
  int mMaxAudibleLimit = -1;
  float mFadeSpeed = 0.0f;
  float mVolume = 1.0f;
};

class SoundGroup {
 public:
  TUNE_RESULT setVolume(float volume);
  TUNE_RESULT getVolume(float* volume);
  TUNE_RESULT getNumPlaying(int* count);
  TUNE_RESULT release();
};

}  // namespace TUNE
