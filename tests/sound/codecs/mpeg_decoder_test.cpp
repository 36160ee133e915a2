// Frame decoding: damaged side information, Layer II granules past the end
// of their frame, the first frame after a reset, output into wider
// interleaved buffers, the bounded frame check, and the four-lane kernels
// (processors without 256-bit registers) decoding as the eight-lane ones do.
#include "sound/codecs/mpeg_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <utility>

#include "tests/sound/codecs/mpeg_test_support.h"
#include "tests/support/vector_levels.h"

namespace {

const std::string kFolder = AL_IN_BUILD("fixtures/mpeg_audio/");

struct Frames {
  std::vector<uint8_t> data;
  std::vector<size_t> offsets;
  std::vector<size_t> sizes;
};

Frames loadFrames(const std::string& name) {
  Frames frames;
  frames.data = mpegtest::loadFile(kFolder + name);
  TUNE::MpegHeaderContext context;
  size_t at = 0;
  while (at + 4 <= frames.data.size()) {
    TUNE::MpegFrameHeader header;
    int step = 0;
    int channels = 0;
    if (TUNE::mpegCheckHeader(&frames.data[at], header, context, nullptr, &channels, &step) != TUNE_OK) break;
    frames.offsets.push_back(at);
    frames.sizes.push_back(size_t(step) + 4);
    at += size_t(step) + 4;
  }
  return frames;
}

void setBits(uint8_t* data, size_t bit, int count, uint32_t value) {
  for (int i = 0; i < count; ++i) {
    const size_t b = bit + size_t(i);
    const uint8_t mask = uint8_t(0x80 >> (b & 7));
    if ((value >> (count - 1 - i)) & 1) {
      data[b >> 3] |= mask;
    } else {
      data[b >> 3] &= uint8_t(~mask);
    }
  }
}

uint32_t decodeOne(TUNE::MpegDecoder& decoder, const Frames& frames, size_t index, int16_t* out, size_t room,
                   TUNE_RESULT* result = nullptr) {
  uint32_t bytes = 0;
  const TUNE_RESULT r = TUNE::mpegDecodeFrame(decoder, &frames.data[frames.offsets[index]],
                                              frames.sizes[index], out, room, &bytes);
  if (result) *result = r;
  return bytes;
}

// A stream decoded from its start up to its frame 5 (whose side information a test damaged) and
// on through frame 6, frames 0 to 4 whole: what frames 5 and 6 gave, and frame 5's output.
struct DamagedRun {
  uint32_t bytes, nextBytes;
  TUNE_RESULT result, nextResult;
};

DamagedRun decodeThroughFrame5(const Frames& frames, std::vector<int16_t>& out,
                               std::vector<int16_t>* frame5 = nullptr) {
  auto decoder = mpegtest::makeDecoder();
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(decodeOne(*decoder, frames, i, out.data(), out.size()), 4608u);
  DamagedRun run{};
  run.bytes = decodeOne(*decoder, frames, 5, out.data(), out.size(), &run.result);
  if (frame5) *frame5 = out;
  run.nextBytes = decodeOne(*decoder, frames, 6, out.data(), out.size(), &run.nextResult);
  return run;
}

// Layer II mono frames at 44.1 kHz, 64 kbps (208 bytes) or 80 kbps (261
// bytes), which share one allocation table of 27 sub-bands: the first
// codedSubbands at their largest allocation (16-bit codes) with three scale
// factors each, the rest without codes. Returns the frame and the bit where
// its first granule begins.
std::pair<std::vector<uint8_t>, size_t> layer2MonoFrame(int bitrateIndex, size_t bytes, int codedSubbands) {
  std::vector<uint8_t> frame(bytes, 0);
  const uint8_t header[4] = {0xFF, 0xFD, uint8_t(bitrateIndex << 4), 0xC0};
  std::copy(header, header + 4, frame.begin());
  size_t bit = 32;
  for (int sb = 0; sb < 27; ++sb) {
    const int width = sb < 11 ? 4 : sb < 23 ? 3 : 2;
    setBits(frame.data(), bit, width, sb < codedSubbands ? (1u << width) - 1 : 0);
    bit += size_t(width);
  }
  bit += 2 * size_t(codedSubbands);  // selection 0: three scale factors
  for (int sb = 0; sb < codedSubbands; ++sb) {
    for (int part = 0; part < 3; ++part) {
      setBits(frame.data(), bit, 6, uint32_t(10 + 4 * sb + part));
      bit += 6;
    }
  }
  return {frame, bit};
}

TEST(MpegDecoder, Layer2GranulesPastTheFrameEndPlaySilence) {
  // Three sub-bands of 16-bit codes: 148 bits of side information, then 144
  // bits a granule; the 64 kbps frame holds 10 granules, the 80 kbps one 12.
  auto [shortFrame, start] = layer2MonoFrame(4, 208, 3);
  auto [longFrame, longStart] = layer2MonoFrame(5, 261, 3);
  ASSERT_EQ(start, 32u + 148u);
  ASSERT_EQ(longStart, start);
  uint32_t seed = 12345;
  size_t bit = start;
  for (; bit < start + 10 * 144; bit += 16) {
    seed = seed * 1103515245u + 12345u;
    setBits(shortFrame.data(), bit, 16, seed >> 16);
    setBits(longFrame.data(), bit, 16, seed >> 16);
  }
  // Past the short frame's whole granules: stray bits there, codes of the
  // middle level (a zero sample) in the long frame.
  for (size_t at = bit; at + 8 <= shortFrame.size() * 8; at += 8) setBits(shortFrame.data(), at, 8, 0xA5);
  for (; bit < start + 12 * 144; bit += 16) setBits(longFrame.data(), bit, 16, 0x7FFF);

  std::vector<int16_t> shortOut(1152, 7);
  std::vector<int16_t> longOut(1152, 9);
  uint32_t bytes = 0;
  auto decoder = mpegtest::makeDecoder();
  EXPECT_EQ(TUNE::mpegDecodeFrame(*decoder, shortFrame.data(), shortFrame.size(), shortOut.data(),
                                  shortOut.size(), &bytes),
            TUNE_OK);
  EXPECT_EQ(bytes, 2304u);
  decoder = mpegtest::makeDecoder();
  EXPECT_EQ(TUNE::mpegDecodeFrame(*decoder, longFrame.data(), longFrame.size(), longOut.data(), longOut.size(),
                                  &bytes),
            TUNE_OK);
  EXPECT_TRUE(std::any_of(shortOut.begin(), shortOut.begin() + 96, [](int16_t s) { return s != 0; }));
  EXPECT_EQ(shortOut, longOut);

  // Every sub-band at 16 bits: not even the first granule fits, and the whole
  // frame is silent.
  auto [overfull, overfullStart] = layer2MonoFrame(4, 208, 27);
  std::fill(overfull.begin() + std::ptrdiff_t(overfullStart / 8 + 1), overfull.end(), uint8_t(0x5A));
  decoder = mpegtest::makeDecoder();
  EXPECT_EQ(TUNE::mpegDecodeFrame(*decoder, overfull.data(), overfull.size(), shortOut.data(), shortOut.size(),
                                  &bytes),
            TUNE_OK);
  EXPECT_TRUE(std::all_of(shortOut.begin(), shortOut.end(), [](int16_t s) { return s == 0; }));
}

TEST(MpegDecoder, SideInformationOutOfItsLimitsDropsTheFrameAndDecodingGoesOn) {
  Frames frames = loadFrames("l3_44100_stereo.mp3");
  ASSERT_GT(frames.offsets.size(), 10u);
  // MPEG-1 stereo side information: big values of granule 0, channel 0 sit
  // after main data begin (9), private bits (3), selection (8) and the part
  // 2-3 length (12).
  setBits(&frames.data[frames.offsets[5] + 4], 32, 9, 289);
  std::vector<int16_t> out(1152 * 2);
  const DamagedRun run = decodeThroughFrame5(frames, out);
  EXPECT_EQ(run.bytes, 0u);
  EXPECT_EQ(run.result, TUNE_ERR_FILE_BAD);
  EXPECT_EQ(run.nextBytes, 4608u);
  EXPECT_EQ(run.nextResult, TUNE_OK);

  // Frames of one channel that decode whatever their side information says: every table 0 (pairs
  // of zeros that take no bits) and zero bits to read, a part 2-3 length of up to 4,095 bits (the
  // most its 12 bits hold) within the frame. Up to 288 pairs fill the 576 lines; 289 would run past
  // them, and the limit itself drops the frame, at every rate. A part 2-3 length is never too long
  // by the limit on it (4,096 in MPEG-1, none at the lower rates): a frame of the longest decodes.
  struct Layout {
    std::vector<uint8_t> header;
    size_t bytes;       // of the frame
    size_t record;      // the bit where the first granule record begins, after the header
    size_t recordBits;  // of one granule record
    int granules;
    size_t gainAt;  // the global gain's bit within a record
  };
  // MPEG-1 layer III at 320 kbit/s, 32 kHz: main data begin (9), private bits (5), selection (4);
  // MPEG-2 at 160 kbit/s, 16 kHz: main data begin (8), private bit (1), one granule.
  const Layout kMpeg1{{0xFF, 0xFB, 0xE8, 0xC0}, 1440, 18, 59, 2, 21};
  const Layout kMpeg2{{0xFF, 0xF3, 0xE8, 0xC0}, 720, 9, 63, 1, 21};
  const struct {
    const char* name;
    const Layout& layout;
    uint32_t part23Length;
    uint32_t bigValues;
    uint32_t bytes;
    TUNE_RESULT result;
  } kSideInformation[] = {
      {"MPEG-1, 288 big values", kMpeg1, 0, 288, 2304, TUNE_OK},
      {"MPEG-1, 289 big values", kMpeg1, 0, 289, 0, TUNE_ERR_FILE_BAD},
      {"MPEG-2, 289 big values", kMpeg2, 0, 289, 0, TUNE_ERR_FILE_BAD},
      {"MPEG-1, a part 2-3 length of 4,095 bits", kMpeg1, 4095, 0, 2304, TUNE_OK},
      {"MPEG-2, a part 2-3 length of 4,095 bits", kMpeg2, 4095, 0, 1152, TUNE_OK},
  };
  for (const auto& row : kSideInformation) {
    SCOPED_TRACE(row.name);
    const Layout& layout = row.layout;
    std::vector<uint8_t> frame(layout.bytes, 0);
    std::copy(layout.header.begin(), layout.header.end(), frame.begin());
    for (int granule = 0; granule < layout.granules; ++granule) {
      const size_t record = layout.record + layout.recordBits * size_t(granule);
      setBits(&frame[4], record, 12, row.part23Length);
      setBits(&frame[4], record + 12, 9, row.bigValues);
      setBits(&frame[4], record + layout.gainAt, 8, 210);
    }
    auto decoder = mpegtest::makeDecoder();
    std::vector<int16_t> pcm(1152, 7);
    uint32_t bytes = 99;
    EXPECT_EQ(TUNE::mpegDecodeFrame(*decoder, frame.data(), frame.size(), pcm.data(), pcm.size(), &bytes),
              row.result);
    EXPECT_EQ(bytes, row.bytes);
  }
}

// Channel 1 of a stereo frame (no joint stereo) whose values run past its part 2-3 length: the
// frame still yields all its samples, channel 0 as decoded from the whole stream, and the failure
// reaches no further than channel 1's granule (here granule 1: granule 0 is as decoded). That
// granule of channel 1 is silence: the frame and the next play as the stream does in which the
// granule codes no values at all, never what its damaged bits would half decode to.
TEST(MpegDecoder, AChannelOneFailureKeepsTheFrame) {
  Frames frames = loadFrames("l3_44100_stereo.mp3");
  ASSERT_GT(frames.offsets.size(), 10u);
  auto clean = mpegtest::makeDecoder();
  std::vector<int16_t> expected(1152 * 2);
  for (size_t i = 0; i <= 5; ++i)
    ASSERT_EQ(decodeOne(*clean, frames, i, expected.data(), expected.size()), 4608u);
  // Granule 1, channel 1: the fourth granule record, after main data begin (9), private bits (3)
  // and selection (8); a part 2-3 length of 1 bit.
  constexpr size_t kRecord = 20 + 3 * 59;
  Frames silent = frames;
  setBits(&frames.data[frames.offsets[5] + 4], kRecord, 12, 1);
  // The same granule coding nothing: no bits, no big values, scale factors of no bits (compress
  // 0, after the global gain).
  setBits(&silent.data[silent.offsets[5] + 4], kRecord, 12, 0);
  setBits(&silent.data[silent.offsets[5] + 4], kRecord + 12, 9, 0);
  setBits(&silent.data[silent.offsets[5] + 4], kRecord + 29, 4, 0);
  std::vector<int16_t> out(1152 * 2);
  std::vector<int16_t> frame5;
  const DamagedRun run = decodeThroughFrame5(frames, out, &frame5);
  EXPECT_EQ(run.bytes, 4608u);
  EXPECT_EQ(run.result, TUNE_OK);
  EXPECT_EQ(run.nextBytes, 4608u);
  EXPECT_EQ(run.nextResult, TUNE_OK);
  std::vector<int16_t> silentOut(1152 * 2);
  std::vector<int16_t> silentFrame5;
  const DamagedRun silentRun = decodeThroughFrame5(silent, silentOut, &silentFrame5);
  ASSERT_EQ(silentRun.bytes, 4608u);
  ASSERT_EQ(silentRun.nextBytes, 4608u);
  EXPECT_TRUE(out == silentOut) << "the frame after the damaged one";
  out = frame5;
  bool rightDiffers = false;
  for (size_t s = 0; s < 1152; ++s) {
    ASSERT_EQ(out[2 * s], expected[2 * s]) << "left, sample " << s;
    if (s < 576) ASSERT_EQ(out[2 * s + 1], expected[2 * s + 1]) << "right, sample " << s;
    ASSERT_EQ(out[2 * s + 1], silentFrame5[2 * s + 1]) << "right, sample " << s;
    rightDiffers = rightDiffers || out[2 * s + 1] != expected[2 * s + 1];
  }
  EXPECT_TRUE(rightDiffers) << "the damage changed nothing";
}

TEST(MpegDecoder, FirstFrameAfterAResetYieldsAFullFrameOfSilence) {
  const Frames frames = loadFrames("l3_44100_stereo.mp3");
  // Find a frame whose main data starts in an earlier frame.
  size_t index = 0;
  for (size_t i = 2; i < frames.offsets.size() && index == 0; ++i) {
    const uint8_t* side = &frames.data[frames.offsets[i] + 4];
    if (((side[0] << 1) | (side[1] >> 7)) != 0) index = i;
  }
  ASSERT_NE(index, 0u);
  auto decoder = mpegtest::makeDecoder();
  std::vector<int16_t> out(1152 * 2, 7);
  EXPECT_EQ(decodeOne(*decoder, frames, index, out.data(), out.size()), 4608u);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
  // The next frame has its reservoir and decodes as in the whole stream.
  EXPECT_EQ(decodeOne(*decoder, frames, index + 1, out.data(), out.size()), 4608u);
}

TEST(MpegDecoder, StereoFrameWritesIntoItsSlotOfAWiderBuffer) {
  for (const char* name : {"l3_48000_crc.mp3", "l2_44100_stereo_crc.mp2"}) {
    SCOPED_TRACE(name);
    const Frames frames = loadFrames(name);
    auto plain = mpegtest::makeDecoder();
    auto wide = mpegtest::makeDecoder();
    wide->outputStride = 6;
    std::vector<int16_t> two(1152 * 2);
    std::vector<int16_t> six(1152 * 6, 123);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(decodeOne(*plain, frames, i, two.data(), two.size()), 4608u);
      EXPECT_EQ(decodeOne(*wide, frames, i, six.data() + 2, six.size() - 2), 4608u);
    }
    for (size_t s = 0; s < 1152; ++s) {
      ASSERT_EQ(six[s * 6 + 2], two[s * 2]);
      ASSERT_EQ(six[s * 6 + 3], two[s * 2 + 1]);
      ASSERT_EQ(six[s * 6 + 4], 123);
    }
  }
}

