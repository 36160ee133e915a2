// Silence at real-time pace: the polled mixer fills a ring nobody reads, block by block, as the
// clock moves the play position on.
#include <cstring>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_os_time.h"
#include "sound/core/tune_output.h"
#include "sound/core/tune_output_builtin.h"
#include "sound/core/tune_output_wavfile.h"
#include "sound/core/tune_string.h"
#include "sound/core/tune_system.h"

namespace TUNE {

namespace {

constexpr unsigned kMemoryKindOutput = kMemoryKindNormal;

// Made by init and hung on `plugindata` until close frees it. `mBufferBytes` is the whole ring in
// bytes, the length at which lock wraps.
struct NoSoundData {
  unsigned mBufferBytes;
  void* mBuffer;
};

// Null both for a null state and for an output without data (before init, after close), so callers
// need only one test.
NoSoundData* dataOf(TUNE_OUTPUT_STATE* state) {
  return state ? static_cast<NoSoundData*>(state->plugindata) : nullptr;
}

// Allocates one ring of `blockLength` * `numBlocks` frames: 4 blocks of 1024 at 4 bytes a frame
// give 4096 frames, 16384 bytes. `plugindata` is set last, so an init that fails leaves nothing
// behind for close to free.
TUNE_RESULT init(TUNE_OUTPUT_STATE* state, int, unsigned, int*, int channels, int* format, int blockLength,
                 int numBlocks, void*) {
  if (!state || !format || channels <= 0 || blockLength <= 0 || numBlocks <= 0) return TUNE_ERR_INVALID_PARAM;
  uint64_t bytes = 0;
  // Both factors are widened before the multiplication; an int product could overflow before the
  // range check below sees it.
  TUNE_RESULT result = getBytesFromFrames(
      static_cast<uint64_t>(blockLength) * static_cast<uint64_t>(numBlocks), *format, channels, &bytes);
  if (result != TUNE_OK) return result;
  // Besides making the casts to unsigned lossless, this limit keeps `offset + length` in
  // outputRingLock within 32 bits for this ring, as each is at most the ring size.
  if (bytes == 0 || bytes > 0x7FFFFFFF) return TUNE_ERR_INVALID_PARAM;
  auto* data = static_cast<NoSoundData*>(TUNE_MEMORY_CALLOC(sizeof(NoSoundData), kMemoryKindOutput));
  if (!data) return TUNE_ERR_MEMORY;
  data->mBuffer = TUNE_MEMORY_CALLOC(static_cast<unsigned>(bytes), kMemoryKindOutput);
  if (!data->mBuffer) {
    TUNE_MEMORY_FREE(data);
    return TUNE_ERR_MEMORY;
  }
  data->mBufferBytes = static_cast<unsigned>(bytes);
  state->plugindata = data;
  return TUNE_OK;
}

// Clearing `plugindata` makes a second close harmless and a later lock return
// TUNE_ERR_UNINITIALIZED.
TUNE_RESULT close(TUNE_OUTPUT_STATE* state) {
  NoSoundData* data = dataOf(state);
  if (!data) return TUNE_OK;
  if (data->mBuffer) TUNE_MEMORY_FREE(data->mBuffer);
  TUNE_MEMORY_FREE(data);
  state->plugindata = nullptr;
  return TUNE_OK;
}

}  // namespace

// Shared with the real-time WAV writer: the play position follows the clock. Formed in 64 bits, so
// it runs on for days before the 32-bit frame count wraps.
TUNE_RESULT outputClockPosition(TUNE_OUTPUT_STATE* state, unsigned* frames) {
  if (!frames) return TUNE_ERR_INVALID_PARAM;
  Output* output = Output::fromState(state);
  if (!output || !output->mSystem) return TUNE_ERR_UNINITIALIZED;
  uint64_t now = 0;
  TUNE_OS_Time_GetMs(&now);
  // A negative rate would turn into a huge unsigned value, so it counts as 0 and the position
  // stays at 0. Multiplying before dividing keeps part seconds: 15 ms at 44100 gives 661 frames.
  // The result is not reduced to the ring's length.
  const uint64_t rate =
      output->mSystem->mOutputRate > 0 ? static_cast<uint64_t>(output->mSystem->mOutputRate) : 0;
  *frames = static_cast<unsigned>(now * rate / 1000);
  return TUNE_OK;
}

// Hands out the ring's range at the offset (taken modulo the ring): one piece, or two when the
// range runs past the end.
TUNE_RESULT outputRingLock(void* buffer, unsigned bufferBytes, unsigned offset, unsigned length,
                           void** pointer1, void** pointer2, unsigned* length1, unsigned* length2) {
  if (!buffer || bufferBytes == 0 || !pointer1 || !pointer2 || !length1 || !length2)
    return TUNE_ERR_INVALID_PARAM;
  offset %= bufferBytes;
  // Without this limit a long request would make the second piece run into the first. The caller
  // learns of the shortening only from the two lengths.
  if (length > bufferBytes) length = bufferBytes;
  auto* base = static_cast<uint8_t*>(buffer);
  *pointer1 = base + offset;
  // With a ring of 16384 bytes, offset 30720 becomes 14336; a length of 4096 then gives 2048 bytes
  // at the end and 2048 from the base. A range ending exactly at the ring's end stays one piece.
  if (offset + length > bufferBytes) {
    *length1 = bufferBytes - offset;
    *pointer2 = base;
    *length2 = length - *length1;
  } else {
    *length1 = length;
    *pointer2 = nullptr;
    *length2 = 0;
  }
  return TUNE_OK;
}

namespace {

TUNE_RESULT lock(TUNE_OUTPUT_STATE* state, unsigned offset, unsigned length, void** pointer1, void** pointer2,
                 unsigned* length1, unsigned* length2) {
  NoSoundData* data = dataOf(state);
  if (!data) return TUNE_ERR_UNINITIALIZED;
  return outputRingLock(data->mBuffer, data->mBufferBytes, offset, length, pointer1, pointer2, length1,
                        length2);
}

}  // namespace

// Outside the unnamed namespace, like the name query below, because the non-real-time output uses
// both in its own description.
TUNE_RESULT noSoundGetNumDrivers(TUNE_OUTPUT_STATE*, int* numDrivers) {
  if (!numDrivers) return TUNE_ERR_INVALID_PARAM;
  *numDrivers = 1;
  return TUNE_OK;
}

TUNE_RESULT noSoundGetDriverName(TUNE_OUTPUT_STATE*, int, char* name, int nameLength) {
  if (name && nameLength > 0) TUNE_strncpy(name, "NoSound Driver", nameLength);
  return TUNE_OK;
}

const TUNE_OUTPUT_DESCRIPTION_EX* getOutputNoSoundDescription() {
  // Built on the first call and kept for the program's life, so the returned pointer stays valid.
  // `d{}` leaves the operations not set here null, unlock among them: lock hands out the ring's
  // own memory, so there is nothing to copy back.
  static const TUNE_OUTPUT_DESCRIPTION_EX kDescription = [] {
    TUNE_OUTPUT_DESCRIPTION_EX d{};
    d.name = "TUNE NoSound Output";
    d.version = 0x10100;
    d.polling = 1;
    d.getnumdrivers = noSoundGetNumDrivers;
    d.getdrivername = noSoundGetDriverName;
    d.getdrivercaps = outputGetDriverCaps;
    d.init = init;
    d.close = close;
    d.getposition = outputClockPosition;
    d.lock = lock;
    d.mType = TUNE_OUTPUTTYPE_NOSOUND;
    d.mSize = sizeof(OutputPolled);
    return d;
  }();
  return &kDescription;
}

}  // namespace TUNE
