#include "sound/codecs/mpeg_seek.h"

namespace TUNE {

MpegSeekPlan mpegPlanSeek(const MpegSeekRequest& request) {
  MpegSeekPlan plan;
  const uint64_t sampleBytes = uint64_t(request.channels > 0 ? request.channels : 1) * 2;
  const uint64_t frameBytes = request.framePcmBytes ? request.framePcmBytes : 1;
  const uint64_t target = request.position * sampleBytes;
  const uint64_t frame = target / frameBytes;
  uint64_t preroll = 0;
  if (target != 0) {
    preroll = request.bank ? kMpegBankSeekPreroll : kMpegSeekPreroll;
    if (preroll > frame) preroll = frame;
    plan.discardBytes = target - frame * frameBytes + preroll * frameBytes;
  }
  const uint64_t startFrame = frame - preroll;
  const uint64_t skippedSamples = plan.discardBytes / sampleBytes;

  if (request.frameTable && !request.frameTable->empty()) {
    const std::vector<uint32_t>& table = *request.frameTable;
    plan.byteOffset = table[startFrame < table.size() ? startFrame : table.size() - 1];
  } else if (request.xing && request.xing->hasToc) {
    const uint8_t* toc = request.xing->toc;
    if (request.position <= skippedSamples || request.pcmLength == 0) {
      plan.byteOffset = uint64_t(toc[0] / 256.0 * double(request.byteLength));
    } else {
      float percent = float(double(request.position - skippedSamples) / double(request.pcmLength) * 100.0);
      if (percent < 0.0f) percent = 0.0f;
      if (percent > 100.0f) percent = 100.0f;
      int a = int(percent);
      if (a > 99) a = 99;
      const float fa = toc[a];
      const float fb = a == 99 ? 256.0f : float(toc[a + 1]);
      const double share = (fa + (fb - fa) * (percent - float(a))) * (1.0 / 256.0);
      plan.byteOffset = uint64_t(share * double(request.byteLength));
    }
  } else if (request.position > skippedSamples && request.frameBytesDenominator != 0) {
    // Frame n of one bit rate starts where n frames of its size end, within the byte or two its
    // padding keeps it to. The seek lands half a frame before: the reader finds the frame's header
    // from there, where landing a byte past it would skip the frame.
    const uint64_t start = startFrame * request.frameBytesNumerator / request.frameBytesDenominator;
    const uint64_t half = request.frameBytesNumerator / request.frameBytesDenominator / 2;
    plan.byteOffset = start > half ? start - half : 0;
  } else if (request.position > skippedSamples && request.pcmLength != 0) {
    const uint64_t frames = request.pcmLength * sampleBytes / frameBytes;
    if (frames != 0) plan.byteOffset = (request.byteLength / frames) * startFrame;
  }
  // A place past the data (past the end of the sound) is its end: nothing more is read there.
  if (plan.byteOffset > request.byteLength) {
    plan.byteOffset = request.byteLength;
    plan.discardBytes = 0;
  }
  return plan;
}

}  // namespace TUNE
