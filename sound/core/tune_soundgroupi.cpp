#include "sound/core/tune_soundgroupi.h"

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_os_misc.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"

namespace TUNE {

TUNE_RESULT SoundGroupI::validate(SoundGroup* handle, SoundGroupI** group) {
  if (!handle) return TUNE_ERR_INVALID_HANDLE;
  if (!group) return TUNE_ERR_INVALID_PARAM;
  *group = reinterpret_cast<SoundGroupI*>(handle);
  return TUNE_OK;
}

TUNE_RESULT SoundGroupI::setVolume(float volume) {
  mVolume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
  // The channels of member sounds re-apply their volume here once sounds join groups.
  return TUNE_OK;
}

TUNE_RESULT SoundGroupI::getVolume(float* volume) const {
  if (!volume) return TUNE_ERR_INVALID_PARAM;
  *volume = mVolume;
  return TUNE_OK;
}

TUNE_RESULT SoundGroupI::release() {
  if (mSystem && mSystem->mMasterSoundGroup == this) return TUNE_ERR_INVALID_HANDLE;
  if (mSystem && mSystem->mMasterSoundGroup) {
    lockSounds();
    while (!mSoundHead.isEmpty()) {
      static_cast<SoundI*>(mSoundHead.mNodeNext->mNodeData)->setSoundGroup(mSystem->mMasterSoundGroup);
    }
    unlockSounds();
  }
  return releaseInternal();
}

TUNE_RESULT SoundGroupI::releaseInternal() {
  if (mName) TUNE_MEMORY_FREE(mName);
  mName = nullptr;
  if (gSystemCrit) TUNE_OS_CriticalSection_Enter(gSystemCrit);
  mNode.removeNode();
  if (gSystemCrit) TUNE_OS_CriticalSection_Leave(gSystemCrit);
  if (mSystem && mSystem->mMasterSoundGroup == this) mSystem->mMasterSoundGroup = nullptr;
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

TUNE_RESULT SoundGroup::release() {
  SoundGroupI* group = nullptr;
  TUNE_RESULT result = SoundGroupI::validate(this, &group);
  if (result != TUNE_OK) return result;
  return group->release();
}

}  // namespace TUNE
