// Frame header rules, frame sizes and the Xing header.
#include "sound/codecs/mpeg_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using TUNE::MpegFrameHeader;
using TUNE::MpegHeaderContext;

// Feeds four-byte headers to mpegCheckHeader and built frames to mpegReadXing, and compares the
// results with worked-out values. Two parameterized suites cover accepted and refused headers,
// with a fresh context for each case. The other header tests set up or reuse a MpegHeaderContext,
// because the verdict and the frame step also depend on what it holds. The Xing tests parse the
// header first, since mpegReadXing needs the result to find the tag.
struct GoodHeader {
  uint8_t bytes[4];
  int rate;
  int channels;
  int layer;
  // Bytes that follow the four header bytes, not the whole frame: 128 kbit/s at 44.1 kHz gives 144
  // * 128000 / 44100 = 417 bytes, so 413 here.
  int frameStep;
  int allocTable;  // layer II only
  int subbandLimit;
};

class MpegGoodHeader : public testing::TestWithParam<GoodHeader> {};

TEST_P(MpegGoodHeader, GivesRateChannelsAndFrameSize) {
  const GoodHeader& c = GetParam();
  MpegFrameHeader header;
  MpegHeaderContext context;
  int rate = 0;
  int channels = 0;
  int step = 0;
  ASSERT_EQ(TUNE::mpegCheckHeader(c.bytes, header, context, &rate, &channels, &step), TUNE_OK);
  EXPECT_EQ(rate, c.rate);
  EXPECT_EQ(channels, c.channels);
  EXPECT_EQ(header.layer, c.layer);
  EXPECT_EQ(step, c.frameStep);
  EXPECT_EQ(header.frameSize, c.frameStep);
  // Layer III rows carry zeros in these two fields as fillers, so they are compared for Layer II
  // only.
  if (c.layer == 2) {
    EXPECT_EQ(header.allocTable, c.allocTable);
    EXPECT_EQ(header.subbandLimit, c.subbandLimit);
  }
}

// The low-rate rows show the layers' different frame lengths: Layer III at 22050 Hz and 64 kbit/s
// gives 72 * 64000 / 22050 = 208 bytes, step 204, while Layer II at 40 kbit/s keeps the factor 144
// and gives 261 bytes, step 257.
INSTANTIATE_TEST_SUITE_P(
    Headers, MpegGoodHeader,
    testing::Values(GoodHeader{{0xFF, 0xFB, 0x90, 0x00}, 44100, 2, 3, 413, 0, 0},   // 128 kbit/s
                    GoodHeader{{0xFF, 0xFB, 0x92, 0x00}, 44100, 2, 3, 414, 0, 0},   // padded
                    GoodHeader{{0xFF, 0xF3, 0x80, 0xC0}, 22050, 1, 3, 204, 0, 0},   // MPEG-2 64 kbit/s
                    GoodHeader{{0xFF, 0xE3, 0x48, 0x00}, 8000, 2, 3, 284, 0, 0},    // MPEG-2.5 32 kbit/s
                    GoodHeader{{0xFF, 0xFD, 0xA0, 0x00}, 44100, 2, 2, 622, 1, 30},  // 192 kbit/s: table 1
                    GoodHeader{{0xFF, 0xFD, 0x28, 0xC0}, 32000, 1, 2, 212, 3, 12},  // 32 kHz mono 48: table 3
                    GoodHeader{{0xFF, 0xF5, 0x50, 0x40}, 22050, 2, 2, 257, 4, 30}));

struct BadHeader {
  const char* what;
  uint8_t bytes[4];
};

class MpegBadHeader : public testing::TestWithParam<BadHeader> {};

TEST_P(MpegBadHeader, IsRefused) {
  MpegFrameHeader header;
  MpegHeaderContext context;
  // Asking for the channel count keeps the match against the context's waveChannels out of play,
  // so a refusal comes from the header bytes themselves.
  int channels = 0;
  EXPECT_EQ(TUNE::mpegCheckHeader(GetParam().bytes, header, context, nullptr, &channels, nullptr),
            TUNE_ERR_FORMAT)
      << GetParam().what;
}

