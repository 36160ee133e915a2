// libFuzzer target: the MPEG audio frame search, stream measuring, the
// resynchronising reader and the layer II and III decoders on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>

#include "sound/codecs/mpeg_decoder.h"
#include "sound/codecs/mpeg_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto decoder = std::make_unique<TUNE::MpegDecoder>();
  TUNE::mpegResetDecoder(*decoder);
  static int16_t pcm[TUNE::kMpegMaxFramePcmBytes / 2];

  // The first bytes as one frame, decoded directly.
  uint32_t bytes = 0;
  if (size >= 4) TUNE::mpegDecodeFrame(*decoder, data, size, pcm, std::size(pcm), &bytes);

  // The whole input as a stream.
  TUNE::mpegResetDecoder(*decoder);
  TUNE::MpegMemorySource source(data, size);
  TUNE::MpegStreamInfo info;
  if (TUNE::mpegFindFirstFrame(source, 0, size, true, decoder->context, info) != TUNE_OK) return 0;
  // Measuring: Xing header, first-frame decode and the frame table.
  auto scratch = std::make_unique<TUNE::MpegDecoder>();
  TUNE::MpegMeasurement measured;
  TUNE::mpegMeasureStream(source, info, size - info.dataStart, (size & 1) != 0, *scratch, measured);

  decoder->context.latchedLayer = 0;
  decoder->context.waveChannels = info.channels;
  source.seek(measured.dataStart);
  for (int frames = 0; frames < 4096; ++frames) {
    if (TUNE::mpegReadFrame(*decoder, source, pcm, std::size(pcm), &bytes) != TUNE_OK) break;
  }
  return 0;
}
