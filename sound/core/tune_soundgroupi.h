// Sound groups: sounds collected so that their channels can be controlled together. Every sound
// belongs to one group, the system's master sound group unless another was chosen. Sounds join
// with the sound code; until then a group has a name, a volume and its limit settings.
#pragma once

#include "sound/core/tune_linkedlist.h"
#include "sound/core/tune_result.h"

namespace TUNE {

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

  TUNE_RESULT setVolume(float volume);
  TUNE_RESULT getVolume(float* volume) const;
  // 36 for the system's master sound group.
  TUNE_RESULT release();
  // Frees the name and the object; the system's own teardown uses it for the master group.
  TUNE_RESULT releaseInternal();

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
  TUNE_RESULT release();
};

}  // namespace TUNE
