// Decoding tables of the MPEG audio decoder, computed once per process from
// the definitions of the MPEG audio standards.
#pragma once

#include <cstdint>

namespace TUNE {

struct MpegBandLayout {
  int longBounds[23];   // line where each of the 22 long bands starts, then 576
  int shortBounds[14];  // frequency where each of the 13 short bands starts, then 192
};

// First-level lookup of a decoding tree by the next 8 bits: a code of at most
// 8 bits gives value | length << 8; a longer one kMpegHuffmanNode | the node
// reached after 8 bits; kMpegHuffmanInvalid marks bits no code starts with.
constexpr uint16_t kMpegHuffmanNode = 0x8000;
constexpr uint16_t kMpegHuffmanInvalid = 0xFFFF;

struct MpegHuffmanTable {
  const int16_t* tree;   // pairs of children; a child > 0 is a node, < 0 is -(value + 1), 0 none
  const uint16_t* fast;  // 256 entries
  int linbits;
};

struct MpegTables {
  // Synthesis window D[0..511] of the polyphase filterbank.
  alignas(16) float synthesisWindow[512];
  // Butterfly scales of the fast cosine transform: 1 / (2 cos((2i + 1) pi / 2n))
  // for n = 32, 16, 8, 4, 2.
  float dctScale32[16];
  float dctScale16[8];
  float dctScale8[4];
  float dctScale4[2];
  float dctScale2[1];

  // Layer II: factors[row][scale-factor index] and the grouping of 3, 5 and 9
  // level codes into three factor rows (codes past the last valid one map to
  // silence).
  float layer2Factors[27][64];
  uint8_t layer2Group3[32][3];
  uint8_t layer2Group5[128][3];
  uint8_t layer2Group9[1024][3];

  // Layer III.
  float pow43[8207];
  // Long IMDCT cosines of outputs 0..8 and 18..26 by input: [k][0..8] and
  // [k][9..17]; the other outputs mirror these. Rows padded with zeros to a
  // whole number of vectors.
  alignas(32) float imdctHalves[18][24];
  float imdctShort[12][6];
  float windowLong[4][36];  // block types 0, 1, 2 (unused), 3
  float windowShort[12];
  float aliasCs[8];
  float aliasCa[8];
  float intensityRatio[7][2];         // MPEG-1 positions 0..6: left, right
  float intensityRatioLsf[2][32][2];  // [scale][position]: left, right
  MpegBandLayout bands[9];
  MpegHuffmanTable huffman[32];
  const int16_t* count1Tree[2];
  const uint16_t* count1Fast[2];
};

// The tables, built on first use (thread-safe).
const MpegTables& mpegTables();

// Fills the Huffman entries of the tables.
void mpegBuildHuffmanTables(MpegTables& tables);

}  // namespace TUNE
