/*
 * Fills one static MpegTables with the constants the MPEG audio layers decode by: the filterbank
 * window and its taps, cosine scales, Layer II factors, and Layer III powers, transforms, windows
 * and stereo ratios. The first call of mpegTables runs buildTables, which calls one builder per
 * group and then the Huffman builder; later calls just return the same const object. Order matters
 * inside the builders, as some tables are derived from others: the taps read the finished window,
 * and the pair and count-1 lines read pow43. Trigonometry and powers are worked out in double and
 * narrowed to float when stored.
 */
#include "sound/codecs/mpeg_tables.h"

#include <bit>
#include <cmath>

namespace TUNE {

namespace {

// The synthesis window prototype of the polyphase filterbank, coefficients
// 0..256 times 65536; the window is symmetric about 256 and its sign alternates
// every 64 coefficients.
constexpr int32_t kWindowPrototype[257] = {
    0,     -1,    -1,    -1,    -1,    -1,    -1,    -2,    -2,    -2,    -2,    -3,    -3,    -4,    -4,
    -5,    -5,    -6,    -7,    -7,    -8,    -9,    -10,   -11,   -13,   -14,   -16,   -17,   -19,   -21,
    -24,   -26,   -29,   -31,   -35,   -38,   -41,   -45,   -49,   -53,   -58,   -63,   -68,   -73,   -79,
    -85,   -91,   -97,   -104,  -111,  -117,  -125,  -132,  -139,  -147,  -154,  -161,  -169,  -176,  -183,
    -190,  -196,  -202,  -208,  -213,  -218,  -222,  -225,  -227,  -228,  -228,  -227,  -224,  -221,  -215,
    -208,  -200,  -189,  -177,  -163,  -146,  -127,  -106,  -83,   -57,   -29,   2,     36,    72,    111,
    153,   197,   244,   294,   347,   401,   459,   519,   581,   645,   711,   779,   848,   919,   991,
    1064,  1137,  1210,  1283,  1356,  1428,  1498,  1567,  1634,  1698,  1759,  1817,  1870,  1919,  1962,
    2001,  2032,  2057,  2075,  2085,  2087,  2080,  2063,  2037,  2000,  1952,  1893,  1822,  1739,  1644,
    1535,  1414,  1280,  1131,  970,   794,   605,   402,   185,   -45,   -288,  -545,  -814,  -1095, -1388,
    -1692, -2006, -2330, -2663, -3004, -3351, -3705, -4063, -4425, -4788, -5153, -5517, -5879, -6237, -6589,
    -6935, -7271, -7597, -7910, -8209, -8491, -8755, -8998, -9219, -9416, -9585, -9727, -9838, -9916, -9959,
    -9966, -9935, -9863, -9750, -9592, -9389, -9139, -8840, -8492, -8092, -7640, -7134, -6574, -5959, -5288,
    -4561, -3776, -2935, -2037, -1082, -70,   998,   2122,  3300,  4533,  5818,  7154,  8540,  9975,  11455,
    12980, 14548, 16155, 17799, 19478, 21189, 22929, 24694, 26482, 28289, 30112, 31947, 33791, 35640, 37489,
    39336, 41176, 43006, 44821, 46617, 48390, 50137, 51853, 53534, 55178, 56778, 58333, 59838, 61289, 62684,
    64019, 65290, 66494, 67629, 68692, 69679, 70590, 71420, 72169, 72835, 73415, 73908, 74313, 74630, 74856,
    74992, 75038};

// Scale-factor band boundaries by sample-rate index (44.1, 48, 32, 22.05, 24,
// 16, 11.025, 12, 8 kHz).
constexpr MpegBandLayout kBands[9] = {
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
     {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192}},
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
     {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192}},
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
     {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0,   12,  24,  36,  48,  60,  72,  88,  108, 132, 160, 192,
      232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576},
     {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192}},
};

constexpr double kPi = 3.14159265358979323846;