// Some rows are an accepted header with one field spoiled: 0x9C is the good 0x90 with both
// sample-rate bits set, and 0xF0 changes only its bitrate index.
INSTANTIATE_TEST_SUITE_P(
    Headers, MpegBadHeader,
    testing::Values(BadHeader{"no sync", {0xFF, 0x1B, 0x90, 0x00}},
                    BadHeader{"layer I", {0xFF, 0xFF, 0x90, 0x00}},
                    BadHeader{"reserved layer", {0xFF, 0xF9, 0x90, 0x00}},
                    BadHeader{"reserved version", {0xFF, 0xEB, 0x90, 0x00}},
                    BadHeader{"sample-rate index 3", {0xFF, 0xFB, 0x9C, 0x00}},
                    BadHeader{"free format", {0xFF, 0xFB, 0x00, 0x00}},
                    BadHeader{"bitrate index 15", {0xFF, 0xFB, 0xF0, 0x00}},
                    BadHeader{"layer II stereo at 32 kbit/s", {0xFF, 0xFD, 0x10, 0x00}},
                    BadHeader{"layer II mono at 224 kbit/s", {0xFF, 0xFD, 0xB0, 0xC0}},
                    BadHeader{"layer II stereo with a mode extension", {0xFF, 0xFD, 0xA0, 0x10}},
                    // 2,880 bytes: longer than the frame buffers.
                    BadHeader{"MPEG-2.5 layer II at 160 kbit/s", {0xFF, 0xE5, 0xE8, 0x00}}));

TEST(MpegHeader, LayerMustMatchTheLatchedOne) {
  MpegFrameHeader header;
  MpegHeaderContext context;
  const uint8_t layer3[4] = {0xFF, 0xFB, 0x90, 0x00};
  const uint8_t layer2[4] = {0xFF, 0xFD, 0xA0, 0x00};
  int channels = 0;
  ASSERT_EQ(TUNE::mpegCheckHeader(layer3, header, context, nullptr, &channels, nullptr), TUNE_OK);
  EXPECT_EQ(context.latchedLayer, 3);
  // The same Layer II bytes pass in MpegGoodHeader with a fresh context; only the layer latched by
  // the call before makes them fail here.
  EXPECT_EQ(TUNE::mpegCheckHeader(layer2, header, context, nullptr, &channels, nullptr), TUNE_ERR_FORMAT);
}

TEST(MpegHeader, WithoutAChannelOutputTheChannelCountMustMatch) {
  MpegFrameHeader header;
  MpegHeaderContext context;
  context.waveChannels = 1;
  const uint8_t stereo[4] = {0xFF, 0xFB, 0x90, 0x00};
  EXPECT_EQ(TUNE::mpegCheckHeader(stereo, header, context, nullptr, nullptr, nullptr), TUNE_ERR_FORMAT);
  // With several channel slots a stereo frame is only part of the wave's channels, so its count no
  // longer has to equal waveChannels.
  context.channelSlots = 4;
  EXPECT_EQ(TUNE::mpegCheckHeader(stereo, header, context, nullptr, nullptr, nullptr), TUNE_OK);
}

TEST(MpegHeader, BankFramesArePaddedToTheirAlignment) {
  const uint8_t bytes[4] = {0xFF, 0xFB, 0x90, 0x00};  // size 413
  MpegFrameHeader header;
  int step = 0;
  MpegHeaderContext even;
  // Padding applies to the whole frame, header included: 413 + 4 = 417 rounds up to 418 for a
  // multiple of 2 and to 420 for a multiple of 4, and the step is that less 4.
  even.flags = TUNE::kMpegFlagBank | TUNE::kMpegFlagBankPad2;
  ASSERT_EQ(TUNE::mpegCheckHeader(bytes, header, even, nullptr, nullptr, &step), TUNE_OK);
  EXPECT_EQ(step, 414);
  MpegHeaderContext four;
  four.flags = TUNE::kMpegFlagBank | TUNE::kMpegFlagBankPad4;
  ASSERT_EQ(TUNE::mpegCheckHeader(bytes, header, four, nullptr, nullptr, &step), TUNE_OK);
  EXPECT_EQ(step, 416);
  MpegHeaderContext slots;
  slots.flags = TUNE::kMpegFlagBank;
  slots.waveChannels = 6;
  slots.channelSlots = 6;
  // In this layout the step comes from the previous frame's size; the 413 of the header itself
  // does not enter into it.
  slots.previousFrameSize = 500;
  ASSERT_EQ(TUNE::mpegCheckHeader(bytes, header, slots, nullptr, nullptr, &step), TUNE_OK);
  EXPECT_EQ(step, 508);  // (500 + 4 + 15) rounded down to 16, less the header
}