TEST(MpegDecoder, ShortFramesAndShortOutputAreRefused) {
  const Frames frames = loadFrames("l2_44100_mono.mp2");
  auto decoder = mpegtest::makeDecoder();
  std::vector<int16_t> out(1152);
  uint32_t bytes = 99;
  EXPECT_EQ(
      TUNE::mpegDecodeFrame(*decoder, &frames.data[0], frames.sizes[0] - 1, out.data(), out.size(), &bytes),
      TUNE_ERR_FILE_BAD);
  EXPECT_EQ(bytes, 0u);
  // Room for one sample less than the frame: nothing is written.
  std::vector<int16_t> small(1151, 5);
  EXPECT_EQ(
      TUNE::mpegDecodeFrame(*decoder, &frames.data[0], frames.sizes[0], small.data(), small.size(), &bytes),
      TUNE_ERR_INVALID_PARAM);
  EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](int16_t s) { return s == 5; }));
  const uint8_t layer1[4] = {0xFF, 0xFF, 0x90, 0x00};
  EXPECT_EQ(TUNE::mpegDecodeFrame(*decoder, layer1, 4, out.data(), out.size(), &bytes), TUNE_ERR_FORMAT);
}

TEST(MpegDecoder, FullScaleClipsInsteadOfWrapping) {
  // Layer II frame with every sub-band of both channels at the largest
  // allocation and scale factor 0: far beyond full scale.
  std::vector<uint8_t> frame(4 + 622, 0xFF);
  const uint8_t header[4] = {0xFF, 0xFD, 0xA0, 0x00};
  std::copy(header, header + 4, frame.begin());
  for (size_t i = 4; i < frame.size(); i += 2) frame[i] = 0x0F;  // allocations and codes vary
  auto decoder = mpegtest::makeDecoder();
  std::vector<int16_t> out(1152 * 2);
  uint32_t bytes = 0;
  EXPECT_EQ(TUNE::mpegDecodeFrame(*decoder, frame.data(), frame.size(), out.data(), out.size(), &bytes),
            TUNE_OK);
  EXPECT_EQ(bytes, 4608u);
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767);
  EXPECT_EQ(*std::min_element(out.begin(), out.end()), -32768);
}

// Whole streams of both layers at every vector level against the baseline's decoding, within the
// steps that fused multiply-adds make.
TEST(MpegDecoder, EveryVectorLevelDecodesWithinAStepOfTheBaseline) {
  for (const char* name : {"l3_44100_stereo.mp3", "l3_8000_vbr.mp3", "l3_32000_vbr_mono.mp3", "l2_44100_joint.mp2"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> data = mpegtest::loadFile(kFolder + name);
    std::vector<int16_t> baseline;
    al_test::forEachVectorLevel([&](standin::VectorLevel level) {
      const mpegtest::Decoded decoded = mpegtest::decodeStream(data);
      if (level == standin::VectorLevel::kBaseline) baseline = decoded.pcm;
      ASSERT_GT(decoded.pcm.size(), 0u);
      ASSERT_EQ(decoded.pcm.size(), baseline.size());
      EXPECT_LE(mpegtest::maxDifference(decoded.pcm, baseline), mpegtest::kMostStepsApart);
    });
  }
}

}  // namespace
