// The compressed IT sample decoder against our own encoder: exact round trips at both widths and
// both decodings over block boundaries, stereo channels read one after the other, and damaged data
// that leaves silence instead of old memory.
#include "sound/codecs/tune_it_sample_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tests/sound/codecs/it_sample_encoder.h"

namespace {

using TUNE::ItCompressedCursor;
using TUNE::ItSampleDecoder;

// Noise, a slow sine and silence runs: small and large deltas, so every width and width change.
template <typename Sample>
std::vector<Sample> signal(size_t count, int bits, unsigned seed) {
  // A fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937 random(seed);
  const double full = std::pow(2.0, bits - 1) - 1;
  std::vector<Sample> out(count);
  for (size_t i = 0; i < count; ++i) {
    // The kind changes every 700 values and the pattern repeats after 2,100: noise up to 699, sine
    // up to 1,399, then silence with spikes.
    const size_t part = (i / 700) % 3;
    double v = 0;
    if (part == 0) v = std::uniform_real_distribution<double>(-full - 1, full)(random);
    if (part == 1) v = full * std::sin(static_cast<double>(i) / 40.0);
    // A spike to the lowest value, -128 or -32,768, every 50 zeros forces the largest jump down
    // and back between runs of zero deltas.
    if (part == 2) v = (i % 50 == 0) ? -full - 1 : 0;
    out[i] = static_cast<Sample>(std::lround(v));
  }
  return out;
}

struct Case {
  bool sixteen;
  bool is215;
  size_t count;
};

class RoundTrip : public ::testing::TestWithParam<Case> {};

// Both widths share this body; the encoder and decoder come in as function pointers because they
// are separate functions for each width.
template <typename Sample>
void roundTrip(const Case& c, std::vector<uint8_t> (*compress)(const std::vector<Sample>&, bool),
               TUNE_RESULT (*decompress)(ItCompressedCursor&, Sample*, uint32_t, bool, int)) {
  const auto input = signal<Sample>(c.count, 8 * sizeof(Sample), 7);
  const std::vector<uint8_t> packed = compress(input, c.is215);
  ItCompressedCursor cursor{packed.data(), packed.size(), 0};
  // The output starts at 99 rather than zero, so a sample the decoder skipped is not mistaken for
  // decoded silence.
  std::vector<Sample> output(c.count, 99);
  ASSERT_EQ(decompress(cursor, output.data(), static_cast<uint32_t>(c.count), c.is215, 1), TUNE_OK);
  EXPECT_EQ(output, input);
  // The cursor must stop exactly at the end of the packed data, because a second channel would be
  // read from that position.
  EXPECT_EQ(cursor.position, packed.size());
}

TEST_P(RoundTrip, DecodesExactlyWhatWasEncoded) {
  if (GetParam().sixteen) {
    roundTrip<int16_t>(GetParam(), ittest::compress16, ItSampleDecoder::decompress16);
  } else {
    roundTrip<int8_t>(GetParam(), ittest::compress8, ItSampleDecoder::decompress8);
  }
}

// 40,000 values are two 8-bit blocks (32,768 + 7,232) and three 16-bit ones.
INSTANTIATE_TEST_SUITE_P(Widths, RoundTrip,
                         ::testing::Values(Case{false, false, 40000}, Case{false, true, 40000},
                                           Case{true, false, 40000}, Case{true, true, 40000},
                                           Case{false, false, 1}, Case{true, true, 16384}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores and must be
                           // unique; the first case becomes Bits8V214_40000.
                           return std::string(info.param.sixteen ? "Bits16" : "Bits8") +
                                  (info.param.is215 ? "V215_" : "V214_") + std::to_string(info.param.count);
                         });

TEST(ItSampleDecoder, BlockCountsFollowTheWidth) {
  const std::vector<int8_t> eight(40000, 1);
  const std::vector<int16_t> sixteen(40000, 1);
  auto blocks = [](const std::vector<uint8_t>& packed) {
    int count = 0;
    // Each block opens with its byte count, low byte first, not including those two bytes. A block
    // starting 2, 0 therefore takes four bytes in all.
    for (size_t at = 0; at + 2 <= packed.size(); at += 2 + (packed[at] | packed[at + 1] << 8)) ++count;
    return count;
  };
  EXPECT_EQ(blocks(ittest::compress8(eight, false)), 2);
  EXPECT_EQ(blocks(ittest::compress16(sixteen, false)), 3);
}

TEST(ItSampleDecoder, TheTwoDecodingsDifferOnlyInTheIntegratorTheyOutput) {
  const auto input = signal<int8_t>(3000, 8, 3);
  const std::vector<uint8_t> packed = ittest::compress8(input, false);
  std::vector<int8_t> once(input.size()), twice(input.size());
  // Each decoding needs a cursor of its own, since decoding moves the position on.
  ItCompressedCursor a{packed.data(), packed.size(), 0}, b{packed.data(), packed.size(), 0};
  ASSERT_EQ(ItSampleDecoder::decompress8(a, once.data(), 3000, false, 1), TUNE_OK);
  ASSERT_EQ(ItSampleDecoder::decompress8(b, twice.data(), 3000, true, 1), TUNE_OK);
  int8_t sum = 0;
  for (size_t i = 0; i < once.size(); ++i) {
    // The cast wraps the running sum to eight bits as the second integrator does: 100 + 100 gives
    // -56.
    sum = static_cast<int8_t>(sum + once[i]);
    ASSERT_EQ(twice[i], sum) << i;
  }
}

TEST(ItSampleDecoder, StereoChannelsFollowEachOtherInTheStream) {
  const auto left = signal<int16_t>(5000, 16, 1), right = signal<int16_t>(5000, 16, 2);
  std::vector<uint8_t> packed = ittest::compress16(left, true);
  const std::vector<uint8_t> second = ittest::compress16(right, true);
  // Each channel is compressed on its own, so the right one begins with a new block straight after
  // the last of the left.
  packed.insert(packed.end(), second.begin(), second.end());
  std::vector<int16_t> frames(10000);
  ItCompressedCursor cursor{packed.data(), packed.size(), 0};
  ASSERT_EQ(ItSampleDecoder::decompress16(cursor, frames.data(), 5000, true, 2), TUNE_OK);
  // The same cursor carries on where the left channel ended. Starting one sample later with a step
  // of two fills the odd places and leaves the left channel's even ones alone.
  ASSERT_EQ(ItSampleDecoder::decompress16(cursor, frames.data() + 1, 5000, true, 2), TUNE_OK);
  for (size_t i = 0; i < 5000; ++i) {
    ASSERT_EQ(frames[2 * i], left[i]) << i;
    ASSERT_EQ(frames[2 * i + 1], right[i]) << i;
  }
}

// Damage: the values after the fault are zero, never what the memory held before.
TEST(ItSampleDecoder, DamagedDataLeavesTheRestSilent) {
  const std::vector<int8_t> input(100, 20);
  std::vector<uint8_t> good = ittest::compress8(input, false);
  struct Damage {
    const char* what;
    std::vector<uint8_t> bytes;
    TUNE_RESULT result;
  };
  // The first two bytes give a block of two bytes; the nine bits read from it, lowest first, are
  // all ones.
  std::vector<uint8_t> badWidth = {2, 0, 0xFF, 0x01};  // width 9 -> (0x1FF + 1) & 255 = 0
  std::vector<uint8_t> shortBlock = good;
  // The block's header still promises the byte that was removed.
  shortBlock.resize(good.size() - 1);
  const std::vector<Damage> cases = {
      {"invalid width", badWidth, TUNE_ERR_FORMAT},
      {"block past the data", shortBlock, TUNE_ERR_FILE_BAD},
      {"no block count", {7}, TUNE_ERR_FILE_BAD},
      {"nothing", {}, TUNE_ERR_FILE_BAD},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    std::vector<int8_t> output(100, 77);
    const uint8_t none = 0;
    // An empty vector may hand out a null pointer, which is a parameter error as below; pointing
    // at a real byte with size 0 tests the lack of data instead.
    ItCompressedCursor cursor{d.bytes.empty() ? &none : d.bytes.data(), d.bytes.size(), 0};
    EXPECT_EQ(ItSampleDecoder::decompress8(cursor, output.data(), 100, false, 1), d.result);
    // 77 is neither the encoded value 20 nor silence, so finding it would mean a place was never
    // written.
    for (int8_t v : output) ASSERT_NE(v, 77);
    EXPECT_LE(cursor.position, d.bytes.size());
  }
  std::vector<int8_t> output(4);
  // A cursor without a data pointer is a caller's mistake and gets a different error from damaged
  // data.
  ItCompressedCursor missing{};
  EXPECT_EQ(ItSampleDecoder::decompress8(missing, output.data(), 4, false, 1), TUNE_ERR_INVALID_PARAM);
}

}  // namespace
