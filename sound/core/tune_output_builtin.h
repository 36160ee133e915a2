// The outputs that need no audio device: silence and WAV files, each in a real-time form driven by
// the polled mixer and a non-real-time form that mixes one block per system update.
#pragma once

#include "sound/core/tune_output_description.h"

namespace TUNE {

const TUNE_OUTPUT_DESCRIPTION_EX* getOutputNoSoundDescription();
const TUNE_OUTPUT_DESCRIPTION_EX* getOutputNoSoundNRTDescription();
const TUNE_OUTPUT_DESCRIPTION_EX* getOutputWavWriterDescription();
const TUNE_OUTPUT_DESCRIPTION_EX* getOutputWavWriterNRTDescription();

// The one driver of both silent outputs.
TUNE_RESULT noSoundGetNumDrivers(TUNE_OUTPUT_STATE* state, int* numDrivers);
TUNE_RESULT noSoundGetDriverName(TUNE_OUTPUT_STATE* state, int driver, char* name, int nameLength);

// Shared by the real-time outputs: the play position in frames follows the sound system's clock
// at the system's output rate.
TUNE_RESULT outputClockPosition(TUNE_OUTPUT_STATE* state, unsigned* frames);
// Hands out a range of a ring buffer at the offset (taken modulo the ring): one piece, or two when
// the range runs past the end.
TUNE_RESULT outputRingLock(void* buffer, unsigned bufferBytes, unsigned offset, unsigned length,
                           void** pointer1, void** pointer2, unsigned* length1, unsigned* length2);

}  // namespace TUNE
