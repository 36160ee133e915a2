// Silence at the caller's pace: each system update mixes one block and drops it.
#include "sound/core/tune_alloc.h"
#include "sound/core/tune_output.h"
#include "sound/core/tune_output_builtin.h"
#include "sound/core/tune_output_wavfile.h"
#include "sound/core/tune_system.h"

namespace TUNE {

namespace {

constexpr unsigned kMemoryKindOutput = kMemoryKindNormal;

// `mBlockLength` counts frames, not bytes, because that is the unit `readfrommixer` takes.
struct NoSoundNRTData {
  unsigned mBlockLength;
  void* mBuffer;
};

NoSoundNRTData* dataOf(TUNE_OUTPUT_STATE* state) {
  return state ? static_cast<NoSoundNRTData*>(state->plugindata) : nullptr;
}

// Allocates a single block and ignores the block count, since update overwrites the same memory
// each time. As `plugindata` is set only after both allocations succeed, a failed init leaves no
// half-made data.
TUNE_RESULT init(TUNE_OUTPUT_STATE* state, int, unsigned, int*, int channels, int* format, int blockLength,
                 int, void*) {
  if (!state || !format || channels <= 0 || blockLength <= 0) return TUNE_ERR_INVALID_PARAM;
  uint64_t bytes = 0;
  TUNE_RESULT result = getBytesFromFrames(static_cast<uint64_t>(blockLength), *format, channels, &bytes);
  if (result != TUNE_OK) return result;
  if (bytes == 0 || bytes > 0x7FFFFFFF) return TUNE_ERR_INVALID_PARAM;
  auto* data = static_cast<NoSoundNRTData*>(TUNE_MEMORY_CALLOC(sizeof(NoSoundNRTData), kMemoryKindOutput));
  if (!data) return TUNE_ERR_MEMORY;
  data->mBuffer = TUNE_MEMORY_CALLOC(static_cast<unsigned>(bytes), kMemoryKindOutput);
  if (!data->mBuffer) {
    TUNE_MEMORY_FREE(data);
    return TUNE_ERR_MEMORY;
  }
  data->mBlockLength = static_cast<unsigned>(blockLength);
  state->plugindata = data;
  return TUNE_OK;
}

// May be called without a successful init, or twice: with no data there is nothing to free and the
// result is TUNE_OK.
TUNE_RESULT close(TUNE_OUTPUT_STATE* state) {
  NoSoundNRTData* data = dataOf(state);
  if (!data) return TUNE_OK;
  if (data->mBuffer) TUNE_MEMORY_FREE(data->mBuffer);
  TUNE_MEMORY_FREE(data);
  state->plugindata = nullptr;
  return TUNE_OK;
}

// Time plays no part: ten calls with a block of 1024 mix 10240 frames, however quickly they come.
// The mixer's result goes back to the caller unchanged.
TUNE_RESULT update(TUNE_OUTPUT_STATE* state) {
  NoSoundNRTData* data = dataOf(state);
  // Data can only come from a non-null state, so testing it first makes reading
  // `state->readfrommixer` valid.
  if (!data || !state->readfrommixer) return TUNE_ERR_UNINITIALIZED;
  return state->readfrommixer(state, data->mBuffer, data->mBlockLength);
}

}  // namespace

const TUNE_OUTPUT_DESCRIPTION_EX* getOutputNoSoundNRTDescription() {
  static const TUNE_OUTPUT_DESCRIPTION_EX kDescription = [] {
    TUNE_OUTPUT_DESCRIPTION_EX d{};
    d.name = "TUNE NoSound Output - Non real-time";
    d.version = 0x10100;
    // With polling off, getposition and lock stay null and update is what pulls the mix; the
    // object size below is accordingly that of Output, not OutputPolled.
    d.polling = 0;
    d.getnumdrivers = noSoundGetNumDrivers;
    d.getdrivername = noSoundGetDriverName;
    d.getdrivercaps = outputGetDriverCaps;
    d.init = init;
    d.close = close;
    d.update = update;
    d.mType = TUNE_OUTPUTTYPE_NOSOUND_NRT;
    d.mSize = sizeof(Output);
    return d;
  }();
  return &kDescription;
}

}  // namespace TUNE
