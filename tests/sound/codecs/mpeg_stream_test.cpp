// Frame search, reading through damage, frame tables and seeking.
#include "sound/codecs/mpeg_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "sound/codecs/mpeg_seek.h"
#include "tests/sound/codecs/mpeg_test_support.h"

namespace {

// loadFile returns empty data for a file it cannot open, so a missing fixture shows up as too few
// frames or a failed open.
const std::string kFolder = AL_IN_BUILD("fixtures/mpeg_audio/");

using mpegtest::decodeStream;
using mpegtest::loadFile;

// Byte offsets of the frames of a clean stream that starts with a frame.
std::vector<size_t> frameOffsets(const std::vector<uint8_t>& data) {
  std::vector<size_t> offsets;
  size_t at = 0;
  TUNE::MpegHeaderContext context;
  while (at + 4 <= data.size()) {
    TUNE::MpegFrameHeader header;
    int step = 0;
    int channels = 0;
    if (TUNE::mpegCheckHeader(&data[at], header, context, nullptr, &channels, &step) != TUNE_OK) break;
    offsets.push_back(at);
    // The step leaves out the 4 header bytes: a 417-byte frame at offset 0 reports 413 and leads
    // to 417. A last frame that is cut short is still listed, as only its header is checked.
    at += size_t(step) + 4;
  }
  return offsets;
}

// The bytes have the form of an ID3v1 tag, so the search passes them and runs out of data. A
// search over zero bytes reports TUNE_ERR_FORMAT instead, which keeps the two cases apart.
TEST(MpegStream, FileOfOnlyATagEndsTheSearch) {
  std::vector<uint8_t> tag(128, ' ');
  std::memcpy(tag.data(), "TAG", 3);
  TUNE::MpegMemorySource source(tag.data(), tag.size());
  TUNE::MpegHeaderContext context;
  TUNE::MpegStreamInfo info;
  EXPECT_EQ(TUNE::mpegFindFirstFrame(source, 0, tag.size(), false, context, info), TUNE_ERR_FILE_EOF);
  EXPECT_EQ(TUNE::mpegFindFirstFrame(source, 0, 0, false, context, info), TUNE_ERR_FORMAT);
}

// Cutting at offsets[1] leaves one frame with no second header to confirm it, and it must open all
// the same. Layer II holds 1152 samples per channel, so mono gives 1152 values.
TEST(MpegStream, SingleFrameStreamOpens) {
  const std::vector<uint8_t> data = loadFile(kFolder + "l2_44100_mono.mp2");
  const std::vector<size_t> offsets = frameOffsets(data);
  ASSERT_GT(offsets.size(), 2u);
  const std::vector<uint8_t> one(data.begin(), data.begin() + long(offsets[1]));
  const mpegtest::Decoded decoded = decodeStream(one);
  ASSERT_EQ(decoded.openResult, TUNE_OK);
  EXPECT_EQ(decoded.pcm.size(), 1152u);
}

TEST(MpegStream, UnconfirmedCandidateIsPassedOver) {
  const std::vector<uint8_t> data = loadFile(kFolder + "l2_44100_mono.mp2");
  // A plausible header whose successor is not a frame, then the real stream.
  std::vector<uint8_t> padded = {0xFF, 0xFD, 0xA0, 0x00};
  // The header describes an MPEG-1 layer II frame of 192 kbit/s at 44.1 kHz: 144 * 192000 / 44100
  // = 626 bytes. A successor would have to start at 626, which lies inside the 700 bytes before
  // the real stream, so the candidate fails and the search goes on.
  padded.resize(700, 0x11);
  const size_t start = padded.size();
  padded.insert(padded.end(), data.begin(), data.end());
  TUNE::MpegMemorySource source(padded.data(), padded.size());
  TUNE::MpegHeaderContext context;
  TUNE::MpegStreamInfo info;
  ASSERT_EQ(TUNE::mpegFindFirstFrame(source, 0, padded.size(), false, context, info), TUNE_OK);
  EXPECT_EQ(info.dataStart, start);
  EXPECT_EQ(info.sampleRate, 44100);
  EXPECT_EQ(info.channels, 1);
}

TEST(MpegStream, GarbageAndTagsBetweenFramesAreSkipped) {
  for (const char* name : {"l2_48000_joint.mp2", "l3_44100_stereo.mp3"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> data = loadFile(kFolder + name);
    const std::vector<size_t> offsets = frameOffsets(data);
    ASSERT_GT(offsets.size(), 6u);
    // Layer III frames may draw main data from earlier frames, so equal PCM also shows that
    // passing a gap keeps the data already buffered.
    std::vector<uint8_t> damaged(data.begin(), data.begin() + long(offsets[3]));
    std::vector<uint8_t> tag(128, 0xFF);  // sync-like bytes inside the tag
    std::memcpy(tag.data(), "TAG", 3);
    damaged.insert(damaged.end(), tag.begin(), tag.end());
    damaged.insert(damaged.end(), data.begin() + long(offsets[3]), data.begin() + long(offsets[5]));
    // FF FB and FF E0 both carry the eleven set sync bits, so a search that stopped at sync bits
    // alone would take a false frame here.
    const uint8_t junk[] = {0xFF, 0xFB, 0x00, 0x12, 0x34, 0xFF, 0xE0, 0x00, 0x99};
    damaged.insert(damaged.end(), std::begin(junk), std::end(junk));
    damaged.insert(damaged.end(), data.begin() + long(offsets[5]), data.end());
    const mpegtest::Decoded clean = decodeStream(data);
    const mpegtest::Decoded decoded = decodeStream(damaged);
    ASSERT_EQ(decoded.openResult, TUNE_OK);
    ASSERT_EQ(decoded.pcm.size(), clean.pcm.size());
    EXPECT_EQ(decoded.pcm, clean.pcm);
  }
}

// Damage is passed a chunk at a time: damage of every length around the chunk's size, ending in a
// sync-like byte that runs into the next frame's header, before the stream, between its frames and
// at its end (where fewer bytes are left than a header needs) leaves the frames as they were.
TEST(MpegStream, DamageOfAnyLengthIsPassedToTheNextFrame) {
  const std::vector<uint8_t> data = loadFile(kFolder + "l3_44100_stereo.mp3");
  const std::vector<size_t> offsets = frameOffsets(data);
  ASSERT_GT(offsets.size(), 4u);
  const mpegtest::Decoded whole = decodeStream(data);
  const std::vector<int16_t>& clean = whole.pcm;
  const std::vector<uint8_t> head(data.begin(), data.begin() + long(offsets[2]));
  const std::vector<uint8_t> tail(data.begin() + long(offsets[2]), data.end());
  // The lengths gather around 256 and 512, so that the next header falls before, across and after
  // those boundaries; 1 to 3 are shorter than a header.
  for (size_t length : {1, 2, 3, 4, 5, 251, 252, 253, 254, 255, 256, 257, 258, 259, 509, 510, 511, 512, 513}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> damage(length, 0x55);
    // The 0xFF joins the 0xFF that opens the next header into a sync pattern one byte early, so
    // the search has to reject it and move on by a single byte. At length 1 the damage is this
    // byte alone.
    damage.back() = 0xFF;
    std::vector<uint8_t> between = head;
    between.insert(between.end(), damage.begin(), damage.end());
    between.insert(between.end(), tail.begin(), tail.end());
    EXPECT_EQ(decodeStream(between).pcm, clean);

    std::vector<uint8_t> before = damage;
    before.insert(before.end(), data.begin(), data.end());
    const mpegtest::Decoded found = decodeStream(before);
    ASSERT_EQ(found.openResult, TUNE_OK);
    EXPECT_EQ(found.info.dataStart, whole.info.dataStart + length);
    EXPECT_EQ(found.pcm, clean);

    std::vector<uint8_t> after = data;
    after.insert(after.end(), damage.begin(), damage.end());
    EXPECT_EQ(decodeStream(after).pcm, clean);
  }
}

TEST(MpegStream, TruncatedAndDamagedStreamsNeverOverrun) {
  std::mt19937 random(1234);
  for (const char* name : {"l2_24000_joint_crc.mp2", "l3_44100_vbr.mp3", "l3_8000_mono.mp3"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> data = loadFile(kFolder + name);
    ASSERT_FALSE(data.empty());
    const size_t full = decodeStream(data).pcm.size();
    for (size_t cut : {size_t(3), size_t(100), data.size() / 3, data.size() - 1}) {
      const std::vector<uint8_t> truncated(data.begin(), data.begin() + long(cut));
      EXPECT_LE(decodeStream(truncated).pcm.size(), full);
    }
    // The slack is 16 stereo frames, 16 * 2304 = 36864 values. It counts stereo because
    // decodeStream keeps each frame's own channel count here, so a damaged mono header can yield
    // two channels.
    for (int round = 0; round < 8; ++round) {
      std::vector<uint8_t> damaged = data;
      for (int flips = 0; flips < 40; ++flips) damaged[random() % damaged.size()] = uint8_t(random());
      // Resynchronisation may find a frame or two more than there were, never
      // an unbounded amount.
      EXPECT_LE(decodeStream(damaged).pcm.size(), full + 16 * 2304u);
    }
  }
}

TEST(MpegStream, FrameTableListsEveryFrame) {
  const std::vector<uint8_t> data = loadFile(kFolder + "l3_44100_stereo.mp3");
  const std::vector<size_t> offsets = frameOffsets(data);
  TUNE::MpegMemorySource source(data.data(), data.size());
  TUNE::MpegHeaderContext context;
  std::vector<uint32_t> table;
  uint64_t pcmBytes = 0;
  // 4608 is the PCM size of one stereo frame: 1152 samples * 2 channels * 2 bytes. The total is
  // this size times the frame count.
  ASSERT_EQ(TUNE::mpegBuildFrameTable(source, 0, data.size(), context, 4608, table, &pcmBytes), TUNE_OK);
  ASSERT_EQ(table.size(), offsets.size());
  for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i], offsets[i]);
  EXPECT_EQ(pcmBytes, 4608u * table.size());
}

TEST(MpegStream, LengthEstimateFromTheFirstFrame) {
  // 4170 / 417 is exactly ten frames, yet the estimate is eleven, one frame above the quotient.
  // Empty data gives 0, without that extra frame.
  EXPECT_EQ(TUNE::mpegEstimatePcmBytes(4170, 417, 4608), 4608u * 11);
  EXPECT_EQ(TUNE::mpegEstimatePcmBytes(0, 417, 4608), 0u);
}

// accurate is handed to mpegMeasureStream, and exact is what the measurement should then say of
// itself. The two can differ: l3_22050_vbr.mp3 is expected to be exact without an accurate
// measurement being asked for.
struct MeasureCase {
  const char* name;
  bool accurate;
  bool exact;
};

class MpegMeasure : public testing::TestWithParam<MeasureCase> {};

TEST_P(MpegMeasure, LengthFromXingFrameTableOrEstimate) {
  const MeasureCase& c = GetParam();
  const std::vector<uint8_t> data = loadFile(kFolder + c.name);
  const mpegtest::Decoded whole = decodeStream(data);
  TUNE::MpegMemorySource source(data.data(), data.size());
  auto scratch = mpegtest::makeDecoder();
  TUNE::MpegStreamInfo info;
  ASSERT_EQ(TUNE::mpegFindFirstFrame(source, 0, data.size(), false, scratch->context, info), TUNE_OK);
  TUNE::MpegMeasurement measured;
  ASSERT_EQ(TUNE::mpegMeasureStream(source, info, data.size() - info.dataStart, c.accurate, *scratch, measured),
            TUNE_OK);
  EXPECT_EQ(measured.dataStart, whole.info.dataStart);
  EXPECT_EQ(source.tell(), measured.dataStart);
  EXPECT_EQ(measured.exact, c.exact);
  const uint64_t samples = whole.pcm.size() / size_t(info.channels);
  // Layer III below 32 kHz has one granule per frame, 576 samples, while layer II keeps 1152 at
  // low rates. For l3_8000_mono.mp3 that makes 576 * 2 * 1 = 1152 bytes per frame.
  const uint32_t perFrame = info.layer == 3 && info.sampleRate < 32000 ? 576 : 1152;
  EXPECT_EQ(measured.framePcmBytes, perFrame * 2u * uint32_t(info.channels));
  if (c.exact) {
    EXPECT_EQ(measured.pcmLength, samples);
  } else {
    EXPECT_NEAR(double(measured.pcmLength), double(samples), 2.0 * perFrame);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, MpegMeasure,
                         testing::Values(MeasureCase{"l3_22050_vbr.mp3", false, true},
                                         MeasureCase{"l3_44100_vbr.mp3", true, true},
                                         MeasureCase{"l2_32000_mono.mp2", false, false},
                                         MeasureCase{"l2_32000_mono.mp2", true, true},
                                         MeasureCase{"l3_8000_mono.mp3", true, true}));

// Decodes from a seek plan the way the codec's set-position does.
std::vector<int16_t> decodeFromPlan(const std::vector<uint8_t>& data, uint64_t dataStart, int channels,
                                    const TUNE::MpegSeekPlan& plan, size_t samples) {
  auto decoder = mpegtest::makeDecoder();
  decoder->context.waveChannels = channels;
  decoder->context.flags = TUNE::kMpegFlagVerify;
  TUNE::MpegMemorySource source(data.data(), data.size());
  // Plan offsets count from the start of the audio, not of the file. The new decoder knows nothing
  // of earlier frames; decoding the part the plan discards builds up that state before the wanted
  // samples.
  source.seek(dataStart + plan.byteOffset);
  std::vector<int16_t> pcm;
  int16_t frame[TUNE::kMpegMaxFramePcmBytes / 2];
  while (pcm.size() < samples + plan.discardBytes / 2) {
    uint32_t bytes = 0;
    if (TUNE::mpegReadFrame(*decoder, source, frame, std::size(frame), &bytes) != TUNE_OK) break;
    pcm.insert(pcm.end(), frame, frame + bytes / 2);
  }
  // Data that ended within the discarded part gives an empty result, which the caller's size check
  // reports; erasing past the end would be undefined.
  if (pcm.size() < plan.discardBytes / 2) return {};
  pcm.erase(pcm.begin(), pcm.begin() + long(plan.discardBytes / 2));
  if (pcm.size() > samples) pcm.resize(samples);
  return pcm;
}

TEST(MpegSeek, FrameTableSeekLandsOnTheSample) {
  for (const char* name : {"l3_44100_stereo.mp3", "l2_22050_joint.mp2", "l3_22050_vbr.mp3"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> data = loadFile(kFolder + name);
    const mpegtest::Decoded whole = decodeStream(data);
    const int channels = whole.info.channels;
    TUNE::MpegMemorySource source(data.data(), data.size());
    TUNE::MpegHeaderContext context;
    std::vector<uint32_t> table;
    uint64_t pcmBytes = 0;
    const uint64_t byteLength = data.size() - whole.info.dataStart;
    const uint32_t framePcmBytes =
        uint32_t(whole.info.sampleRate < 32000 && whole.info.layer == 3 ? 576 : 1152) * uint32_t(channels) *
        2;
    ASSERT_EQ(TUNE::mpegBuildFrameTable(source, whole.info.dataStart, byteLength, context, framePcmBytes,
                                        table, &pcmBytes),
              TUNE_OK);
    // With 1152-sample frames, 700 lies in the first frame, where there is no earlier one to start
    // from, and 12345 is sample 825 of frame 10, counting frames from 0.
    for (uint64_t position : {uint64_t(0), uint64_t(700), uint64_t(12345)}) {
      TUNE::MpegSeekRequest request;
      request.position = position;
      request.channels = channels;
      request.framePcmBytes = framePcmBytes;
      request.frameTable = &table;
      request.byteLength = byteLength;
      request.pcmLength = whole.pcm.size() / size_t(channels);
      const TUNE::MpegSeekPlan plan = TUNE::mpegPlanSeek(request);
      if (position == 0) {
        EXPECT_EQ(plan.byteOffset, 0u);
        EXPECT_EQ(plan.discardBytes, 0u);
      }
      const size_t samples = 2000u * size_t(channels);
      const std::vector<int16_t> seeked = decodeFromPlan(data, whole.info.dataStart, channels, plan, samples);
      ASSERT_EQ(seeked.size(), samples) << "position " << position;
      const std::vector<int16_t> expected(whole.pcm.begin() + long(position) * channels,
                                          whole.pcm.begin() + long(position) * channels + long(samples));
      EXPECT_EQ(seeked, expected) << "position " << position;
    }
  }
}

TEST(MpegSeek, TableOfContentsAndAverageGiveNearbyOffsets) {
  TUNE::MpegXingInfo xing;
  xing.hasToc = true;
  // A linear table: entry 50 is 128, and 128 / 256 of 100000 bytes is 50000. One step of the table
  // is about 390 bytes, so the offset is checked only to within a tolerance.
  for (int i = 0; i < 100; ++i) xing.toc[i] = uint8_t(i * 256 / 100);
  TUNE::MpegSeekRequest request;
  request.channels = 2;
  request.framePcmBytes = 4608;
  request.byteLength = 100000;
  // The stream has 240 frames, so half its length is frame 120. Starting nine frames earlier takes
  // 9 * 100000 / 240 = 3750 bytes off 50000.
  request.pcmLength = 1152 * 240;
  request.xing = &xing;
  request.position = request.pcmLength / 2;
  const TUNE::MpegSeekPlan middle = TUNE::mpegPlanSeek(request);
  EXPECT_NEAR(double(middle.byteOffset), 50000.0 - 9 * 100000.0 / 240, 1000.0);
  EXPECT_EQ(middle.discardBytes, 9u * 4608);
  request.xing = nullptr;
  const TUNE::MpegSeekPlan average = TUNE::mpegPlanSeek(request);
  // The average frame size is rounded down before it is multiplied: 100000 / 240 = 416, and 416 *
  // 111 = 46176, not the 46250 that multiplying first would give.
  EXPECT_EQ(average.byteOffset, (100000u / 240u) * (120u - 9u));
  request.position = request.pcmLength * 2;  // past the end: at the end, nothing more to read
  request.byteLength = 1000;
  const TUNE::MpegSeekPlan past = TUNE::mpegPlanSeek(request);
  EXPECT_EQ(past.byteOffset, 1000u);
  EXPECT_EQ(past.discardBytes, 0u);
}

}  // namespace
