// MPEG audio frame headers: the fields of the 4-byte header, the validity
// rules of the layers this decoder plays (II and III), the frame size, and the
// Xing header that variable-bitrate encoders put into the first frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/core/tune_result.h"

namespace TUNE {

// Bytes of one whole frame (header included) that the frame buffers hold.
constexpr int kMpegFrameBufferBytes = 1792;
constexpr int kMpegHeaderBytes = 4;
// Largest frame size (header excluded) the header check lets through.
constexpr int kMpegMaxFrameSize = kMpegFrameBufferBytes - kMpegHeaderBytes;
constexpr int kMpegMinFrameSize = 16;
constexpr int kMpegSampleRateCount = 9;

// Bits of the codec flag word that change how headers are checked.
constexpr uint32_t kMpegFlagBank = 2;        // frames come from a sample bank
constexpr uint32_t kMpegFlagVerify = 4;      // verify each header by its successor
constexpr uint32_t kMpegFlagBankPad2 = 8;    // bank frames padded to 2 bytes
constexpr uint32_t kMpegFlagBankPad4 = 128;  // bank frames padded to 4 bytes

constexpr int kMpegModeStereo = 0;
constexpr int kMpegModeJointStereo = 1;
constexpr int kMpegModeDualChannel = 2;
constexpr int kMpegModeSingleChannel = 3;

// Fields of the last parsed frame header.
struct MpegFrameHeader {
  int allocTable = 0;  // layer II allocation table 0..4
  int channels = 0;
  int jointStereoBound = 0;
  int subbandLimit = 0;
  int lsf = 0;  // 1 for MPEG-2 and MPEG-2.5
  int mpeg25 = 0;
  int layer = 0;            // 2 or 3
  int errorProtection = 0;  // 1 when a CRC follows the header
  int bitrateIndex = 0;
  int sampleRateIndex = 0;  // 0..8 into the table of nine rates
  int padding = 0;
  int extension = 0;
  int mode = 0;
  int modeExtension = 0;
  int copyright = 0;
  int original = 0;
  int emphasis = 0;
  int frameSize = 0;  // bytes after the 4 header bytes
  uint32_t word = 0;
};

// What the header check keeps between frames and reads from its owner.
struct MpegHeaderContext {
  int latchedLayer = 0;        // 0 until a frame has been accepted
  int previousFrameSize = -1;  // -1 when there is none
  uint32_t flags = 0;          // kMpegFlag* bits of the owning codec
  int waveChannels = 0;        // channel count frames must have; 0 accepts any
  int channelSlots = 0;        // non-zero when several frame streams interleave
};

int mpegSampleRate(int sampleRateIndex);
// kbit/s for a header's bitrate index; 0 for free format and index 15.
int mpegBitrate(int lsf, int layer, int bitrateIndex);
// PCM sample frames one frame of this header decodes to.
int mpegSamplesPerFrame(const MpegFrameHeader& header);

// Checks 4 header bytes and fills the header. Optional outputs: sample rate,
// channel count (when absent, the channel count must match the context's wave
// channel count) and frame step (bytes to skip after the header). 25 when the
// bytes are not a frame this decoder plays.
TUNE_RESULT mpegCheckHeader(const uint8_t* bytes, MpegFrameHeader& header, MpegHeaderContext& context,
                            int* sampleRate, int* channels, int* frameStep);

struct MpegXingInfo {
  bool hasFrameCount = false;
  bool hasToc = false;
  bool hasByteCount = false;
  // Tagged "Info" rather than "Xing": the encoder's mark of a file of one bit rate.
  bool oneBitRate = false;
  uint32_t frameCount = 0;
  uint32_t byteCount = 0;  // of the stream from the header frame on
  uint8_t toc[100] = {};
};

// A header that would be good but for its bit-rate index 0 (free format).
bool mpegIsFreeFormatHeader(const uint8_t* bytes);

// Looks for a Xing header in the first frame (header bytes included, size
// bytes long). 25 when the frame has none; the info is then left unchanged.
TUNE_RESULT mpegReadXing(const uint8_t* frame, size_t size, const MpegFrameHeader& header,
                         MpegXingInfo& info);

}  // namespace TUNE
