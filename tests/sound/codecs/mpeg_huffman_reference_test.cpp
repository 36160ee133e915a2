// Every code of every Huffman book, checked against the reference decoder:
// a stream of one frame per code (the code alone in an otherwise empty
// granule) is decoded here and by mpg123, and each frame must agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound/codecs/mpeg_tables.h"
#include "tests/sound/codecs/mpeg_test_support.h"

namespace {

struct Code {
  uint32_t bits = 0;
  int length = 0;
};

void collectCodes(const int16_t* tree, int node, uint32_t bits, int length, std::vector<Code>& codes) {
  for (int branch = 0; branch < 2; ++branch) {
    const int16_t child = tree[node * 2 + branch];
    const uint32_t path = (bits << 1) | uint32_t(branch);
    if (child < 0) {
      const size_t value = size_t(-child - 1);
      if (value >= codes.size()) codes.resize(value + 1);
      codes[value] = {path, length + 1};
    } else if (child > 0) {
      collectCodes(tree, child, path, length + 1, codes);
    }
  }
}

class BitWriter {
 public:
  void put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) mBits.push_back(uint8_t((value >> i) & 1));
  }
  size_t size() const { return mBits.size(); }
  void appendTo(std::vector<uint8_t>& out, size_t bytes) const {
    for (size_t byte = 0; byte < bytes; ++byte) {
      uint8_t value = 0;
      for (size_t bit = 0; bit < 8; ++bit) {
        const size_t at = byte * 8 + bit;
        value = uint8_t((value << 1) | (at < mBits.size() ? mBits[at] : 0));
      }
      out.push_back(value);
    }
  }

 private:
  std::vector<uint8_t> mBits;
};

constexpr size_t kFrameBytes = 960;                       // MPEG-1 layer III, 320 kbit/s, 48 kHz
constexpr uint8_t kHeader[4] = {0xFF, 0xFB, 0xE4, 0xC4};  // mono, no CRC

// One frame whose first granule holds the given main data in table `table`
// (big values 1 for a pair, 0 for a count-1 quadruple).
void appendFrame(std::vector<uint8_t>& stream, const BitWriter& main, int table, bool pair, int count1Table) {
  BitWriter side;
  side.put(0, 9);  // main data begin
  side.put(0, 5);
  side.put(0, 4);
  side.put(uint32_t(main.size()), 12);
  side.put(pair ? 1 : 0, 9);
  side.put(170, 8);  // global gain
  side.put(0, 4);    // no scale-factor bits
  side.put(0, 1);
  side.put(uint32_t(table), 5);
  side.put(0, 10);
  side.put(0, 7);  // region counts: the pair sits in region 0
  side.put(0, 2);
  side.put(uint32_t(count1Table), 1);
  side.put(0, 12);  // second granule: empty
  side.put(0, 9);
  side.put(170, 8);
  side.put(0, 30);
  stream.insert(stream.end(), kHeader, kHeader + 4);
  side.appendTo(stream, 17);
  main.appendTo(stream, kFrameBytes - 21);
}

TEST(MpegHuffmanReference, EveryCodeDecodesAsTheReferenceDecoderDoes) {
  if (std::system("mpg123 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "mpg123 not installed";
  const TUNE::MpegTables& tables = TUNE::mpegTables();
  std::vector<uint8_t> stream;
  std::vector<std::string> labels;
  // Book tables; 16 and 24 stand for their families (escape values use 3
  // and 1 linbits values).
  for (int table : {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 24}) {
    std::vector<Code> codes;
    collectCodes(tables.huffman[table].tree, 0, 0, 0, codes);
    const int linbits = tables.huffman[table].linbits;
    for (size_t value = 0; value < codes.size(); ++value) {
      if (codes[value].length == 0) continue;
      const int x = int(value >> 4);
      const int y = int(value & 15);
      BitWriter main;
      main.put(codes[value].bits, codes[value].length);
      if (x == 15 && linbits) main.put(3, linbits);
      if (x) main.put(0, 1);
      if (y == 15 && linbits) main.put(1, linbits);
      if (y) main.put(1, 1);
      appendFrame(stream, main, table, true, 0);
      labels.push_back("table " + std::to_string(table) + " x " + std::to_string(x) + " y " +
                       std::to_string(y));
    }
  }
  for (int count1 = 0; count1 < 2; ++count1) {
    std::vector<Code> codes;
    collectCodes(tables.count1Tree[count1], 0, 0, 0, codes);
    for (size_t value = 0; value < codes.size(); ++value) {
      BitWriter main;
      main.put(codes[value].bits, codes[value].length);
      for (int bit = 3; bit >= 0; --bit) {
        if ((value >> bit) & 1) main.put(bit & 1, 1);
      }
      appendFrame(stream, main, 0, false, count1);
      labels.push_back("count-1 table " + std::to_string(count1) + " value " + std::to_string(value));
    }
  }

  const std::string path = testing::TempDir() + "mpeg_huffman_codes.mp3";
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(stream.data(), 1, stream.size(), file);
  std::fclose(file);
  const std::string pcmPath = path + ".pcm";
  const std::string command =
      "mpg123 -q --no-gapless -e s16 -s '" + path + "' > '" + pcmPath + "' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::vector<int16_t> reference = mpegtest::loadPcm(pcmPath);
  const mpegtest::Decoded decoded = mpegtest::decodeStream(stream);
  std::remove(path.c_str());
  std::remove(pcmPath.c_str());

  ASSERT_EQ(decoded.pcm.size(), labels.size() * 1152);
  ASSERT_EQ(reference.size(), decoded.pcm.size());
  int mismatches = 0;
  for (size_t frame = 0; frame < labels.size(); ++frame) {
    int most = 0;
    for (size_t i = frame * 1152; i < (frame + 1) * 1152; ++i)
      most = std::max(most, std::abs(decoded.pcm[i] - reference[i]));
    if (most > 2 && ++mismatches < 10) ADD_FAILURE() << labels[frame] << ": differs by " << most;
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
