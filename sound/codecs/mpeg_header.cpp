/*
 * Checks the four bytes of an MPEG audio frame header against the rules for layers II and III and
 * derives from them the frame size, the sample rate and the layer II table choices.
 * mpegCheckHeader does the main work: it unpacks the big-endian word, fills the header as it goes
 * and draws on the constant tables and helpers above it. The first layer it meets stays latched in
 * the caller's context, so later headers of the other layer are refused. mpegReadXing needs a
 * header filled this way to find its tag in the first frame.
 */
#include "sound/codecs/mpeg_header.h"

#include <cstring>

namespace TUNE {

namespace {

// Three rates per version: entries 0 to 2 for MPEG-1, 3 to 5 for MPEG-2, 6 to 8 for MPEG-2.5, the
// order that the index arithmetic in mpegCheckHeader expects.
constexpr int kSampleRates[kMpegSampleRateCount] = {44100, 48000, 32000, 22050, 24000,
                                                    16000, 11025, 12000, 8000};

// kbit/s by [lsf][layer II = 0, layer III = 1][bitrate index].
constexpr int kBitrates[2][2][16] = {
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};

// Layer II allocation table for MPEG-1 by [sample-rate index][mono][bitrate index].
constexpr uint8_t kLayer2TableChoice[3][2][16] = {
    {{0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, 0}, {0, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
    {{0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {{0, 3, 3, 3, 3, 3, 3, 0, 0, 0, 1, 1, 1, 1, 1, 0}, {0, 3, 3, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
};
constexpr int kLayer2SubbandLimits[5] = {27, 30, 8, 12, 30};

// Layer II forbids some bitrate and mode pairs (MPEG-1 only; the lower
// sampling frequencies allow every pair).
bool layer2ModeAllowed(const MpegFrameHeader& header, int bitrate) {
  if (header.mode == kMpegModeSingleChannel) {
    if (header.lsf == 0 && bitrate > 223) return false;
    return header.modeExtension == 0;
  }
  if (header.lsf == 0 && (bitrate == 32 || bitrate == 48 || bitrate == 56 || bitrate == 80)) return false;
  return header.mode == kMpegModeJointStereo || header.modeExtension == 0;
}

// Sizes here leave out the 4 header bytes, so each rounding adds them, rounds the whole frame up
// and takes them off again. With frameSize 413 the frame has 417 bytes: padding to 16 gives 432
// and a step of 428, padding to 2 a step of 414, padding to 4 a step of 416.
int bankPaddedStep(const MpegFrameHeader& header, const MpegHeaderContext& context) {
  int size = header.frameSize;
  if (context.waveChannels > 2) {
    // The larger of this frame and the previous one sets the step; the -1 that stands for no
    // previous frame never wins.
    if (context.previousFrameSize > size) size = context.previousFrameSize;
    return ((size + 4 + 15) & ~15) - 4;
  }
  if (header.layer == 3) {
    if (context.flags & kMpegFlagBankPad2) return ((size + 5) & ~1) - 4;
    if (context.flags & kMpegFlagBankPad4) return ((size + 7) & ~3) - 4;
  }
  return size;
}

uint32_t readBigEndian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

}  // namespace

int mpegSampleRate(int sampleRateIndex) {
  if (sampleRateIndex < 0 || sampleRateIndex >= kMpegSampleRateCount) return 0;
  return kSampleRates[sampleRateIndex];
}

int mpegBitrate(int lsf, int layer, int bitrateIndex) {
  if (layer < 2 || layer > 3 || bitrateIndex < 0 || bitrateIndex > 15) return 0;
  return kBitrates[lsf ? 1 : 0][layer - 2][bitrateIndex];
}

int mpegSamplesPerFrame(const MpegFrameHeader& header) {
  return (header.layer == 3 && header.lsf) ? 576 : 1152;
}

// Fields are written while the checks run, so the header counts as valid only when TUNE_OK comes
// back. The sample rate and frame step are stored after the last check, the channel count already
// before the size check.
TUNE_RESULT mpegCheckHeader(const uint8_t* bytes, MpegFrameHeader& header, MpegHeaderContext& context,
                            int* sampleRate, int* channels, int* frameStep) {
  const uint32_t word = readBigEndian32(bytes);
  header.word = word;
  if ((word & 0xFFE00000u) != 0xFFE00000u) return TUNE_ERR_FORMAT;

  const bool bit20 = (word >> 20) & 1;
  const bool bit19 = (word >> 19) & 1;
  if (!bit20 && bit19) return TUNE_ERR_FORMAT;
  // Version bits 11 are MPEG-1, 10 MPEG-2 and 00 MPEG-2.5; the reserved 01 was refused above.
  const int lsf = bit20 && bit19 ? 0 : 1;
  const int mpeg25 = bit20 ? 0 : 1;

  const int layer = 4 - int((word >> 17) & 3);
  if (layer != 2 && layer != 3) return TUNE_ERR_FORMAT;
  if (context.latchedLayer == 0) context.latchedLayer = layer;
  if (layer != context.latchedLayer) return TUNE_ERR_FORMAT;

  const int rateBits = int((word >> 10) & 3);
  if (rateBits == 3) return TUNE_ERR_FORMAT;

  header.lsf = lsf;
  header.mpeg25 = mpeg25;
  header.layer = layer;
  header.errorProtection = ((word >> 16) & 1) ? 0 : 1;
  header.bitrateIndex = int((word >> 12) & 15);
  // MPEG-2 with rate bits 1 gives index 4, 24000 Hz; MPEG-2.5 with rate bits 2 gives index 8, 8000
  // Hz.
  header.sampleRateIndex = mpeg25 ? rateBits + 6 : rateBits + 3 * lsf;
  header.padding = int((word >> 9) & 1);
  header.extension = int((word >> 8) & 1);
  header.mode = int((word >> 6) & 3);
  header.modeExtension = int((word >> 4) & 3);
  header.copyright = int((word >> 3) & 1);
  header.original = int((word >> 2) & 1);
  header.emphasis = int(word & 3);
  header.channels = header.mode == kMpegModeSingleChannel ? 1 : 2;
  if (header.bitrateIndex == 0 || header.bitrateIndex == 15) return TUNE_ERR_FORMAT;

  const int bitrate = mpegBitrate(lsf, layer, header.bitrateIndex);
  if (layer == 2) {
    if (context.flags & kMpegFlagBank) {
      if (header.modeExtension != 0 && header.mode != kMpegModeJointStereo) return TUNE_ERR_FORMAT;
    } else if (!layer2ModeAllowed(header, bitrate)) {
      return TUNE_ERR_FORMAT;
    }
  }

  if (channels) {
    *channels = header.channels;
  } else if (context.waveChannels != 0 && context.channelSlots == 0 &&
             header.channels != context.waveChannels) {
    return TUNE_ERR_FORMAT;
  }

  const int rate = kSampleRates[header.sampleRateIndex];
  if (layer == 2) {
    header.allocTable =
        lsf ? 4 : kLayer2TableChoice[rateBits][header.channels == 1 ? 1 : 0][header.bitrateIndex];
    header.subbandLimit = kLayer2SubbandLimits[header.allocTable];
    header.jointStereoBound =
        header.mode == kMpegModeJointStereo ? 4 * header.modeExtension + 4 : header.subbandLimit;
    // Extension 3 gives a bound of 16, but allocation table 2 has 8 sub-bands, so there the bound
    // is cut to 8.
    if (header.jointStereoBound > header.subbandLimit) header.jointStereoBound = header.subbandLimit;
    header.frameSize = bitrate * 144000 / rate + header.padding - 4;
  } else {
    header.allocTable = 0;
    header.subbandLimit = 32;
    header.jointStereoBound = 32;
    // An lsf frame holds 576 samples instead of 1152, hence the doubled rate. Without padding, 128
    // kbit/s at 44100 Hz gives 417 - 4 = 413 bytes and 64 kbit/s at 22050 Hz gives 208 - 4 = 204.
    header.frameSize = bitrate * 144000 / (rate << lsf) + header.padding - 4;
  }
  // The frame buffers hold kMpegFrameBufferBytes; larger frames (MPEG-2.5
  // layer II at high bitrates) are refused rather than overrun.
  if (header.frameSize < kMpegMinFrameSize || header.frameSize > kMpegMaxFrameSize) return TUNE_ERR_FORMAT;

  if (sampleRate) *sampleRate = rate;
  if (frameStep) {
    *frameStep = (context.flags & kMpegFlagBank) ? bankPaddedStep(header, context) : header.frameSize;
  }
  return TUNE_OK;
}

bool mpegIsFreeFormatHeader(const uint8_t* bytes) {
  const uint32_t word = readBigEndian32(bytes);
  if ((word & 0xFFE00000u) != 0xFFE00000u) return false;
  if (!((word >> 20) & 1) && ((word >> 19) & 1)) return false;
  const int layer = 4 - int((word >> 17) & 3);
  return (layer == 2 || layer == 3) && ((word >> 10) & 3) != 3 && ((word >> 12) & 15) == 0;
}

TUNE_RESULT mpegReadXing(const uint8_t* frame, size_t size, const MpegFrameHeader& header,
                         MpegXingInfo& info) {
  size_t at;
  // The tag follows the 4 header bytes and the layer III side information, which for one or two
  // channels takes 17 or 32 bytes in MPEG-1 and 9 or 17 with lsf.
  if (header.lsf == 0) {
    at = header.channels == 1 ? 21 : 36;
  } else {
    at = header.channels == 1 ? 13 : 21;
  }
  // Encoders write the same header as "Info" into constant-bit-rate files.
  const bool oneBitRate = size >= at + 8 && std::memcmp(frame + at, "Info", 4) == 0;
  if (size < at + 8 || (std::memcmp(frame + at, "Xing", 4) != 0 && !oneBitRate)) return TUNE_ERR_FORMAT;
  at += 4;
  const uint32_t flags = readBigEndian32(frame + at);
  at += 4;
  // Parsing works on a copy, so a frame cut short leaves the caller's info untouched. The optional
  // fields come in fixed order and the position moves past those present: in an MPEG-1 stereo
  // frame with both counts flagged they lie at 44 and 48.
  MpegXingInfo found = info;
  found.oneBitRate = oneBitRate;
  if (flags & 1) {
    if (size < at + 4) return TUNE_ERR_FORMAT;
    found.frameCount = readBigEndian32(frame + at);
    found.hasFrameCount = true;
    at += 4;
  }
  if (flags & 2) {
    if (size < at + 4) return TUNE_ERR_FORMAT;
    found.byteCount = readBigEndian32(frame + at);
    found.hasByteCount = true;
    at += 4;
  }
  if (flags & 4) {
    if (size < at + 100) return TUNE_ERR_FORMAT;
    std::memcpy(found.toc, frame + at, 100);
    found.hasToc = true;
  }
  info = found;
  return TUNE_OK;
}

}  // namespace TUNE