void buildSynthesis(MpegTables& t) {
  for (int n = 0; n < 512; ++n) {
    // Only 257 coefficients are stored, so the upper half is read mirrored: n = 300 takes entry
    // 212, and n = 511 takes entry 1.
    const int32_t p = n <= 256 ? kWindowPrototype[n] : kWindowPrototype[512 - n];
    const double sign = ((n / 64) & 1) ? -1.0 : 1.0;
    t.synthesisWindow[n] = float(sign * p / 65536.0);
  }
  // The 64 history values of a slot are, from its transform x: x[16..31], 0,
  // -x[31..17], -x[16..1], -x[0..15]; output j weighs value j of the even
  // slots by D[64p + j] and value 32 + j of the odd ones by D[64p + 32 + j].
  // Times full scale: exact, a power of two.
  const float* d = t.synthesisWindow;
  for (int p = 0; p < 8; ++p) {
    for (int m = 0; m < 16; ++m) {
      // Taps 0 and 1 serve output m, taps 2 and 3 output 32 - m. For m = 3 the odd slot's value 35
      // is -x[13], hence the minus on D[64p + 35]. m = 0 is a case apart: its second output is 16,
      // whose even value is the constant 0 and whose odd value is 48, -x[0]. The general index 64p
      // + 64 would also run past the window at p = 7.
      const float taps[4] = {
          d[64 * p + m],
          -d[64 * p + 32 + m],
          m == 0 ? 0.0f : -d[64 * p + 32 - m],
          m == 0 ? -d[64 * p + 48] : -d[64 * p + 64 - m],
      };
      for (int i = 0; i < 4; ++i) {
        for (int lane = 0; lane < 4; ++lane) t.synthesisTaps[m][p][i][lane] = taps[i] * 32768.0f;
      }
    }
  }
  float(*scales)[4] = t.dctScales;
  // The step must move scales on by the old n / 2 before n is halved. The stages then start at
  // rows 0, 16, 24, 28 and 30 and fill all 31.
  for (int n = 32; n >= 2; scales += n / 2, n /= 2) {
    for (int i = 0; i < n / 2; ++i) {
      // The angle stays below a quarter turn for each i < n / 2, so the cosine is never zero.
      const float scale = float(1.0 / (2.0 * std::cos((2 * i + 1) * kPi / (2.0 * n))));
      for (int lane = 0; lane < 4; ++lane) scales[i][lane] = scale;
    }
  }
}

void buildLayer2(MpegTables& t) {
  static const double kMultipliers[27] = {
      0.0,         -2.0 / 3,    2.0 / 3,     2.0 / 7,    2.0 / 15,   2.0 / 31,   2.0 / 63,
      2.0 / 127,   2.0 / 255,   2.0 / 511,   2.0 / 1023, 2.0 / 2047, 2.0 / 4095, 2.0 / 8191,
      2.0 / 16383, 2.0 / 32767, 2.0 / 65535, -4.0 / 5,   -2.0 / 5,   2.0 / 5,    4.0 / 5,
      -8.0 / 9,    -4.0 / 9,    -2.0 / 9,    2.0 / 9,    4.0 / 9,    8.0 / 9};
  for (int row = 0; row < 27; ++row) {
    // Three scale-factor steps halve the level: index 0 gives 2, index 3 gives 1, index 6 gives
    // 0.5. Index 63 is outside this rule and is set to silence below.
    for (int i = 0; i < 63; ++i)
      t.layer2Factors[row][i] = float(kMultipliers[row] * std::pow(2.0, (3 - i) / 3.0));
    t.layer2Factors[row][63] = 0.0f;
  }
  // These map a digit of a grouped code to its factor row, from the most negative level to the
  // most positive. The nine-level list borrows rows 1 and 2 because 6/9 equals 2/3.
  static const uint8_t kRows3[3] = {1, 0, 2};
  static const uint8_t kRows5[5] = {17, 18, 0, 19, 20};
  static const uint8_t kRows9[9] = {21, 1, 22, 23, 0, 24, 25, 2, 26};
  struct Grouping {
    uint16_t (*table)[4];
    int codes;
    int levels;
    const uint8_t* rows;
  };
  const Grouping groupings[3] = {
      {t.layer2Group3, 32, 3, kRows3}, {t.layer2Group5, 128, 5, kRows5}, {t.layer2Group9, 1024, 9, kRows9}};
  for (const Grouping& g : groupings) {
    const int valid = g.levels * g.levels * g.levels;
    for (int code = 0; code < g.codes; ++code) {
      // A code packs three digits in base levels, the first sample lowest. With five levels, code
      // 38 splits into 3, 2, 1, which gives rows 19, 0, 18 and offsets 1216, 0, 1152.
      int c = code;
      for (int s = 0; s < 3; ++s) {
        // Codes past the last valid one are damaged data: silence.
        g.table[code][s] = code < valid ? uint16_t(64 * g.rows[c % g.levels]) : 0;
        c /= g.levels;
      }
    }
  }
}

