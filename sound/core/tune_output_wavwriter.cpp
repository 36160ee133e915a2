// A WAV file at real-time pace: the polled mixer fills the one-block buffer as the clock moves on,
// and every block it hands back is appended to the file.
#include "sound/core/tune.h"
#include "sound/core/tune_output.h"
#include "sound/core/tune_output_builtin.h"
#include "sound/core/tune_output_wavfile.h"

namespace TUNE {

namespace {

// Rate and format are read through their pointers and left unchanged, so the writer takes the
// caller's request as it is. The file is opened here already, since this output has no start
// callback.
TUNE_RESULT init(TUNE_OUTPUT_STATE* state, int, unsigned, int* rate, int channels, int* format,
                 int blockLength, int, void* extraDriverData) {
  if (!rate || !format) return TUNE_ERR_INVALID_PARAM;
  TUNE_RESULT result = wavWriterInit(state, *rate, channels, *format, blockLength, extraDriverData);
  if (result != TUNE_OK) return result;
  result = wavWriterOpen(wavWriterData(state));
  // Frees the plugin data again after a failed opening. The result of the close is dropped so that
  // the caller gets the opening error.
  if (result != TUNE_OK) wavWriterClose(state);
  return result;
}

TUNE_RESULT lock(TUNE_OUTPUT_STATE* state, unsigned offset, unsigned length, void** pointer1, void** pointer2,
                 unsigned* length1, unsigned* length2) {
  WavWriterData* data = wavWriterData(state);
  if (!data) return TUNE_ERR_UNINITIALIZED;
  // The ring is exactly one block long, and offset and length are passed on in the ring's unit,
  // bytes.
  return outputRingLock(data->mBuffer, data->mBlockBytes, offset, length, pointer1, pointer2, length1,
                        length2);
}

TUNE_RESULT unlock(TUNE_OUTPUT_STATE* state, void* pointer1, void* pointer2, unsigned length1,
                   unsigned length2) {
  WavWriterData* data = wavWriterData(state);
  if (!data) return TUNE_ERR_UNINITIALIZED;
  // The pieces are appended in the order given, which keeps a region split in two continuous in
  // the file. A null or empty second piece writes nothing.
  wavWriterWrite(data, pointer1, length1);
  wavWriterWrite(data, pointer2, length2);
  return TUNE_OK;
}

}  // namespace

const TUNE_OUTPUT_DESCRIPTION_EX* getOutputWavWriterDescription() {
  // Built on the first call and kept for the life of the program, so the returned pointer stays
  // valid. Callbacks not set below stay null.
  static const TUNE_OUTPUT_DESCRIPTION_EX kDescription = [] {
    TUNE_OUTPUT_DESCRIPTION_EX d{};
    d.name = "TUNE WavWriter Output";
    d.version = 0x10100;
    // Makes PluginFactory::createOutput build an OutputPolled, the class whose size is given in
    // mSize; the two must agree.
    d.polling = 1;
    d.getnumdrivers = wavWriterGetNumDrivers;
    d.getdrivername = wavWriterGetDriverName;
    d.getdrivercaps = outputGetDriverCaps;
    d.init = init;
    d.close = wavWriterClose;
    d.gethandle = wavWriterGetHandle;
    d.getposition = outputClockPosition;
    d.lock = lock;
    d.unlock = unlock;
    d.mType = TUNE_OUTPUTTYPE_WAVWRITER;
    d.mSize = sizeof(OutputPolled);
    return d;
  }();
  return &kDescription;
}

}  // namespace TUNE
