/*
 * Decodes whole MPEG streams from memory and compares 16-bit signals for the decoder tests. The
 * decoding searches for the first frame with the decoder's own context, steps over a Xing frame,
 * then reads frames until a result other than TUNE_OK. The comparisons walk the stretch two
 * signals share from their given offsets. A failure comes back as empty data or a stored result
 * code, so the calling test has to check for it.
 */
#include "tests/sound/codecs/mpeg_test_support.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace mpegtest {

std::unique_ptr<TUNE::MpegDecoder> makeDecoder() {
  auto decoder = std::make_unique<TUNE::MpegDecoder>();
  TUNE::mpegResetDecoder(*decoder);
  return decoder;
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

std::vector<uint8_t> loadFile(const std::string& path) {
  std::vector<uint8_t> data;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return data;
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
    data.insert(data.end(), buffer, buffer + got);
  std::fclose(file);
  return data;
}

std::vector<int16_t> loadPcm(const std::string& path) {
  const std::vector<uint8_t> bytes = loadFile(path);
  std::vector<int16_t> pcm(bytes.size() / 2);
  // The file is little-endian: bytes 18 FC give 0xFC18, which is -1000 as a 16-bit value. An odd
  // last byte is dropped by the halved size.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return pcm;
}

Decoded decodeStream(const std::vector<uint8_t>& data, int channels) {
  Decoded decoded;
  TUNE::MpegMemorySource source(data.data(), data.size());
  auto decoder = makeDecoder();
  decoded.openResult = TUNE::mpegFindFirstFrame(source, 0, data.size(), true, decoder->context, decoded.info);
  if (decoded.openResult != TUNE_OK) return decoded;
  decoder->context.latchedLayer = 0;
  decoder->context.waveChannels = decoded.info.channels;
  const size_t first = size_t(decoded.info.dataStart);
  // The Xing reader is given the length of the whole frame, so the frame must lie inside the data.
  // The header check uses a separate context to leave the decoder's as it is.
  if (first + size_t(decoded.info.firstFrameBytes) <= data.size()) {
    TUNE::MpegHeaderContext context;
    TUNE::MpegFrameHeader header;
    if (TUNE::mpegCheckHeader(&data[first], header, context, nullptr, nullptr, nullptr) == TUNE_OK &&
        TUNE::mpegReadXing(&data[first], size_t(decoded.info.firstFrameBytes), header, decoded.xing) ==
            TUNE_OK) {
      decoded.hasXing = true;
      // The Xing frame carries information instead of sound; decoding it would put an extra frame
      // in front of the PCM.
      decoded.info.dataStart += uint64_t(decoded.info.firstFrameBytes);
    }
  }
  source.seek(decoded.info.dataStart);
  int16_t frame[TUNE::kMpegMaxFramePcmBytes / 2];
  for (;;) {
    uint32_t bytes = 0;
    if (TUNE::mpegReadFrame(*decoder, source, frame, std::size(frame), &bytes) != TUNE_OK) break;
    const int frameChannels = decoder->header.channels;
    // This comes before the insertion, so the first frame at another rate is already left out.
    if (channels != 0 && TUNE::mpegSampleRate(decoder->header.sampleRateIndex) != decoded.info.sampleRate) break;
    if (channels == 0 || channels == frameChannels) {
      decoded.pcm.insert(decoded.pcm.end(), frame, frame + bytes / 2);
      continue;
    }
    // A frame of the other channel count: mono to both sides, stereo to the mean of its sides.
    const size_t samples = bytes / 2 / size_t(frameChannels);
    for (size_t i = 0; i < samples; ++i) {
      if (frameChannels == 1) {
        decoded.pcm.insert(decoded.pcm.end(), 2, frame[i]);
      } else {
        // The sum is taken as int, as two 16-bit sides can overflow 16 bits. Sides of 5 and -8 add
        // up to -3 and give -2.
        decoded.pcm.push_back(int16_t((int(frame[2 * i]) + int(frame[2 * i + 1])) >> 1));
      }
    }
  }
  return decoded;
}

namespace {

template <typename F>
void forCommon(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t offsetA, size_t offsetB,
               F f) {
  // Without this check an offset past the end would wrap the unsigned subtraction below to a huge
  // length.
  if (offsetA >= a.size() || offsetB >= b.size()) return;
  const size_t n = std::min(a.size() - offsetA, b.size() - offsetB);
  for (size_t i = 0; i < n; ++i) f(a[offsetA + i], b[offsetB + i]);
}

}  // namespace

double psnr(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t offsetA, size_t offsetB) {
  double error = 0;
  size_t count = 0;
  forCommon(a, b, offsetA, offsetB, [&](int x, int y) {
    error += double(x - y) * double(x - y);
    ++count;
  });
  // No overlap also leaves the error at 0, so this test must come first or it would pass as a
  // perfect match. A constant difference of 1 gives about 90.3 dB.
  if (count == 0) return 0;
  if (error == 0) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(32767.0 * 32767.0 * double(count) / error);
}

double snr(const std::vector<int16_t>& a, const std::vector<int16_t>& reference, size_t offsetA,
           size_t offsetB) {
  double error = 0;
  double signal = 0;
  forCommon(a, reference, offsetA, offsetB, [&](int x, int y) {
    error += double(x - y) * double(x - y);
    signal += double(y) * double(y);
  });
  if (error == 0) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(signal / error);
}

int maxDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t offsetA,
                  size_t offsetB) {
  int most = 0;
  forCommon(a, b, offsetA, offsetB, [&](int x, int y) { most = std::max(most, std::abs(x - y)); });
  return most;
}

}  // namespace mpegtest
