// Helpers shared by the MPEG decoder tests: whole-stream decoding over memory,
// file loading and signal comparison.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/codecs/mpeg_decoder.h"
#include "sound/codecs/mpeg_stream.h"

namespace mpegtest {

// How far apart two vector levels' 16-bit samples may be: from AVX2 on the kernels' multiply-adds
// round once (fused), below it twice.
constexpr int kMostStepsApart = 1;

struct Decoded {
  TUNE_RESULT openResult = TUNE_OK;
  TUNE::MpegStreamInfo info;
  bool hasXing = false;
  TUNE::MpegXingInfo xing;
  std::vector<int16_t> pcm;  // interleaved
};

std::unique_ptr<TUNE::MpegDecoder> makeDecoder();
std::vector<uint8_t> loadFile(const std::string& path);
bool fileExists(const std::string& path);
std::vector<int16_t> loadPcm(const std::string& path);

// Finds the first frame (searching the whole data), steps over a Xing frame
// the way the codec's open does, and decodes every frame. With `channels`
// 0 each frame keeps its own channel count; otherwise frames of the other
// count are converted to it (mono to both sides, stereo to the mean of its
// sides, rounded down) and the decoding ends at a change of sample rate.
Decoded decodeStream(const std::vector<uint8_t>& data, int channels = 0);

// Peak signal-to-noise ratio in dB over the common length of a and b
// (starting at the given sample offsets); +infinity when they are equal.
double psnr(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t offsetA = 0,
            size_t offsetB = 0);
// Signal-to-noise ratio of a against reference b over their common length.
double snr(const std::vector<int16_t>& a, const std::vector<int16_t>& reference, size_t offsetA = 0,
           size_t offsetB = 0);
int maxDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t offsetA = 0,
                  size_t offsetB = 0);

}  // namespace mpegtest
