// Sound queries the managers need beyond the sound system's flat entry
// points of today: sub-sounds of a bank, default frequency, the loop mode and
// the sound group. Each checks its handle the way the entry points do (37 for
// null, 36 for a sound that is not live).
#pragma once

#include "sound/core/tune.h"

namespace Stage {

TUNE_RESULT TuneSoundGetSubSound(TUNE::Sound* sound, int index, TUNE::Sound** subSound);
TUNE_RESULT TuneSoundGetDefaultFrequency(TUNE::Sound* sound, float* frequency);
TUNE_RESULT TuneSoundGetMode(TUNE::Sound* sound, unsigned* mode);
TUNE_RESULT TuneSoundSetMode(TUNE::Sound* sound, unsigned mode);
TUNE_RESULT TuneSoundSetSoundGroup(TUNE::Sound* sound, TUNE::SoundGroup* group);

// A mode word with its loop bits set to loop (normal) or to play once.
unsigned TuneLoopMode(unsigned mode, bool loop);

}  // namespace Stage