void buildLayer3(MpegTables& t) {
  // Must come before the pair and count-1 tables below, which copy their values from it.
  for (int i = 0; i < 8207; ++i) t.pow43[i] = float(std::pow(double(i), 4.0 / 3.0));
  for (int value = 0; value < 256; ++value) {
    t.pairLines[value] = std::bit_cast<uint32_t>(t.pow43[value >> 4]) |
                         uint64_t(std::bit_cast<uint32_t>(t.pow43[value & 15])) << 32;
  }
  // A sign bit follows the code for each non-zero value, x's first.
  constexpr uint64_t kSignX = uint64_t(1) << 31;
  // Bits 31 and 63 are the sign bits of the two floats packed in a pairLines entry, so combining
  // the masks with it negates the lines without unpacking them.
  constexpr uint64_t kSignY = uint64_t(1) << 63;
  for (int index = 0; index < 16; ++index) {
    const bool hasX = index & 8;
    const bool hasY = index & 4;
    const bool first = index & 2;
    const bool second = index & 1;
    uint64_t signs = 0;
    if (hasX && first) signs |= kSignX;
    // With x zero, y's sign is the first bit after the code, not the second: index 6 (y only,
    // first bit set) negates y. When just one value is non-zero, the second bit belongs to
    // whatever follows and is ignored.
    if (hasY && (hasX ? second : first)) signs |= kSignY;
    t.pairSigns[index] = signs;
  }
  for (int entry = 0; entry < 256; ++entry) {
    for (int k = 0; k < 4; ++k) {
      const bool present = (entry >> (3 - k)) & 1;
      const bool negative = (entry >> (7 - k)) & 1;
      // Entry 0x4C has v and w present and w negative, giving 1, -1, 0, 0. A sign set on an absent
      // value gives -0.0, which adds as zero.
      t.count1Lines[entry][k] = std::copysign(present ? t.pow43[1] : 0.0f, negative ? -1.0f : 1.0f);
    }
  }

  for (int k = 0; k < 18; ++k) {
    for (int i = 0; i < 9; ++i) {
      // Half the outputs are enough: output 17 - i is the negative of output i, and output 35 - i
      // equals output 18 + i.
      t.imdctHalves[k][i] = float(std::cos(kPi / 72.0 * (2 * i + 1 + 18) * (2 * k + 1)));
      t.imdctHalves[k][9 + i] = float(std::cos(kPi / 72.0 * (2 * (18 + i) + 1 + 18) * (2 * k + 1)));
    }
    for (int j = 0; j < 18; ++j) {
      for (int lane = 0; lane < 4; ++lane) t.imdctHalfQuads[k][j][lane] = t.imdctHalves[k][j];
    }
  }
  for (int i = 0; i < 12; ++i) {
    // Short blocks keep all 12 outputs, with the output as first index, the reverse of the long
    // tables.
    for (int k = 0; k < 6; ++k)
      t.imdctShort[i][k] = float(std::cos(kPi / 24.0 * (2 * i + 1 + 6) * (2 * k + 1)));
  }
  for (int i = 0; i < 36; ++i) {
    const double normal = std::sin(kPi / 36.0 * (i + 0.5));
    t.windowLong[0][i] = float(normal);
    t.windowLong[2][i] = float(normal);
    // Block type 1 goes from long to short blocks: the long rise, six ones, the falling half of
    // the short window (its entries 6..11), then six zeros.
    double start;
    if (i < 18) {
      start = normal;
    } else if (i < 24) {
      start = 1.0;
    } else if (i < 30) {
      start = std::sin(kPi / 12.0 * (i - 18 + 0.5));
    } else {
      start = 0.0;
    }
    t.windowLong[1][i] = float(start);
    // Block type 3 is type 1 reversed in time, so entry i here equals entry 35 - i there.
    double stop;
    if (i < 6) {
      stop = 0.0;
    } else if (i < 12) {
      stop = std::sin(kPi / 12.0 * (i - 6 + 0.5));
    } else if (i < 18) {
      stop = 1.0;
    } else {
      stop = normal;
    }
    t.windowLong[3][i] = float(stop);
  }
  for (int i = 0; i < 12; ++i) t.windowShort[i] = float(std::sin(kPi / 12.0 * (i + 0.5)));

  static const double kAliasC[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
  for (int i = 0; i < 8; ++i) {
    // Dividing by the root makes cs * cs + ca * ca equal 1, so each alias butterfly is a rotation
    // that keeps the energy of its two lines. For -0.6 this gives about 0.857 and -0.514.
    const double root = std::sqrt(1.0 + kAliasC[i] * kAliasC[i]);
    t.aliasCs[i] = float(1.0 / root);
    t.aliasCa[i] = float(kAliasC[i] / root);
  }

  for (int i = 0; i < 7; ++i) {
    const double tangent = std::tan(i * kPi / 12.0);
    // The tangent has its pole at position 6, so the limit, all left, is written directly.
    // Elsewhere the two ratios sum to 1: position 0 is all right, position 3 gives half to each.
    if (i == 6) {
      t.intensityRatio[i][0] = 1.0f;
      t.intensityRatio[i][1] = 0.0f;
    } else {
      t.intensityRatio[i][0] = float(tangent / (1.0 + tangent));
      t.intensityRatio[i][1] = float(1.0 / (1.0 + tangent));
    }
  }
  for (int scale = 0; scale < 2; ++scale) {
    const double base = scale == 0 ? std::pow(2.0, -0.25) : std::pow(2.0, -0.5);
    for (int i = 0; i < 32; ++i) {
      double left = 1.0;
      double right = 1.0;
      // Odd positions lower the left side and even ones the right, while the other side stays at
      // 1. At scale 0, position 5 gives left 2^-0.75 (about 0.595) and position 4 gives right
      // 2^-0.5 (about 0.707); position 0 leaves both at 1.
      if (i & 1) {
        left = std::pow(base, (i + 1) / 2);
      } else {
        right = std::pow(base, i / 2);
      }
      t.intensityRatioLsf[scale][i][0] = float(left);
      t.intensityRatioLsf[scale][i][1] = float(right);
    }
  }
  for (int i = 0; i < 9; ++i) t.bands[i] = kBands[i];
}

MpegTables* buildTables() {
  // Static storage starts zeroed, which the builders rely on: the padding columns of imdctHalves
  // and the fourth entry of each Layer II group are not written by them. It also keeps the large
  // struct off the stack and the returned pointer valid.
  static MpegTables tables;
  buildSynthesis(tables);
  buildLayer2(tables);
  buildLayer3(tables);
  mpegBuildHuffmanTables(tables);
  return &tables;
}

}  // namespace

const MpegTables& mpegTables() {
  // Built by the first caller; C++ guarantees other threads wait for it.
  static const MpegTables* tables = buildTables();
  return *tables;
}

}  // namespace TUNE
