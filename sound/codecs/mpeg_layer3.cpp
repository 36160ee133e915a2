// Layer III audio data: side information, bit reservoir, scale factors,
// Huffman decoding with requantisation, middle/side and intensity stereo,
// alias reduction and the hybrid filterbank, then the polyphase synthesis.
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "sound/codecs/mpeg_decoder.h"
#include "sound/codecs/mpeg_lanes.h"
#include "sound/codecs/mpeg_tables.h"
#include "standin/vector_level.h"

namespace TUNE {

namespace {

constexpr int kLines = 576;
constexpr int kMaxBigValues = 288;
constexpr int kMaxPart23Length = 4096;

struct Granule {
  int part23Length;
  int bigValues;
  int globalGain;
  int scalefacCompress;
  int windowSwitching;
  int blockType;
  int mixed;
  int tableSelect[3];
  int subblockGain[3];
  int region1Start;  // lines
  int region2Start;  // lines
  int preflag;
  int scalefacScale;
  int count1Table;
};

struct SideInfo {
  int mainDataBegin;
  int scfsi[2][4];
  Granule granules[2][2];  // [granule][channel]
};

struct ScaleFactors {
  uint8_t longBands[22];
  uint8_t shortBands[13][3];
  // Intensity position that marks a band as not intensity-coded (lower
  // sampling frequencies: the largest value its length can hold).
  uint8_t longIllegal[22];
  uint8_t shortIllegal[13][3];
};

constexpr uint8_t kPretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};
constexpr uint8_t kSlen1[16] = {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
constexpr uint8_t kSlen2[16] = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3};
// Scale factors per group for the lower sampling frequencies, by length
// table row and block kind (long, short, mixed).
constexpr uint8_t kLsfBandCounts[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},       {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}, {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},     {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

bool isShort(const Granule& g) {
  return g.windowSwitching && g.blockType == 2;
}

// Long bands that the long part of a mixed block covers (lines 0..35).
int mixedLongBands(const MpegBandLayout& bands) {
  int count = 0;
  while (count < 22 && bands.longBounds[count + 1] <= 36) ++count;
  return count;
}

// First short band of the short part of a mixed block.
int mixedFirstShortBand(const MpegBandLayout& bands) {
  int band = 0;
  while (band < 13 && bands.shortBounds[band] * 3 < 36) ++band;
  return band;
}

bool readGranule(MpegBitReader& bits, const MpegFrameHeader& header, const MpegBandLayout& bands,
                 Granule& g) {
  g.part23Length = int(bits.getBits(12));
  g.bigValues = int(bits.getBits(9));
  g.globalGain = int(bits.getBits(8));
  g.scalefacCompress = int(bits.getBits(header.lsf ? 9 : 4));
  g.windowSwitching = int(bits.getBit());
  if (g.bigValues > kMaxBigValues) return false;
  if (!header.lsf && g.part23Length > kMaxPart23Length) return false;
  if (g.windowSwitching) {
    g.blockType = int(bits.getBits(2));
    g.mixed = int(bits.getBit());
    g.tableSelect[0] = int(bits.getBits(5));
    g.tableSelect[1] = int(bits.getBits(5));
    g.tableSelect[2] = 0;
    for (int& gain : g.subblockGain) gain = int(bits.getBits(3));
    if (g.blockType == 0) return false;
    // Region 0 covers the first three short bands or the first eight long
    // ones (36 lines at every MPEG-1 rate, more at the lower rates).
    g.region1Start = g.blockType == 2 ? 3 * bands.shortBounds[3] : bands.longBounds[8];
    g.region2Start = kLines;
  } else {
    g.blockType = 0;
    g.mixed = 0;
    for (int& table : g.tableSelect) table = int(bits.getBits(5));
    const int region0Count = int(bits.getBits(4));
    const int region1Count = int(bits.getBits(3));
    int second = region0Count + region1Count + 2;
    if (second > 22) second = 22;
    g.region1Start = bands.longBounds[region0Count + 1];
    g.region2Start = bands.longBounds[second];
  }
  g.preflag = header.lsf ? 0 : int(bits.getBit());
  g.scalefacScale = int(bits.getBit());
  g.count1Table = int(bits.getBit());
  return true;
}

bool readSideInfo(MpegBitReader& bits, const MpegFrameHeader& header, const MpegBandLayout& bands,
                  SideInfo& si) {
  const int channels = header.channels;
  if (header.lsf) {
    si.mainDataBegin = int(bits.getBits(8));
    bits.getBits(channels == 1 ? 1 : 2);
    for (int c = 0; c < channels; ++c) {
      if (!readGranule(bits, header, bands, si.granules[0][c])) return false;
    }
  } else {
    si.mainDataBegin = int(bits.getBits(9));
    bits.getBits(channels == 1 ? 5 : 3);
    for (int c = 0; c < channels; ++c) {
      for (int& group : si.scfsi[c]) group = int(bits.getBit());
    }
    for (int gr = 0; gr < 2; ++gr) {
      for (int c = 0; c < channels; ++c) {
        if (!readGranule(bits, header, bands, si.granules[gr][c])) return false;
      }
    }
  }
  return !bits.overrun();
}

void readScaleFactorsMpeg1(MpegBitReader& bits, const Granule& g, const int* scfsi, int granule,
                           const MpegBandLayout& bands, ScaleFactors& sf) {
  const int slen1 = kSlen1[g.scalefacCompress];
  const int slen2 = kSlen2[g.scalefacCompress];
  if (isShort(g)) {
    int band = 0;
    if (g.mixed) {
      const int longBands = mixedLongBands(bands);
      for (int b = 0; b < longBands; ++b) sf.longBands[b] = uint8_t(bits.getBits(slen1));
      band = 3;
    }
    for (; band < 12; ++band) {
      for (int w = 0; w < 3; ++w) sf.shortBands[band][w] = uint8_t(bits.getBits(band < 6 ? slen1 : slen2));
    }
    for (int w = 0; w < 3; ++w) sf.shortBands[12][w] = 0;
    return;
  }
  static const int kGroupStart[5] = {0, 6, 11, 16, 21};
  for (int group = 0; group < 4; ++group) {
    if (granule == 1 && scfsi[group]) continue;
    for (int b = kGroupStart[group]; b < kGroupStart[group + 1]; ++b) {
      sf.longBands[b] = uint8_t(bits.getBits(group < 2 ? slen1 : slen2));
    }
  }
  sf.longBands[21] = 0;
}

void readScaleFactorsLsf(MpegBitReader& bits, Granule& g, bool intensityRight, const MpegBandLayout& bands,
                         ScaleFactors& sf) {
  int slen[4] = {0, 0, 0, 0};
  int row;
  int sfc = g.scalefacCompress;
  g.preflag = 0;
  if (intensityRight) {
    sfc >>= 1;
    if (sfc < 180) {
      slen[0] = sfc / 36;
      slen[1] = (sfc % 36) / 6;
      slen[2] = (sfc % 36) % 6;
      row = 3;
    } else if (sfc < 244) {
      sfc -= 180;
      slen[0] = (sfc % 64) >> 4;
      slen[1] = (sfc % 16) >> 2;
      slen[2] = sfc % 4;
      row = 4;
    } else {
      sfc -= 244;
      slen[0] = sfc / 3;
      slen[1] = sfc % 3;
      row = 5;
    }
  } else if (sfc < 400) {
    slen[0] = (sfc >> 4) / 5;
    slen[1] = (sfc >> 4) % 5;
    slen[2] = (sfc % 16) >> 2;
    slen[3] = sfc % 4;
    row = 0;
  } else if (sfc < 500) {
    sfc -= 400;
    slen[0] = (sfc >> 2) / 5;
    slen[1] = (sfc >> 2) % 5;
    slen[2] = sfc % 4;
    row = 1;
  } else {
    sfc -= 500;
    slen[0] = sfc / 3;
    slen[1] = sfc % 3;
    row = 2;
    g.preflag = 1;
  }
  const int kind = isShort(g) ? (g.mixed ? 2 : 1) : 0;
  std::memset(&sf, 0, sizeof(sf));
  const int longBands = kind == 2 ? mixedLongBands(bands) : 0;
  int position = 0;
  for (int group = 0; group < 4; ++group) {
    const int count = kLsfBandCounts[row][kind][group];
    const int length = slen[group];
    for (int k = 0; k < count; ++k, ++position) {
      const uint8_t value = uint8_t(bits.getBits(length));
      const uint8_t illegal = uint8_t((1 << length) - 1);
      if (kind == 0) {
        if (position < 22) {
          sf.longBands[position] = value;
          sf.longIllegal[position] = illegal;
        }
      } else if (kind == 2 && position < longBands) {
        sf.longBands[position] = value;
        sf.longIllegal[position] = illegal;
      } else {
        const int n = kind == 2 ? position - longBands : position;
        const int band = (kind == 2 ? 3 : 0) + n / 3;
        if (band < 13) {
          sf.shortBands[band][n % 3] = value;
          sf.shortIllegal[band][n % 3] = illegal;
        }
      }
    }
  }
}

// The line of a magnitude: magnitude^(4/3), negative when the magnitude is
// not zero and the next bit says so. Branch-free: signs are as good as random.
inline float takeLine(const float* pow43, uint64_t window, int& used, int magnitude) {
  const uint32_t present = magnitude != 0;
  const uint32_t negative = uint32_t((window << used) >> 63) & present;
  used += int(present);
  return std::bit_cast<float>(std::bit_cast<uint32_t>(pow43[magnitude]) | (negative << 31));
}

// The stream bits from a position on, kept in one word that is read again
// only when fewer bits are left in it than the next code may take: the
// decoding of one code then waits on a shift and one table lookup.
struct BitWindow {
  const MpegBitReader& bits;
  size_t position;
  uint64_t word;
  int left;  // bits of word that are the stream's (or zeros past its end)

  explicit BitWindow(const MpegBitReader& reader) : bits(reader), position(reader.position()) { load(); }
  void load() {
    word = bits.peekWordAt(position);
    left = 64 - int(position & 7);
  }
  void ensure(int count) {
    if (left < count) load();
  }
  void consume(int count) {
    word <<= count;
    left -= count;
    position += size_t(count);
  }
  void skip(size_t count) {
    position += count;
    load();
  }
};

// A pair with both escapes and signs takes at most 47 bits; one without
// escapes at most a code of 19 bits and two signs.
constexpr int kMostPlainPairBits = 21;

// Decodes the Huffman-coded values of one granule and channel, up to bit
// position partEnd, into lines of magnitude^(4/3) with their signs (the gains
// are applied per band afterwards). Every line is written, the ones past the
// values zero. Returns false on a code the tables lack or when the big values
// run past the part (the lines then partly written); count-1 quadruples that
// cross the end are dropped.
bool decodeValues(MpegBitReader& bits, const Granule& g, size_t partEnd, float* lines, int* nonzeroEnd) {
  const MpegTables& tables = mpegTables();
  const float* pow43 = tables.pow43;
  const int bigEnd = 2 * g.bigValues;
  if (g.region1Start > g.region2Start) return false;
  BitWindow window(bits);
  int i = 0;
  for (int region = 0; region < 3 && i < bigEnd; ++region) {
    int end = region == 0 ? g.region1Start : region == 1 ? g.region2Start : bigEnd;
    if (end > bigEnd) end = bigEnd;
    const MpegHuffmanTable& table = tables.huffman[g.tableSelect[region]];
    if (!table.tree) {
      for (; i < end; ++i) lines[i] = 0.0f;
      continue;
    }
    const uint32_t* lookup = table.lookup;
    const int rootShift = 64 - table.rootBits;
    const int rootBits = table.rootBits;
    const int linbits = table.linbits;
    for (; i < end; i += 2) {
      window.ensure(kMostPlainPairBits);
      uint32_t entry = lookup[window.word >> rootShift];
      if (entry & kMpegHuffmanSub) {
        entry = lookup[((entry & ~kMpegHuffmanSub) >> 8) + ((window.word << rootBits) >> (64 - (entry & 31)))];
      }
      const int total = int(entry >> 16) & 31;
      if (total == 0) return false;
      const int length = int(entry >> 8) & 31;
      if (entry & kMpegHuffmanEscape) {
        // Linbits lie between a value and its sign: up to 47 bits from the
        // code on, read afresh.
        int x = int(entry >> 4) & 15;
        int y = int(entry) & 15;
        const uint64_t word = bits.peekWordAt(window.position);
        int used = length;
        if (x == 15) x += int(MpegBitReader::takeBits(word, used, linbits));
        lines[i] = takeLine(pow43, word, used, x);
        if (y == 15) y += int(MpegBitReader::takeBits(word, used, linbits));
        lines[i + 1] = takeLine(pow43, word, used, y);
        window.skip(size_t(used));
        continue;
      }
      // Both lines at once: their magnitudes by the value, their signs by
      // which are not zero and the two bits after the code.
      const uint64_t signBits = (window.word << length) >> 62;
      const uint64_t pair = tables.pairLines[entry & 0xFF] | tables.pairSigns[((entry >> 11) & 12) | signBits];
      std::memcpy(lines + i, &pair, sizeof pair);
      window.consume(total);
    }
    if (window.position > partEnd) return false;
  }
  if (window.position > partEnd) return false;
  i = bigEnd;
  const uint16_t* quadLookup = tables.count1Lookup[g.count1Table];
  while (i + 4 <= kLines && window.position < partEnd) {
    window.ensure(kMpegCount1LookupBits);
    const uint32_t entry = quadLookup[window.word >> (64 - kMpegCount1LookupBits)];
    const int total = int(entry >> 8);
    if (total == 0 || window.position + size_t(total) > partEnd) break;
    window.consume(total);
    std::memcpy(lines + i, tables.count1Lines[entry & 0xFF], sizeof(tables.count1Lines[0]));
    i += 4;
  }
  bits.setPosition(window.position);
  std::memset(lines + i, 0, sizeof(float) * size_t(kLines - i));
  int last = i;
  while (last > 0 && lines[last - 1] == 0.0f) --last;
  *nonzeroEnd = last;
  return true;
}

float gainFactorOf(int quarterSteps) {
  static const float kQuarters[4] = {1.0f, 1.18920712f, 1.41421356f, 1.68179283f};
  return std::ldexp(kQuarters[quarterSteps & 3], quarterSteps >> 2);
}

// 2^(steps / 4) for every step count a granule's gains and scale factors can
// give (global gain - 210, less at most 8 * 7 sub-block and 4 * 18 scale
// factor steps), looked up rather than computed per band.
constexpr int kLowestGainStep = -210 - 8 * 7 - 4 * 18;
constexpr int kHighestGainStep = 255 - 210;

struct GainTable {
  float value[kHighestGainStep - kLowestGainStep + 1];
  GainTable() {
    for (int step = kLowestGainStep; step <= kHighestGainStep; ++step)
      value[step - kLowestGainStep] = gainFactorOf(step);
  }
};

float gainFactor(int quarterSteps) {
  static const GainTable table;
  if (quarterSteps < kLowestGainStep || quarterSteps > kHighestGainStep) return gainFactorOf(quarterSteps);
  return table.value[quarterSteps - kLowestGainStep];
}

// Line index of short band b, window w, offset j in bit-stream order.
inline int shortLine(const MpegBandLayout& bands, int b, int w, int j) {
  const int start = bands.shortBounds[b];
  const int width = bands.shortBounds[b + 1] - start;
  return 3 * start + w * width + j;
}

// Applies the gains of each band to the decoded lines.
void requantiseGranule(const Granule& g, const ScaleFactors& sf, const MpegBandLayout& bands, int nonzeroEnd,
                       float* xr) {
  const int shift = 2 * (g.scalefacScale + 1);
  const int base = g.globalGain - 210;
  int firstShort = 0;
  int longEnd = kLines;
  if (isShort(g)) {
    if (g.mixed) {
      longEnd = 36;
      firstShort = mixedFirstShortBand(bands);
    } else {
      longEnd = 0;
    }
  }
  for (int b = 0; b < 22 && bands.longBounds[b] < longEnd && bands.longBounds[b] < nonzeroEnd; ++b) {
    const int pre = g.preflag ? kPretab[b] : 0;
    const float gain = gainFactor(base - shift * (sf.longBands[b] + pre));
    int end = bands.longBounds[b + 1] < longEnd ? bands.longBounds[b + 1] : longEnd;
    end = end < nonzeroEnd ? end : nonzeroEnd;
    for (int i = bands.longBounds[b]; i < end; ++i) xr[i] *= gain;
  }
  if (longEnd == kLines) return;
  // Lines between a mixed block's long part and its first short band (at
  // 8 kHz) belong to neither: silent.
  for (int i = longEnd; i < 3 * bands.shortBounds[firstShort]; ++i) xr[i] = 0.0f;
  for (int b = firstShort; b < 13; ++b) {
    const int width = bands.shortBounds[b + 1] - bands.shortBounds[b];
    if (3 * bands.shortBounds[b] >= nonzeroEnd) break;
    for (int w = 0; w < 3; ++w) {
      const float gain = gainFactor(base - 8 * g.subblockGain[w] - shift * sf.shortBands[b][w]);
      float* lines = xr + shortLine(bands, b, w, 0);
      for (int j = 0; j < width; ++j) lines[j] *= gain;
    }
  }
}

struct StereoContext {
  const MpegFrameHeader* header;
  const MpegBandLayout* bands;
  const Granule* right;
  const ScaleFactors* rightScale;
  bool middleSide;
};

// Applies intensity stereo to the lines [first, end) with the right channel's
// position; returns false (leaving them for middle/side) when the position
// says the band is not intensity-coded.
bool applyIntensity(const StereoContext& s, int position, int illegal, float* left, float* right, int first,
                    int end) {
  const MpegTables& tables = mpegTables();
  float kl;
  float kr;
  if (s.header->lsf) {
    if (position == illegal || position < 0 || position > 31) return false;
    const int scale = s.right->scalefacCompress & 1;
    kl = tables.intensityRatioLsf[scale][position][0];
    kr = tables.intensityRatioLsf[scale][position][1];
  } else {
    if (position >= 7) return false;
    kl = tables.intensityRatio[position][0];
    kr = tables.intensityRatio[position][1];
  }
  for (int i = first; i < end; ++i) {
    const float value = left[i];
    left[i] = value * kl;
    right[i] = value * kr;
  }
  return true;
}

// The highest short band of window w with a non-zero right-channel line;
// firstShort - 1 when there is none.
int lastNonzeroShortBand(const MpegBandLayout& bands, const float* right, int w, int firstShort) {
  for (int b = 12; b >= firstShort; --b) {
    const int width = bands.shortBounds[b + 1] - bands.shortBounds[b];
    for (int j = 0; j < width; ++j) {
      if (right[shortLine(bands, b, w, j)] != 0.0f) return b;
    }
  }
  return firstShort - 1;
}

struct TopBand {
  int position;
  int illegal;
};

// The top band (long band 21, short band 12) carries no scale factor: it
// takes the intensity position of the band below. At the lower sampling
// frequencies, when the band below is not intensity-coded itself, the top
// band is coded with position 0 (equal levels), as the reference decoder of
// the standard does.
TopBand topBandPosition(const StereoContext& s, bool isTop, bool belowNotCoded, int position, int illegal) {
  if (isTop && belowNotCoded && s.header->lsf) return {0, -1};
  return {position, illegal};
}

// nonzeroEnd: the end of the lines either channel has non-zero (the lines
// past it stay zero).
void applyStereo(const StereoContext& s, bool intensity, int nonzeroEnd, float* left, float* right) {
  bool coded[kLines] = {};
  const MpegBandLayout& bands = *s.bands;
  const ScaleFactors& sf = *s.rightScale;
  if (intensity) {
    if (isShort(*s.right)) {
      const int firstShort = s.right->mixed ? mixedFirstShortBand(bands) : 0;
      for (int w = 0; w < 3; ++w) {
        const int lastBand = lastNonzeroShortBand(bands, right, w, firstShort);
        for (int b = lastBand + 1; b < 13; ++b) {
          const int from = b == 12 ? 11 : b;
          const int first = shortLine(bands, b, w, 0);
          const int end = first + bands.shortBounds[b + 1] - bands.shortBounds[b];
          const TopBand top =
              topBandPosition(s, b == 12, lastBand == 11, sf.shortBands[from][w], sf.shortIllegal[from][w]);
          if (applyIntensity(s, top.position, top.illegal, left, right, first, end)) {
            for (int i = first; i < end; ++i) coded[i] = true;
          }
        }
      }
    } else {
      int last = nonzeroEnd;
      while (last > 0 && right[last - 1] == 0.0f) --last;
      // Intensity coding starts with the band above the right channel's last
      // non-zero line.
      int startBand = 0;
      if (last > 0) {
        int band = 0;
        while (band < 21 && bands.longBounds[band + 1] <= last - 1) ++band;
        startBand = band + 1;
      }
      for (int b = startBand; b < 22; ++b) {
        const int from = b == 21 ? 20 : b;
        const int first = bands.longBounds[b];
        const int end = bands.longBounds[b + 1];
        const TopBand top =
            topBandPosition(s, b == 21, startBand == 21, sf.longBands[from], sf.longIllegal[from]);
        if (applyIntensity(s, top.position, top.illegal, left, right, first, end)) {
          for (int i = first; i < end; ++i) coded[i] = true;
        }
      }
    }
  }
  if (!s.middleSide) return;
  const auto middleSide = [left, right](int i) {
    const float scale = 0.70710678f;
    const float middle = left[i];
    const float side = right[i];
    left[i] = (middle + side) * scale;
    right[i] = (middle - side) * scale;
  };
  // Without intensity coding no line is skipped: one straight vector pass.
  if (!intensity) {
    for (int i = 0; i < nonzeroEnd; ++i) middleSide(i);
    return;
  }
  for (int i = 0; i < nonzeroEnd; ++i) {
    if (!coded[i]) middleSide(i);
  }
}

// Puts short-block lines into sub-band order: sub-band sb, window w and
// frequency k at sb * 18 + w * 6 + k. Long lines stay where they are.
void reorderShort(const Granule& g, const MpegBandLayout& bands, float* xr) {
  float ordered[kLines];
  std::memcpy(ordered, xr, sizeof(ordered));
  const int firstShort = g.mixed ? mixedFirstShortBand(bands) : 0;
  for (int b = firstShort; b < 13; ++b) {
    const int start = bands.shortBounds[b];
    const int width = bands.shortBounds[b + 1] - start;
    for (int w = 0; w < 3; ++w) {
      for (int j = 0; j < width; ++j) {
        const int f = start + j;
        ordered[(f / 6) * 18 + w * 6 + f % 6] = xr[shortLine(bands, b, w, j)];
      }
    }
  }
  std::memcpy(xr, ordered, sizeof(ordered));
}

// Reduces the aliasing across the sub-band boundaries that have a non-zero
// line within eight of them (a boundary between silent lines changes
// nothing), the eight butterflies of a boundary as two vectors of four: the
// lines below it come reversed. Returns the new end of the non-zero lines.
int reduceAliasing(const Granule& g, float* xr, int nonzeroEnd) {
  const MpegTables& tables = mpegTables();
  int boundaries = 31;
  if (isShort(g)) boundaries = g.mixed ? 1 : 0;
  MpegQuad cs[2];
  MpegQuad ca[2];
  std::memcpy(cs, tables.aliasCs, sizeof cs);
  std::memcpy(ca, tables.aliasCa, sizeof ca);
  int sb = 1;
  for (; sb <= boundaries && 18 * sb - 8 < nonzeroEnd; ++sb) {
    float* edge = xr + 18 * sb;
    for (int h = 0; h < 2; ++h) {
      MpegQuad below;
      MpegQuad above;
      std::memcpy(&below, edge - 4 - 4 * h, sizeof below);
      std::memcpy(&above, edge + 4 * h, sizeof above);
      below = __builtin_shufflevector(below, below, 3, 2, 1, 0);
      MpegQuad reduced = below * cs[h] - above * ca[h];
      above = above * cs[h] + below * ca[h];
      reduced = __builtin_shufflevector(reduced, reduced, 3, 2, 1, 0);
      std::memcpy(edge - 4 - 4 * h, &reduced, sizeof reduced);
      std::memcpy(edge + 4 * h, &above, sizeof above);
    }
  }
  const int reached = 18 * (sb - 1) + 8;
  return sb > 1 && reached > nonzeroEnd ? reached : nonzeroEnd;
}

// IMDCT, windowing and overlap-add of 32 sub-bands into 18 time slots of
// the hybrid output (slot i of sub-band sb at out[i * kHybridSlotStride + sb]).
// Eight (or four) sub-bands run side by side, one per lane: the transform's
// mirrored outputs are then other vectors rather than shuffles, and each
// slot's outputs one store. The overlap is kept slot-major too:
// [slot][sub-band].
constexpr int kHybridSlotStride = 2 * 32;

// z[0..35] of W sub-bands, all with the long window of block type `type`.
template <typename V>
[[gnu::always_inline]] inline void imdctLong(const MpegTables& tables, const V* x, int type, V* z) {
  // half[0..8] gives outputs 0..8 (and, negated, 17..9); half[9..17]
  // outputs 18..26 (and 35..27). Even and odd inputs in separate sums, to
  // halve the chains of dependent additions.
  V half[18];
  for (int j = 0; j < 18; ++j) {
    V even = {};
    V odd = {};
    for (int k = 0; k < 18; k += 2) {
      if constexpr (kMpegLaneCount<V> == 4) {
        // Four lanes have no broadcast from memory: the cosines come as whole vectors.
        V evenCosine, oddCosine;
        std::memcpy(&evenCosine, tables.imdctHalfQuads[k][j], sizeof evenCosine);
        std::memcpy(&oddCosine, tables.imdctHalfQuads[k + 1][j], sizeof oddCosine);
        even += x[k] * evenCosine;
        odd += x[k + 1] * oddCosine;
      } else {
        even += x[k] * tables.imdctHalves[k][j];
        odd += x[k + 1] * tables.imdctHalves[k + 1][j];
      }
    }
    half[j] = even + odd;
  }
  const float* window = tables.windowLong[type];
  for (int i = 0; i < 9; ++i) {
    z[i] = half[i] * window[i];
    z[17 - i] = -half[i] * window[17 - i];
    z[18 + i] = half[9 + i] * window[18 + i];
    z[35 - i] = half[9 + i] * window[35 - i];
  }
}

// z[0..35] of W sub-bands of short blocks: three overlapping windows.
template <typename V>
[[gnu::always_inline]] inline void imdctShort(const MpegTables& tables, const V* x, V* z) {
  for (int i = 0; i < 36; ++i) z[i] = V{};
  for (int w = 0; w < 3; ++w) {
    const V* in = x + w * 6;
    for (int i = 0; i < 12; ++i) {
      V sum = {};
      for (int k = 0; k < 6; ++k) sum += in[k] * tables.imdctShort[i][k];
      z[6 + 6 * w + i] += sum * tables.windowShort[i];
    }
  }
}

// Lanes 0 and 1 of firstTwo, the others of rest.
[[gnu::always_inline]] inline void keepFirstTwo(const MpegLanes& firstTwo, const MpegLanes& rest, MpegLanes* out) {
  *out = __builtin_shufflevector(firstTwo, rest, 0, 1, 10, 11, 12, 13, 14, 15);
}
[[gnu::always_inline]] inline void keepFirstTwo(const MpegQuad& firstTwo, const MpegQuad& rest, MpegQuad* out) {
  *out = __builtin_shufflevector(firstTwo, rest, 0, 1, 6, 7);
}

// Adds the first half of the transforms z of W sub-bands to the overlap
// and puts the result out (odd lanes of odd slots flipped); the second half
// becomes the overlap.
template <typename V, typename LaneBits>
[[gnu::always_inline]] inline void overlapAdd(const V* z, float* overlap, float* out, const LaneBits& oddLanes) {
  for (int i = 0; i < 18; ++i) {
    V saved;
    std::memcpy(&saved, overlap + i * 32, sizeof(saved));
    V value = z[i] + saved;
    std::memcpy(overlap + i * 32, &z[18 + i], sizeof(V));
    if (i & 1) {
      LaneBits bits;
      std::memcpy(&bits, &value, sizeof(bits));
      bits ^= oddLanes;
      std::memcpy(&value, &bits, sizeof(bits));
    }
    std::memcpy(out + i * kHybridSlotStride, &value, sizeof(value));
  }
}

template <typename V, int W = kMpegLaneCount<V>>
[[gnu::always_inline]] inline void hybridFilterLanes(const Granule& g, const float* xr, int nonzeroEnd,
                                                     float* overlap, float* out) {
  using LaneBits = std::conditional_t<W == 8, MpegLaneBits, MpegQuadBits>;
  const MpegTables& tables = mpegTables();
  const bool mixed = g.windowSwitching && g.mixed;
  // Odd sub-bands carry their spectrum inverted: odd lanes of odd slots flip.
  LaneBits oddLanes = {};
  for (int j = 1; j < W; j += 2) oddLanes[j] = 0x80000000u;
  // The transform of silent sub-bands: their output is the overlap alone.
  static constexpr V kSilence[36] = {};
  for (int first = 0; first < 32; first += W) {
    // The group's 18 W lines lie side by side: every one zero (of either
    // sign) gives the overlap alone.
    bool silent = 18 * first >= nonzeroEnd;
    if (!silent) {
      LaneBits any = {};
      for (int k = 0; k < 18; ++k) {
        LaneBits bits;
        std::memcpy(&bits, xr + first * 18 + k * W, sizeof(bits));
        any |= bits;
      }
      silent = true;
      for (int j = 0; j < W; ++j) silent = silent && (any[j] & 0x7FFFFFFFu) == 0;
    }
    if (silent) {
      overlapAdd<V>(kSilence, overlap + first, out + first, oddLanes);
      continue;
    }
    // x[k] holds input k of the W sub-bands: transposes of W rows (inputs
    // 0.., W.., and last 18 - W..17, of which only 16 and 17 are kept). Each
    // copy has a fixed size: a copy of a varying count of vectors became a
    // string move, slow to start.
    V x[18];
    for (int from = 0; from < 16; from += W) {
      for (int j = 0; j < W; ++j) std::memcpy(&x[from + j], xr + (first + j) * 18 + from, sizeof(V));
      mpegTranspose(x + from);
    }
    V rows[W];
    for (int j = 0; j < W; ++j) std::memcpy(&rows[j], xr + (first + j) * 18 + 18 - W, sizeof(V));
    mpegTranspose(rows);
    x[16] = rows[W - 2];
    x[17] = rows[W - 1];
    V computed[36];
    if (g.blockType == 2) {
      imdctShort(tables, x, computed);
    } else {
      imdctLong(tables, x, g.blockType, computed);
    }
    // The long part of a mixed block: its first two sub-bands take the normal
    // long window.
    if (mixed && first == 0) {
      V longZ[36];
      imdctLong(tables, x, 0, longZ);
      for (int i = 0; i < 36; ++i) keepFirstTwo(longZ[i], computed[i], &computed[i]);
    }
    overlapAdd<V>(computed, overlap + first, out + first, oddLanes);
  }
}

template <standin::VectorLevel kLevel>
[[gnu::always_inline]] inline void hybridFilterAt(const Granule& g, const float* xr, int nonzeroEnd,
                                                  float* overlap, float* out) {
  hybridFilterLanes<MpegLanesAt<kLevel>>(g, xr, nonzeroEnd, overlap, out);
}

VECTOR_LEVEL_BUILDS(hybridFilter, (const Granule& g, const float* xr, int nonzeroEnd, float* overlap, float* out),
                    hybridFilterAt, (g, xr, nonzeroEnd, overlap, out))

}  // namespace

TUNE_RESULT mpegDecodeLayer3(MpegDecoder& decoder, int16_t* out, uint32_t* bytesOut) {
  const MpegTables& tables = mpegTables();
  const MpegFrameHeader& header = decoder.header;
  const MpegBandLayout& bands = tables.bands[header.sampleRateIndex];
  const int channels = header.channels;
  const int granules = header.lsf ? 1 : 2;
  MpegBitReader& frameBits = decoder.bits;

  const int sideInfoBytes = header.lsf ? (channels == 1 ? 9 : 17) : (channels == 1 ? 17 : 32);
  const int crcBytes = header.errorProtection ? 2 : 0;
  if (header.frameSize < crcBytes + sideInfoBytes) return TUNE_ERR_FILE_BAD;
  SideInfo si{};
  const bool sideInfoGood = readSideInfo(frameBits, header, bands, si);

  // Append this frame's main data behind the reservoir.
  const int mainBytes = header.frameSize - crcBytes - sideInfoBytes;
  const int reservoir = decoder.reservoirBytes;
  std::memcpy(decoder.mainData + reservoir, decoder.frameData + crcBytes + sideInfoBytes, size_t(mainBytes));
  const int total = reservoir + mainBytes;
  std::memset(decoder.mainData + total, 0, 8);
  const int keep = total < kMpegReservoirBytes ? total : kMpegReservoirBytes;
  struct ReservoirUpdate {
    MpegDecoder& d;
    int total;
    int keep;
    ~ReservoirUpdate() {
      std::memmove(d.mainData, d.mainData + total - keep, size_t(keep));
      d.reservoirBytes = keep;
    }
  } update{decoder, total, keep};

  if (!sideInfoGood) return TUNE_ERR_FILE_BAD;

  // Main data reaching back before what the reservoir holds (the first frame
  // after a reset or a seek) cannot be decoded: the frame plays as silence.
  const bool missingData = si.mainDataBegin > reservoir;
  MpegBitReader bits;
  bits.reset(decoder.mainData, size_t(total));
  if (!missingData) bits.setPosition(size_t(reservoir - si.mainDataBegin) * 8);

  const bool middleSide = header.mode == kMpegModeJointStereo && (header.modeExtension & 2);
  const bool intensity = header.mode == kMpegModeJointStereo && (header.modeExtension & 1);
  const int stride = mpegOutputStride(decoder);

  alignas(16) float xr[2][kLines];
  // Time slot major, then channel: each slot is the synthesis input as is.
  alignas(16) float hybrid[18][2][32];
  ScaleFactors scale[2] = {};
  int16_t* pcm = out;
  for (int gr = 0; gr < granules; ++gr) {
    // Each channel's lines are written whole by the decoding below (or
    // cleared when it fails); only a frame without its main data needs them
    // cleared here. The lines from nonzeroEnd on are zero.
    int nonzeroEnd[2] = {0, 0};
    if (missingData) std::memset(xr, 0, sizeof(xr));
    for (int c = 0; c < channels && !missingData; ++c) {
      Granule& g = si.granules[gr][c];
      const size_t partStart = bits.position();
      const size_t partEnd = partStart + size_t(g.part23Length);
      bool good = partEnd <= bits.limit();
      if (good) {
        if (header.lsf) {
          readScaleFactorsLsf(bits, g, intensity && c == 1, bands, scale[c]);
        } else {
          readScaleFactorsMpeg1(bits, g, si.scfsi[c], gr, bands, scale[c]);
        }
        good = bits.position() <= partEnd && decodeValues(bits, g, partEnd, xr[c], &nonzeroEnd[c]);
        if (good) requantiseGranule(g, scale[c], bands, nonzeroEnd[c], xr[c]);
      }
      if (!good) {
        if (c == 0) return TUNE_ERR_FILE_BAD;
        std::memset(xr[c], 0, sizeof(xr[c]));
        nonzeroEnd[c] = 0;
      }
      bits.setPosition(partEnd);
    }
    if (channels == 2 && (middleSide || intensity)) {
      const StereoContext context{&header, &bands, &si.granules[gr][1], &scale[1], middleSide};
      const int end = nonzeroEnd[0] > nonzeroEnd[1] ? nonzeroEnd[0] : nonzeroEnd[1];
      applyStereo(context, intensity, end, xr[0], xr[1]);
      nonzeroEnd[0] = nonzeroEnd[1] = end;
    }
    for (int c = 0; c < channels; ++c) {
      const Granule& g = si.granules[gr][c];
      int end = nonzeroEnd[c];
      if (isShort(g)) {
        reorderShort(g, bands, xr[c]);
        end = kLines;
      }
      end = reduceAliasing(g, xr[c], end);
      hybridFilter(g, xr[c], end, decoder.overlap[c], &hybrid[0][c][0]);
    }
    mpegSynthesise(decoder, &hybrid[0][0][0], 18, channels, pcm);
    pcm += stride * 32 * 18;
  }
  *bytesOut = uint32_t(granules * channels * 1152);
  return TUNE_OK;
}

}  // namespace TUNE
