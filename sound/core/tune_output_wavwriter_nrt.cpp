// A WAV file at the caller's pace: each system update mixes one block and appends it. The file is
// created when the output starts and completed when it stops.
#include "sound/core/tune.h"
#include "sound/core/tune_output.h"
#include "sound/core/tune_output_builtin.h"
#include "sound/core/tune_output_wavfile.h"

namespace TUNE {

namespace {

// Prepares just the buffer and settings; no file exists until start.
TUNE_RESULT init(TUNE_OUTPUT_STATE* state, int, unsigned, int* rate, int channels, int* format,
                 int blockLength, int, void* extraDriverData) {
  if (!rate || !format) return TUNE_ERR_INVALID_PARAM;
  return wavWriterInit(state, *rate, channels, *format, blockLength, extraDriverData);
}

// Starting again after a stop reopens the same name with "wb", which discards the earlier
// contents, and counts from zero.
TUNE_RESULT start(TUNE_OUTPUT_STATE* state) {
  return wavWriterOpen(wavWriterData(state));
}

// Returns TUNE_ERR_INVALID_PARAM when no file is open. Without a stop, wavWriterClose completes
// the file instead.
TUNE_RESULT stop(TUNE_OUTPUT_STATE* state) {
  return wavWriterFinish(wavWriterData(state));
}

TUNE_RESULT update(TUNE_OUTPUT_STATE* state) {
  WavWriterData* data = wavWriterData(state);
  // The order of the tests matters: data is null for a null state, so state is not dereferenced
  // then.
  if (!data || !state->readfrommixer) return TUNE_ERR_UNINITIALIZED;
  // The mixer takes the length in frames and the write below takes bytes: 1024 frames of 16-bit
  // stereo are 4096 bytes. A failed mix appends nothing.
  TUNE_RESULT result = state->readfrommixer(state, data->mBuffer, data->mBlockLength);
  if (result != TUNE_OK) return result;
  wavWriterWrite(data, data->mBuffer, data->mBlockBytes);
  return TUNE_OK;
}

}  // namespace

const TUNE_OUTPUT_DESCRIPTION_EX* getOutputWavWriterNRTDescription() {
  static const TUNE_OUTPUT_DESCRIPTION_EX kDescription = [] {
    TUNE_OUTPUT_DESCRIPTION_EX d{};
    d.name = "TUNE WavWriter Output - Non real-time";
    d.version = 0x10100;
    // Makes PluginFactory::createOutput build a plain Output; blocks are then produced by the
    // update callback, with no lock or unlock.
    d.polling = 0;
    d.getnumdrivers = wavWriterGetNumDrivers;
    d.getdrivername = wavWriterGetDriverName;
    d.getdrivercaps = outputGetDriverCaps;
    d.init = init;
    d.close = wavWriterClose;
    d.update = update;
    d.gethandle = wavWriterGetHandle;
    d.start = start;
    d.stop = stop;
    d.mType = TUNE_OUTPUTTYPE_WAVWRITER_NRT;
    d.mSize = sizeof(Output);
    return d;
  }();
  return &kDescription;
}

}  // namespace TUNE
