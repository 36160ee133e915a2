/*
 * Lets the managers reach sound properties through public handles. Each function has Live turn the
 * handle into the internal object, returns the error if that fails, and otherwise forwards to the
 * object's own method. TuneLoopMode stands apart and works on a mode word alone.
 */
#include "framework/tune_sound_access.h"

#include "sound/core/tune_sound_types.h"
#include "sound/core/tune_soundgroupi.h"
#include "sound/core/tune_soundi.h"

namespace Stage {

namespace {

TUNE_RESULT Live(TUNE::Sound* sound, TUNE::SoundI** found) {
  if (!sound) return TUNE_ERR_INVALID_PARAM;
  return TUNE::SoundI::validate(sound, found);
}

}  // namespace

TUNE_RESULT TuneSoundGetSubSound(TUNE::Sound* sound, int index, TUNE::Sound** subSound) {
  if (!subSound) return TUNE_ERR_INVALID_PARAM;
  *subSound = nullptr;
  TUNE::SoundI* found = nullptr;
  TUNE_RESULT result = Live(sound, &found);
  if (result != TUNE_OK) return result;
  TUNE::SoundI* sub = nullptr;
  result = found->getSubSound(index, &sub);
  // Callers get a public handle, never the internal pointer; on any failure the result stays null
  // as cleared above.
  if (result == TUNE_OK && sub) *subSound = sub->handle();
  return result;
}

TUNE_RESULT TuneSoundGetDefaultFrequency(TUNE::Sound* sound, float* frequency) {
  TUNE::SoundI* found = nullptr;
  TUNE_RESULT result = Live(sound, &found);
  return result != TUNE_OK ? result : found->getDefaults(frequency, nullptr, nullptr, nullptr);
}

TUNE_RESULT TuneSoundGetMode(TUNE::Sound* sound, unsigned* mode) {
  if (!mode) return TUNE_ERR_INVALID_PARAM;
  TUNE::SoundI* found = nullptr;
  TUNE_RESULT result = Live(sound, &found);
  uint32_t value = 0;
  if (result == TUNE_OK) result = found->getMode(&value);
  // Written on success alone, so a failed query leaves the caller's value as it was.
  if (result == TUNE_OK) *mode = value;
  return result;
}

TUNE_RESULT TuneSoundSetMode(TUNE::Sound* sound, unsigned mode) {
  TUNE::SoundI* found = nullptr;
  TUNE_RESULT result = Live(sound, &found);
  return result != TUNE_OK ? result : found->setMode(mode);
}

TUNE_RESULT TuneSoundSetSoundGroup(TUNE::Sound* sound, TUNE::SoundGroup* group) {
  TUNE::SoundI* found = nullptr;
  TUNE_RESULT result = Live(sound, &found);
  if (result != TUNE_OK) return result;
  TUNE::SoundGroupI* groupFound = nullptr;
  // A null group skips validation and is passed on as null, while a group that fails validation
  // leaves the sound unchanged.
  if (group) {
    result = TUNE::SoundGroupI::validate(group, &groupFound);
    if (result != TUNE_OK) return result;
  }
  return found->setSoundGroup(groupFound);
}

unsigned TuneLoopMode(unsigned mode, bool loop) {
  const unsigned set = loop ? TUNE_LOOP_NORMAL : TUNE_LOOP_OFF;
  const unsigned cleared = loop ? TUNE_LOOP_OFF : TUNE_LOOP_NORMAL;
  // Clears the opposite loop bit as well as setting the wanted one, so the two are not left on
  // together; other bits pass through.
  return (mode | set) & ~cleared;
}

}  // namespace Stage
