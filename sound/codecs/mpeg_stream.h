// Frame search, reading and measuring of MPEG audio streams over any byte
// source: the parts of the MPEG codec that do not depend on the codec frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/codecs/mpeg_decoder.h"
#include "sound/codecs/mpeg_header.h"
#include "sound/core/tune_result.h"

namespace TUNE {

// Where MPEG data comes from. read returns 22 when it delivers fewer bytes
// than asked for because the data ended.
class MpegByteSource {
 public:
  virtual ~MpegByteSource() = default;
  virtual TUNE_RESULT read(void* buffer, uint32_t size, uint32_t* got) = 0;
  virtual TUNE_RESULT seek(uint64_t position) = 0;
  virtual uint64_t tell() const = 0;
  virtual bool seekable() const { return true; }
};

class MpegMemorySource final : public MpegByteSource {
 public:
  MpegMemorySource(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
  TUNE_RESULT read(void* buffer, uint32_t size, uint32_t* got) override;
  TUNE_RESULT seek(uint64_t position) override;
  uint64_t tell() const override { return mPosition; }

 private:
  const uint8_t* mData;
  size_t mSize;
  size_t mPosition = 0;
};

// The scan limit of the first-frame search when not told to search it all.
constexpr uint32_t kMpegScanLimit = 4096;

struct MpegStreamInfo {
  uint64_t dataStart = 0;
  int sampleRate = 0;
  int channels = 0;
  int layer = 0;
  int firstFrameBytes = 0;  // header included
};

// Finds the first frame at or after dataStart whose successor confirms it (or
// that is followed by the end of the data). byteLength is the length of the
// data; the search covers min(byteLength, 4096) bytes unless searchAll is set.
// 25 when nothing is found within the limit; read errors (22 at the end) are
// returned as they are.
TUNE_RESULT mpegFindFirstFrame(MpegByteSource& source, uint64_t dataStart, uint64_t byteLength,
                               bool searchAll, MpegHeaderContext& context, MpegStreamInfo& info);

// Reads the next frame from the source (skipping damaged bytes and 128-byte
// "TAG" blocks) and decodes it into out (outSamples 16-bit slots from this
// decoder's first channel on). bytesOut receives the PCM bytes produced. A
// frame that fails to decode still counts as read; 37 when out is too small.
TUNE_RESULT mpegReadFrame(MpegDecoder& decoder, MpegByteSource& source, int16_t* out, size_t outSamples,
                          uint32_t* bytesOut);

// Writes a decoded frame of `fromChannels` with `toChannels` (1 or 2) into
// out (room for outSamples 16-bit values): a mono frame goes to both sides,
// a stereo frame to the mean of its sides (rounded down), as a stream may
// switch between mono and stereo from frame to frame. Returns the bytes
// written.
uint32_t mpegConvertChannels(const int16_t* frame, uint32_t frameBytes, int fromChannels, int16_t* out,
                             int toChannels, size_t outSamples);

// Offsets (relative to dataStart) of every frame up to the first of another
// sample rate (where reading ends), and the PCM bytes they decode to
// (framePcmBytes each).
TUNE_RESULT mpegBuildFrameTable(MpegByteSource& source, uint64_t dataStart, uint64_t byteLength,
                                MpegHeaderContext& context, uint32_t framePcmBytes,
                                std::vector<uint32_t>& offsets, uint64_t* pcmBytes);

// Length in PCM bytes estimated from the first frame alone.
uint64_t mpegEstimatePcmBytes(uint64_t byteLength, int firstFrameBytes, uint32_t framePcmBytes);

constexpr uint64_t kMpegUnknownLength = 0xFFFFFFFFu;

struct MpegMeasurement {
  uint64_t dataStart = 0;   // past a Xing frame when there is one
  uint64_t byteLength = 0;  // audio bytes from dataStart on
  bool hasXing = false;
  MpegXingInfo xing;
  uint32_t framePcmBytes = 0;               // PCM bytes one frame decodes to (all channels)
  uint64_t pcmLength = kMpegUnknownLength;  // sample frames
  bool exact = true;                        // false for an estimate
  std::vector<uint32_t> frameTable;         // with accurate measuring only
};

// Measures a stream whose first frame was found (info): steps over a Xing
// frame, decodes the first audio frame (with the given scratch decoder, reset
// afterwards) for the PCM bytes per frame, and takes the length from a frame
// table (accurate), the Xing frame count, or an estimate from the first
// frame. byteLength counts the bytes from info.dataStart on, or is
// kMpegUnknownLength. The source is left at the (new) data start.
TUNE_RESULT mpegMeasureStream(MpegByteSource& source, const MpegStreamInfo& info, uint64_t byteLength,
                              bool accurate, MpegDecoder& scratch, MpegMeasurement& out);

}  // namespace TUNE
