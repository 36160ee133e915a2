// What the WAV-writing outputs share: the header, the default file name, the sign flip of 8-bit
// data and the plugin data both writers keep.
#pragma once

#include <cstdint>

#include "sound/core/tune_output_description.h"
#include "sound/core/tune_result.h"

namespace TUNE {

constexpr char kWavWriterDefaultFile[] = "tuneoutput.wav";
constexpr char kWavWriterDriverName[] = "tuneoutput.wav";
constexpr unsigned kWavHeaderBytes = 68;

struct WavWriterData {
  char mFileName[256];
  void* mBuffer;
  unsigned mBlockLength;  // frames
  unsigned mBlockBytes;
  int mChannels;
  int mRate;
  int mBits;
  uint32_t mDataBytes;
  int mFormat;
  void* mFile;
};

// The writer's plugin data in the output state; null for none.
WavWriterData* wavWriterData(TUNE_OUTPUT_STATE* state);
// Writes the 68-byte header at the start of the file.
TUNE_RESULT wavWriteHeader(void* file, int format, int channels, int rate, uint32_t dataBytes);
// Makes the plugin data: the file name (the extra driver data, or the default), the block buffer.
// 25 for a format a WAV file cannot hold, 44 when memory runs out.
TUNE_RESULT wavWriterInit(TUNE_OUTPUT_STATE* state, int rate, int channels, int format, int blockLength,
                          void* extraDriverData);
// Opens the file with "wb" and writes the header; 23 when it cannot be created.
TUNE_RESULT wavWriterOpen(WavWriterData* data);
// Appends bytes of the output format (8-bit data gets its top bits flipped in place first).
void wavWriterWrite(WavWriterData* data, void* bytes, unsigned length);
// Puts the final length into the header and closes the file; 37 without an open file.
TUNE_RESULT wavWriterFinish(WavWriterData* data);
// Finishes an open file and frees the plugin data.
TUNE_RESULT wavWriterClose(TUNE_OUTPUT_STATE* state);
TUNE_RESULT wavWriterGetNumDrivers(TUNE_OUTPUT_STATE* state, int* numDrivers);
TUNE_RESULT wavWriterGetDriverName(TUNE_OUTPUT_STATE* state, int id, char* name, int nameLength);
TUNE_RESULT wavWriterGetHandle(TUNE_OUTPUT_STATE* state, void** handle);
TUNE_RESULT outputGetDriverCaps(TUNE_OUTPUT_STATE* state, int id, unsigned* caps);

}  // namespace TUNE