// Fields are written big-endian and only for the flags set, so each one's offset depends on those
// before it. The caller keeps the tag early enough for all of them to fit in the 600 bytes. Flag 8
// writes nothing, leaving zeros in its place.
std::vector<uint8_t> xingFrame(const uint8_t header[4], size_t tagAt, uint32_t flags) {
  std::vector<uint8_t> frame(600, 0);
  std::memcpy(frame.data(), header, 4);
  std::memcpy(&frame[tagAt], "Xing", 4);
  size_t at = tagAt + 4;
  auto put32 = [&](uint32_t v) {
    for (int i = 3; i >= 0; --i) frame[at++] = uint8_t(v >> (8 * i));
  };
  put32(flags);
  if (flags & 1) put32(1234);
  if (flags & 2) put32(99999);
  if (flags & 4) {
    for (int i = 0; i < 100; ++i) frame[at++] = uint8_t(i * 2);
  }
  return frame;
}

TEST(MpegXing, FlagsGiveFrameCountAndTableOfContents) {
  const uint8_t stereo[4] = {0xFF, 0xFB, 0x90, 0x00};
  // The tag follows the 4 header bytes and the 32 bytes of MPEG-1 stereo side information, hence
  // 36.
  const std::vector<uint8_t> frame = xingFrame(stereo, 36, 0x0F);
  MpegFrameHeader header;
  MpegHeaderContext context;
  ASSERT_EQ(TUNE::mpegCheckHeader(stereo, header, context, nullptr, nullptr, nullptr), TUNE_OK);
  TUNE::MpegXingInfo info;
  ASSERT_EQ(TUNE::mpegReadXing(frame.data(), frame.size(), header, info), TUNE_OK);
  EXPECT_TRUE(info.hasFrameCount);
  EXPECT_EQ(info.frameCount, 1234u);
  EXPECT_TRUE(info.hasToc);
  // Were the byte count not skipped, the table would begin with its bytes 00 01 86 9F and toc[1]
  // would be 1.
  EXPECT_EQ(info.toc[1], 2);  // read after the byte count
  EXPECT_EQ(info.toc[99], 198);
}

TEST(MpegXing, TagPlaceDependsOnVersionAndChannels) {
  const uint8_t lsfMono[4] = {0xFF, 0xF3, 0x80, 0xC0};
  MpegFrameHeader header;
  MpegHeaderContext context;
  ASSERT_EQ(TUNE::mpegCheckHeader(lsfMono, header, context, nullptr, nullptr, nullptr), TUNE_OK);
  TUNE::MpegXingInfo info;
  // MPEG-2 mono has 9 bytes of side information, so the tag sits at 4 + 9 = 13; 21 is the place
  // for 17 bytes, as in MPEG-2 stereo.
  EXPECT_EQ(TUNE::mpegReadXing(xingFrame(lsfMono, 13, 1).data(), 600, header, info), TUNE_OK);
  EXPECT_EQ(info.frameCount, 1234u);
  EXPECT_FALSE(info.hasToc);
  // A separate object, so that the frame count read above cannot show through after the refusal.
  TUNE::MpegXingInfo none;
  EXPECT_EQ(TUNE::mpegReadXing(xingFrame(lsfMono, 21, 1).data(), 600, header, none), TUNE_ERR_FORMAT);
  EXPECT_FALSE(none.hasFrameCount);
  // A frame too short for its table is not read past its end.
  EXPECT_EQ(TUNE::mpegReadXing(xingFrame(lsfMono, 13, 5).data(), 40, header, none), TUNE_ERR_FORMAT);
}

}  // namespace
