// The typed and computed decoding tables: every Huffman book is a complete
// prefix code over all its values, and the layer II factors and groupings
// hold their boundary cases.
#include "sound/codecs/mpeg_tables.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Walks a decoding tree; false when a node lacks a child (an incomplete or
// inconsistent book). Collects the leaf values.
bool walk(const int16_t* tree, int node, int depth, std::set<int>& values) {
  if (depth > 24) return false;
  for (int branch = 0; branch < 2; ++branch) {
    const int16_t child = tree[node * 2 + branch];
    if (child == 0) return false;
    if (child < 0) {
      if (!values.insert(-child - 1).second) return false;
    } else if (!walk(tree, child, depth + 1, values)) {
      return false;
    }
  }
  return true;
}

TEST(MpegTables, HuffmanBooksAreCompletePrefixCodes) {
  const TUNE::MpegTables& tables = TUNE::mpegTables();
  const int sizes[32] = {0, 2, 3, 3, 0, 4, 4, 6, 6, 6, 8, 8, 8, 16, 0, 16,
                         16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
  for (int t = 0; t < 32; ++t) {
    SCOPED_TRACE(t);
    if (sizes[t] == 0) {
      EXPECT_EQ(tables.huffman[t].tree, nullptr);
      continue;
    }
    std::set<int> values;
    ASSERT_TRUE(walk(tables.huffman[t].tree, 0, 0, values));
    EXPECT_EQ(values.size(), size_t(sizes[t] * sizes[t]));
  }
  for (const int16_t* tree : tables.count1Tree) {
    std::set<int> values;
    ASSERT_TRUE(walk(tree, 0, 0, values));
    EXPECT_EQ(values.size(), 16u);
  }
  EXPECT_EQ(tables.huffman[16].linbits, 1);
  EXPECT_EQ(tables.huffman[23].linbits, 13);
  EXPECT_EQ(tables.huffman[24].linbits, 4);
  EXPECT_EQ(tables.huffman[31].linbits, 13);
}

TEST(MpegTables, Layer2FactorsAndGroups) {
  const TUNE::MpegTables& tables = TUNE::mpegTables();
  for (int row = 0; row < 27; ++row) EXPECT_EQ(tables.layer2Factors[row][63], 0.0f);  // index 63: silence
  EXPECT_FLOAT_EQ(tables.layer2Factors[3][0], 2.0f * 2.0f / 7.0f);
  EXPECT_FLOAT_EQ(tables.layer2Factors[3][3], 2.0f / 7.0f);
  // Code 5 of three levels: digits 2, 1, 0 (least significant first), as
  // the offsets of their factor rows.
  EXPECT_EQ(tables.layer2Group3[5][0], 2 * 64);
  EXPECT_EQ(tables.layer2Group3[5][1], 0);
  EXPECT_EQ(tables.layer2Group3[5][2], 1 * 64);
  // Codes past the last valid one (27, 125, 729) are silence.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(tables.layer2Group3[31][k], 0);
    EXPECT_EQ(tables.layer2Group5[127][k], 0);
    EXPECT_EQ(tables.layer2Group9[1023][k], 0);
  }
}

TEST(MpegTables, SynthesisWindowIsTheStandardOne) {
  const TUNE::MpegTables& tables = TUNE::mpegTables();
  EXPECT_FLOAT_EQ(tables.synthesisWindow[0], 0.0f);
  EXPECT_NEAR(tables.synthesisWindow[1], -0.000015259, 1e-9);
  EXPECT_NEAR(tables.synthesisWindow[256], 1.144989014, 1e-9);
  EXPECT_NEAR(tables.synthesisWindow[255], -1.144287109, 1e-9);
  EXPECT_NEAR(tables.synthesisWindow[257], 1.144287109, 1e-9);
  EXPECT_NEAR(tables.synthesisWindow[511], 0.000015259, 1e-9);
}

}  // namespace
