/*
 * Builds a WAV file in stages for the two writer outputs. wavWriterInit checks the format and puts
 * a WavWriterData into the output state, wavWriterOpen creates the file with a header for zero
 * bytes, wavWriterWrite appends samples and counts them, and wavWriterFinish rewrites the header
 * with that count. wavWriterClose finishes a file still open and frees the data. All stages share
 * the WavWriterData, whose mFile is non-null just while a file is open; that field decides whether
 * a stage acts.
 */
#include "sound/core/tune_output_wavfile.h"

#include <cstring>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_os_file.h"
#include "sound/core/tune_output.h"
#include "sound/core/tune_sound_types.h"
#include "sound/core/tune_string.h"

namespace TUNE {

namespace {

constexpr uint16_t kWavTagPCM = 1;
constexpr uint16_t kWavTagFloat = 3;
constexpr uint16_t kWavTagExtensible = 0xFFFE;
constexpr uint32_t kFormatChunkBytes = 40;
constexpr uint32_t kRiffOverhead = kWavHeaderBytes - 8;  // what the RIFF length counts beside the data
constexpr uint16_t kExtensionBytes = 22;
constexpr uint8_t kSubFormatTail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr unsigned kMemoryKindOutput = kMemoryKindNormal;

// Bytes are stored low first by shifting, since WAV fields are little-endian whatever the host's
// byte order is.
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// Accepts a null state, so callers test just the returned pointer to cover both a missing state
// and missing plugin data.
WavWriterData* wavWriterData(TUNE_OUTPUT_STATE* state) {
  return state ? static_cast<WavWriterData*>(state->plugindata) : nullptr;
}

TUNE_RESULT wavWriteHeader(void* file, int format, int channels, int rate, uint32_t dataBytes) {
  if (!file) return TUNE_ERR_INVALID_PARAM;
  const bool isFloat = format == TUNE_SOUND_FORMAT_PCMFLOAT;
  // Integer formats use the PCM tag at any channel count. Float uses the plain float tag up to two
  // channels and the extensible tag from three on.
  const uint16_t tag = !isFloat ? kWavTagPCM : (channels > 2 ? kWavTagExtensible : kWavTagFloat);
  const uint32_t bits = static_cast<uint32_t>(soundFormatBits(format));
  const uint32_t c = channels > 0 ? static_cast<uint32_t>(channels) : 0;
  const uint32_t r = rate > 0 ? static_cast<uint32_t>(rate) : 0;

  // Zero filling matters: with the PCM and float tags the extension fields of the 40-byte format
  // chunk stay zero, and the extensible form keeps a zero channel mask at offset 40.
  uint8_t header[kWavHeaderBytes] = {};
  std::memcpy(header, "RIFF", 4);
  // The RIFF length leaves out its own first 8 bytes: 68 - 8 = 60 header bytes plus the data, so
  // 1000 data bytes give 1060.
  put32(header + 4, dataBytes + kRiffOverhead);
  std::memcpy(header + 8, "WAVE", 4);
  std::memcpy(header + 12, "fmt ", 4);
  put32(header + 16, kFormatChunkBytes);
  put16(header + 20, tag);
  put16(header + 22, static_cast<uint16_t>(c));
  put32(header + 24, r);
  // Bytes per second: 48000 Hz, 2 channels and 16 bits give 48000 * 2 * 16 / 8 = 192000, and the
  // frame size below gives 4.
  put32(header + 28, r * c * bits / 8);
  put16(header + 32, static_cast<uint16_t>(c * bits / 8));
  put16(header + 34, static_cast<uint16_t>(bits));
  if (tag == kWavTagExtensible) {
    put16(header + 36, kExtensionBytes);
    put16(header + 38, static_cast<uint16_t>(bits));
    put32(header + 44, isFloat ? 3u : 1u);
    put16(header + 48, 0x0000);
    put16(header + 50, 0x0010);
    std::memcpy(header + 52, kSubFormatTail, sizeof(kSubFormatTail));
  }
  std::memcpy(header + 60, "data", 4);
  put32(header + 64, dataBytes);

  // The same call serves opening and finishing, so it goes back to the start first. After the
  // opening call the file position is 68, where the samples begin.
  TUNE_RESULT result = TUNE_OS_File_Seek(file, 0);
  if (result != TUNE_OK) return result;
  unsigned written = 0;
  return TUNE_OS_File_Write(file, header, sizeof(header), &written);
}

TUNE_RESULT wavWriterInit(TUNE_OUTPUT_STATE* state, int rate, int channels, int format, int blockLength,
                          void* extraDriverData) {
  if (!state || channels <= 0 || blockLength <= 0) return TUNE_ERR_INVALID_PARAM;
  const int bits = soundFormatBits(format);
  if (bits == 0) return TUNE_ERR_FORMAT;
  uint64_t blockBytes = 0;
  TUNE_RESULT result = getBytesFromFrames(static_cast<uint64_t>(blockLength), format, channels, &blockBytes);
  if (result != TUNE_OK) return result;
  // An empty block is refused, as is one whose byte count does not fit a signed 32-bit int; the
  // casts to unsigned below rely on this.
  if (blockBytes == 0 || blockBytes > 0x7FFFFFFF) return TUNE_ERR_INVALID_PARAM;

  // Zeroed memory gives a null mFile, which wavWriterOpen reads as no file open yet.
  auto* data = static_cast<WavWriterData*>(TUNE_MEMORY_CALLOC(sizeof(WavWriterData), kMemoryKindOutput));
  if (!data) return TUNE_ERR_MEMORY;
  data->mBuffer = TUNE_MEMORY_CALLOC(static_cast<unsigned>(blockBytes), kMemoryKindOutput);
  if (!data->mBuffer) {
    TUNE_MEMORY_FREE(data);
    return TUNE_ERR_MEMORY;
  }
  const char* name = extraDriverData ? static_cast<const char*>(extraDriverData) : kWavWriterDefaultFile;
  TUNE_strncpy(data->mFileName, name, sizeof(data->mFileName));
  data->mBlockLength = static_cast<unsigned>(blockLength);
  data->mBlockBytes = static_cast<unsigned>(blockBytes);
  data->mChannels = channels;
  data->mRate = rate;
  data->mBits = bits;
  data->mFormat = format;
  // Set last, so a failed call leaves the state's plugin data as it was and nothing to free.
  state->plugindata = data;
  return TUNE_OK;
}

TUNE_RESULT wavWriterOpen(WavWriterData* data) {
  if (!data) return TUNE_ERR_INVALID_PARAM;
  // An open file is kept with its contents and its count.
  if (data->mFile) return TUNE_OK;
  void* file = nullptr;
  if (TUNE_OS_File_Open(data->mFileName, "wb", false, nullptr, &file) != TUNE_OK || !file) {
    return TUNE_ERR_FILE_NOTFOUND;
  }
  // Stored before the header is written, so that wavWriterClose can still close the file if the
  // header fails.
  data->mFile = file;
  data->mDataBytes = 0;
  return wavWriteHeader(file, data->mFormat, data->mChannels, data->mRate, 0);
}

void wavWriterWrite(WavWriterData* data, void* bytes, unsigned length) {
  if (!data || !data->mFile || !bytes || length == 0) return;
  if (data->mFormat == TUNE_SOUND_FORMAT_PCM8) {
    auto* p = static_cast<uint8_t*>(bytes);
    // Flipping the top bit maps signed to unsigned: -128 becomes 0, 0 becomes 128 and 127 becomes
    // 255. The caller's buffer is changed, so the same bytes must not be passed twice.
    for (unsigned i = 0; i < length; ++i) p[i] ^= 0x80;  // WAV stores 8-bit samples unsigned
  }
  unsigned written = 0;
  TUNE_OS_File_Write(data->mFile, bytes, length, &written);
  // The header's 32-bit lengths cannot count further; the data count stops there.
  const uint32_t room = 0xFFFFFFFFu - kRiffOverhead - data->mDataBytes;
  // Counts the bytes reported as written, not those asked for. The count tops out at 4294967235,
  // so adding 60 for the RIFF length cannot wrap: at 4294967200 a write of 100 bytes adds 35.
  data->mDataBytes += written < room ? written : room;
}

TUNE_RESULT wavWriterFinish(WavWriterData* data) {
  if (!data || !data->mFile) return TUNE_ERR_INVALID_PARAM;
  TUNE_RESULT result =
      wavWriteHeader(data->mFile, data->mFormat, data->mChannels, data->mRate, data->mDataBytes);
  TUNE_OS_File_Close(data->mFile);
  // The file is closed even when the header could not be rewritten; clearing the pointer keeps
  // wavWriterClose from finishing it a second time.
  data->mFile = nullptr;
  return result;
}

TUNE_RESULT wavWriterClose(TUNE_OUTPUT_STATE* state) {
  WavWriterData* data = wavWriterData(state);
  if (!data) return TUNE_OK;
  // The result of finishing is kept until the memory is released, so a header error is still
  // reported. A repeated close finds no plugin data and returns TUNE_OK.
  TUNE_RESULT result = data->mFile ? wavWriterFinish(data) : TUNE_OK;
  if (data->mBuffer) TUNE_MEMORY_FREE(data->mBuffer);
  TUNE_MEMORY_FREE(data);
  state->plugindata = nullptr;
  return result;
}

TUNE_RESULT wavWriterGetNumDrivers(TUNE_OUTPUT_STATE*, int* numDrivers) {
  if (!numDrivers) return TUNE_ERR_INVALID_PARAM;
  *numDrivers = 1;
  return TUNE_OK;
}

TUNE_RESULT wavWriterGetDriverName(TUNE_OUTPUT_STATE*, int, char* name, int nameLength) {
  if (name && nameLength > 0) TUNE_strncpy(name, kWavWriterDriverName, nameLength);
  return TUNE_OK;
}

// The handle is the open file itself, null before opening and after finishing.
TUNE_RESULT wavWriterGetHandle(TUNE_OUTPUT_STATE* state, void** handle) {
  if (!handle) return TUNE_ERR_INVALID_PARAM;
  WavWriterData* data = wavWriterData(state);
  *handle = data ? data->mFile : nullptr;
  return TUNE_OK;
}

TUNE_RESULT outputGetDriverCaps(TUNE_OUTPUT_STATE*, int, unsigned* caps) {
  // The flag is added to the bits already there, so the caller must initialise the value.
  if (caps) *caps |= TUNE_OUTPUT_CAPS_SOFTWARE;
  return TUNE_OK;
}

}  // namespace TUNE
