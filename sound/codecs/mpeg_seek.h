// Where to start decoding for a seek to a PCM sample position, and how much
// decoded output to throw away before the position is reached.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/codecs/mpeg_header.h"

namespace TUNE {

// Frames decoded ahead of the target to refill the bit reservoir and the
// filterbank histories.
constexpr uint32_t kMpegSeekPreroll = 9;
constexpr uint32_t kMpegBankSeekPreroll = 3;

struct MpegSeekRequest {
  uint64_t position = 0;  // PCM sample frames
  int channels = 0;
  uint32_t framePcmBytes = 0;  // PCM bytes one frame decodes to (all channels)
  bool bank = false;
  const std::vector<uint32_t>* frameTable = nullptr;  // offsets from the data start
  const MpegXingInfo* xing = nullptr;
  uint64_t byteLength = 0;  // bytes of audio data
  uint64_t pcmLength = 0;   // PCM sample frames of the whole stream
  // Frames of one bit rate: the bytes a frame lasts, as the fraction numerator / denominator (the
  // audio bytes over the frames). Without a frame table, the frames are found by it. Both 0
  // otherwise.
  uint64_t frameBytesNumerator = 0;
  uint64_t frameBytesDenominator = 0;
};

struct MpegSeekPlan {
  uint64_t byteOffset = 0;    // from the data start
  uint64_t discardBytes = 0;  // decoded PCM bytes to drop after seeking
};

MpegSeekPlan mpegPlanSeek(const MpegSeekRequest& request);

}  // namespace TUNE
