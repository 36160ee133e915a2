// The flat entry points of sounds. A sound handle is looked up among the live sounds before it is
// touched, so a released handle answers 36 instead of reaching freed memory.
#include "sound/core/tune.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"

using TUNE::Sound;
using TUNE::SoundI;
using TUNE::System;
using TUNE::SystemI;

namespace {

// Shared by the sound and stream entry points. It keeps the SystemI that validate finds, because
// it calls the internal createSound, which yields a SoundI that must be turned into a public
// handle before the caller sees it.
TUNE_RESULT create(System* system, const char* nameOrData, unsigned int mode, TUNE_CREATESOUNDEXINFO* exinfo,
                   Sound** sound) {
  SystemI* found = nullptr;
  // The null test comes first and short-circuits, so validate never gets a null. On this path the
  // caller's sound pointer is left as it was.
  if (!system || System::validate(system, &found) != TUNE_OK) return TUNE_ERR_INVALID_PARAM;
  // A missing out pointer is the system's to refuse, after it made sure it is initialised.
  SoundI* made = nullptr;
  TUNE_RESULT result = found->createSound(nameOrData, mode, exinfo, sound ? &made : nullptr);
  // Written whatever the result: null if no sound was made, otherwise its handle, even when an
  // error comes with it. Callers must therefore judge by the result and not by the pointer alone.
  if (sound) *sound = made ? made->handle() : nullptr;
  return result;
}

}  // namespace

// The mode goes on unchanged, so a caller who sets TUNE_STREAMED here gets the same request as
// through TUNE_System_CreateStream.
TUNE_RESULT TUNE_System_CreateSound(System* system, const char* nameOrData, unsigned int mode,
                                    TUNE_CREATESOUNDEXINFO* exinfo, Sound** sound) {
  return create(system, nameOrData, mode, exinfo, sound);
}

TUNE_RESULT TUNE_System_CreateStream(System* system, const char* nameOrData, unsigned int mode,
                                     TUNE_CREATESOUNDEXINFO* exinfo, Sound** sound) {
  // The flag is added with OR, which keeps the caller's other mode bits and changes nothing if it
  // was already set.
  return create(system, nameOrData, mode | TUNE_STREAMED, exinfo, sound);
}

TUNE_RESULT TUNE_Sound_Release(Sound* sound) {
  if (!sound) return TUNE_ERR_INVALID_PARAM;
  return sound->release();
}

// The two flags are ints for the caller but bools in the handle's method, so they go through
// locals; the open state and the percentage are written by the method directly.
TUNE_RESULT TUNE_Sound_GetOpenState(Sound* sound, int* openState, unsigned int* percentBuffered,
                                    int* starving, int* diskBusy) {
  if (!sound) return TUNE_ERR_INVALID_PARAM;
  // Both start as false, so a call that fails before setting them reports 0 for each.
  bool isStarving = false;
  bool isBusy = false;
  TUNE_RESULT result = sound->getOpenState(openState, percentBuffered, &isStarving, &isBusy);
  // Copied on failure as well as success; each pointer may be null independently of the other.
  if (starving) *starving = isStarving ? 1 : 0;
  if (diskBusy) *diskBusy = isBusy ? 1 : 0;
  return result;
}

// Nothing but the sound is checked here: the buffer must have room for `length` bytes, and a null
// `read` is left to the handle to judge.
TUNE_RESULT TUNE_Sound_ReadData(Sound* sound, void* buffer, unsigned int length, unsigned int* read) {
  if (!sound) return TUNE_ERR_INVALID_PARAM;
  return sound->readData(buffer, length, read);
}

TUNE_RESULT TUNE_Sound_SeekData(Sound* sound, unsigned int pcm) {
  if (!sound) return TUNE_ERR_INVALID_PARAM;
  return sound->seekData(pcm);
}

TUNE_RESULT TUNE_Sound_GetLength(Sound* sound, unsigned int* length, unsigned int lengthType) {
  if (!sound) return TUNE_ERR_INVALID_PARAM;
  return sound->getLength(length, lengthType);
}

TUNE_RESULT TUNE_Sound_GetDefaults(Sound* sound, float* frequency, float* volume, float* pan, int* priority) {
  if (!sound) return TUNE_ERR_INVALID_PARAM;
  return sound->getDefaults(frequency, volume, pan, priority);
}

// No conversion is needed as in create(): the method already hands out a public Sound handle,
// straight into the caller's pointer.
TUNE_RESULT TUNE_Sound_GetSubSound(Sound* sound, int index, Sound** subSound) {
  if (!sound) return TUNE_ERR_INVALID_PARAM;
  return sound->getSubSound(index, subSound);
}

// A null group is not refused here; it is passed on for Sound::setSoundGroup to decide.
TUNE_RESULT TUNE_Sound_SetSoundGroup(Sound* sound, TUNE::SoundGroup* soundGroup) {
  if (!sound) return TUNE_ERR_INVALID_PARAM;
  return sound->setSoundGroup(soundGroup);
}

TUNE_RESULT TUNE_Sound_SetMode(Sound* sound, unsigned int mode) {
  if (!sound) return TUNE_ERR_INVALID_PARAM;
  return sound->setMode(mode);
}

TUNE_RESULT TUNE_Sound_GetMode(Sound* sound, unsigned int* mode) {
  if (!sound) return TUNE_ERR_INVALID_PARAM;
  // A local of the exact type the method writes, so the caller's unsigned int is never written
  // through a pointer of another type.
  uint32_t value = 0;
  // A null `mode` is passed on as null, which leaves its refusal to getMode.
  TUNE_RESULT result = sound->getMode(mode ? &value : nullptr);
  // Unlike the flags of TUNE_Sound_GetOpenState, the caller's value is replaced only on success
  // and survives an error.
  if (result == TUNE_OK && mode) *mode = value;
  return result;
}

TUNE_RESULT TUNE_Sound_GetNumTags(Sound* sound, int* numTags, int* numTagsUpdated) {
  if (!sound) return TUNE_ERR_INVALID_PARAM;
  return sound->getNumTags(numTags, numTagsUpdated);
}

// Name, index and tag are not examined here; how they select a tag is up to Sound::getTag.
TUNE_RESULT TUNE_Sound_GetTag(Sound* sound, const char* name, int index, TUNE_TAG* tag) {
  if (!sound) return TUNE_ERR_INVALID_PARAM;
  return sound->getTag(name, index, tag);
}
