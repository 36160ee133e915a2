// Decoding tables of the MPEG audio decoder, computed once per process from
// the definitions of the MPEG audio standards.
#pragma once

#include <cstdint>

namespace TUNE {

struct MpegBandLayout {
  int longBounds[23];   // line where each of the 22 long bands starts, then 576
  int shortBounds[14];  // frequency where each of the 13 short bands starts, then 192
};

// Decoding of a big-value code by lookup: the next rootBits bits index the
// table. An entry with kMpegHuffmanSub set points at a second table for the
// codes longer than rootBits: (entry >> 8) is its offset from the first entry
// and (entry & 31) the number of bits after the first rootBits that index it.
// Any other entry is a decoded pair: bits 0..7 the value (x << 4 | y), bits
// 8..12 the length of the code, bit 14 set when x is not zero and bit 13 when
// y is not, bits 16..20 the length with the sign bits of the non-zero values
// (0 for bits no code starts with), and kMpegHuffmanEscape when a value is 15
// in a book whose tables add linbits to it.
constexpr uint32_t kMpegHuffmanSub = 0x80000000u;
constexpr uint32_t kMpegHuffmanEscape = 0x01000000u;

struct MpegHuffmanTable {
  const int16_t* tree;     // pairs of children; a child > 0 is a node, < 0 is -(value + 1), 0 none
  const uint32_t* lookup;  // entries as above
  int rootBits;
  int linbits;
};

// A count-1 quadruple with its signs, decoded by the next kMpegCount1LookupBits
// bits: bits 0..3 the non-zero values (v in bit 3 .. y in bit 0), bits 4..7
// their signs (set: negative), bits 8..11 the length with the sign bits.
constexpr int kMpegCount1LookupBits = 10;

struct MpegTables {
  // Synthesis window D[0..511] of the polyphase filterbank, on a cache line
  // (the widest kernel loads whole lines of it).
  alignas(64) float synthesisWindow[512];
  // The window at full scale (times 32768) by the cosine transform outputs
  // it weighs, each value four times (a whole vector of four lanes). With x
  // the transform of a slot 2p (even) or 2p + 1 (odd) slots back, output m
  // (1..15) sums [m][p][0] x[16 + m] (even) + [m][p][1] x[16 - m] (odd) and
  // output 32 - m [m][p][2] x[16 + m] (even) + [m][p][3] x[16 - m] (odd);
  // output 0 sums [0][p][0] x[16] (even) + [0][p][1] x[16] (odd), and
  // output 16 [0][p][3] x[0] (odd). The signs of the window and of the
  // history values the transform stands for are in the taps.
  alignas(16) float synthesisTaps[16][8][4][4];
  // Butterfly scales of the fast cosine transform: 1 / (2 cos((2i + 1) pi / 2n))
  // for n = 32 (i = 0..15), then n = 16, 8, 4 and 2 each after the last, each
  // value four times.
  alignas(16) float dctScales[31][4];

  // Layer II: factors[row][scale-factor index] and the grouping of 3, 5 and 9
  // level codes into three factor rows, each as its offset 64 * row from the
  // first (codes past the last valid one map to silence; the fourth is
  // padding).
  float layer2Factors[27][64];
  uint16_t layer2Group3[32][4];
  uint16_t layer2Group5[128][4];
  uint16_t layer2Group9[1024][4];

  // Layer III.
  float pow43[8207];
  // The two lines of a big-value pair without escapes by its value (x << 4
  // | y): the bits of x^(4/3) in the low half, of y^(4/3) in the high one;
  // and their sign bits, by bits 14 and 13 of its lookup entry (as bits 3
  // and 2) and the two stream bits after its code (bits 1 and 0).
  uint64_t pairLines[256];
  uint64_t pairSigns[16];
  // Long IMDCT cosines of outputs 0..8 and 18..26 by input: [k][0..8] and
  // [k][9..17]; the other outputs mirror these. Rows padded with zeros to a
  // whole number of vectors.
  alignas(32) float imdctHalves[18][24];
  // The same by input and output, each four times (a vector of four lanes).
  alignas(16) float imdctHalfQuads[18][18][4];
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
  const uint16_t* count1Lookup[2];  // 1 << kMpegCount1LookupBits entries
  // The four lines of a count-1 quadruple by the low byte of its lookup
  // entry (which values are there, their signs): 0, 1 or -1.
  alignas(16) float count1Lines[256][4];
};

// The tables, built on first use (thread-safe).
const MpegTables& mpegTables();

// Fills the Huffman entries of the tables.
void mpegBuildHuffmanTables(MpegTables& tables);

}  // namespace TUNE
