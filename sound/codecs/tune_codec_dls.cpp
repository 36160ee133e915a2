/*
 * Serves each wave of a DLS collection as a subsound of plain PCM. Opening parses the collection
 * through the state's file callbacks and lends its wave formats to the state. A seek chooses the
 * wave and moves the file into its data; a read goes on from the file's own position up to the end
 * of that wave. mCurrentWave and the file position therefore have to agree.
 */
#include "sound/codecs/tune_codec_dls.h"

#include <algorithm>
#include <new>

#include "sound/core/tune_file.h"

namespace TUNE {

namespace {

CodecDLS* dlsOf(CodecState* state) {
  return static_cast<CodecDLS*>(state->codec);
}

Codec* construct(void* memory) {
  return new (memory) CodecDLS();
}

TUNE_RESULT dlsOpen(CodecState* state, uint32_t, TUNE_CREATESOUNDEXINFO*) {
  CodecDLS* dls = dlsOf(state);
  dls->mType = TUNE_SOUND_TYPE_DLS;
  if (!state->filehandle) return TUNE_ERR_INVALID_PARAM;
  const DlsSource source{state->filehandle, state->fileread, state->fileseek, state->filesize};
  const TUNE_RESULT result = dls->mCollection.read(source);
  if (result != TUNE_OK) return result;
  state->numsubsounds = static_cast<int>(dls->mCollection.mWaveCount);
  // Points into mCollection, so dlsClose clears it when the collection is released.
  state->waveformat = dls->mCollection.mWaveFormats;
  dls->mCurrentWave = 0;
  return TUNE_OK;
}

TUNE_RESULT dlsClose(CodecState* state) {
  CodecDLS* dls = dlsOf(state);
  dls->mCollection.release();
  state->waveformat = nullptr;
  state->numsubsounds = 0;
  return TUNE_OK;
}

TUNE_RESULT dlsRead(CodecState* state, void* buffer, uint32_t bytes, uint32_t* bytesRead) {
  CodecDLS* dls = dlsOf(state);
  if (bytesRead) *bytesRead = 0;
  const DlsCollection& collection = dls->mCollection;
  const int wave = dls->mCurrentWave;
  if (wave < 0 || static_cast<uint32_t>(wave) >= collection.mWaveCount || !dls->mFile) {
    return TUNE_ERR_INVALID_PARAM;
  }
  // Only the wave's data: what follows it (its pad byte, its INFO list, the next wave) is no audio.
  uint32_t position = 0;
  dls->mFile->tell(&position);
  // Added in 64 bits so that a large offset and length cannot wrap around.
  const uint64_t end =
      static_cast<uint64_t>(collection.mWaves[wave].dataOffset) + collection.mWaveFormats[wave].lengthbytes;
  if (position >= end) return TUNE_ERR_FILE_EOF;
  const auto left = static_cast<uint32_t>(std::min<uint64_t>(end - position, UINT32_MAX));
  const uint32_t want = std::min(bytes, left);
  uint32_t got = 0;
  TUNE_RESULT result = state->fileread(state->filehandle, buffer, want, &got);
  if (bytesRead) *bytesRead = got;
  if (result != TUNE_OK && result != TUNE_ERR_FILE_EOF) return result;
  if (collection.mWaveFormats[wave].format == TUNE_SOUND_FORMAT_PCM8) {
    // The file's 8-bit data is unsigned.
    auto* data = static_cast<unsigned char*>(buffer);
    // Flipping the top bit turns unsigned into signed samples: 0x80, the middle, becomes 0 and
    // 0xFF becomes 127.
    for (uint32_t i = 0; i < got; ++i) data[i] ^= 0x80;
  }
  // With the wave ending at 1500 and the file at 1400, a request for 256 bytes gives 100 together
  // with end of file.
  if (result == TUNE_OK && bytes > left) result = TUNE_ERR_FILE_EOF;
  return result;
}

TUNE_RESULT dlsSetPosition(CodecState* state, int subsound, uint32_t position, uint32_t) {
  CodecDLS* dls = dlsOf(state);
  if (subsound < 0 || subsound >= state->numsubsounds) return TUNE_ERR_INVALID_POSITION;
  // A source that cannot seek goes on from where it stands, and mCurrentWave stays as it was.
  if (dls->mFile && !dls->mFile->hasFlag(File::kSeekable)) return TUNE_OK;
  const DlsCollection& collection = dls->mCollection;
  uint64_t offset = 0;
  if (!DlsCollection::byteOffset(collection.mWaveFormats[subsound], position, &offset)) return TUNE_ERR_FORMAT;
  offset += collection.mWaves[subsound].dataOffset;
  if (offset > UINT32_MAX) return TUNE_ERR_INVALID_POSITION;
  // Changed only after the checks, so a refused position leaves the current wave in place.
  dls->mCurrentWave = subsound;
  return state->fileseek(state->filehandle, static_cast<uint32_t>(offset));
}

}  // namespace

const CodecDescription* CodecDLS::getDescriptionEx() {
  static CodecDescription description;
  description = CodecDescription{};
  description.name = "TUNE DLS Codec";
  description.version = kVersion;
  description.timeunits = TUNE_TIMEUNIT_PCM;
  description.open = dlsOpen;
  description.close = dlsClose;
  description.read = dlsRead;
  description.setposition = dlsSetPosition;
  description.priority = -1;
  description.mType = TUNE_SOUND_TYPE_DLS;
  // The size and construct belong together: the codec is built in a block of this many bytes.
  description.mSize = sizeof(CodecDLS);
  description.mConstruct = construct;
  return &description;
}

}  // namespace TUNE
