// Layer II audio data: bit allocation, scale factors and dequantisation of
// 12 granules of 3 samples per sub-band, each run through the synthesis.
#include <bit>
#include <cstring>

#include "sound/codecs/mpeg_decoder.h"
#include "sound/codecs/mpeg_tables.h"
#include "standin/vector_level.h"

namespace TUNE {

namespace {

// Quantisation classes of the allocation tables, by their number of levels.
struct AllocationRow {
  int allocationBits;
  uint16_t levels[16];  // 0 means nothing transmitted
};

constexpr AllocationRow kRowA = {
    4, {0, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535}};
constexpr AllocationRow kRowB = {4,
                                 {0, 3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 65535}};
constexpr AllocationRow kRowC = {3, {0, 3, 5, 7, 9, 15, 31, 65535}};
constexpr AllocationRow kRowD = {2, {0, 3, 5, 65535}};
constexpr AllocationRow kRowE = {
    4, {0, 3, 5, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767}};
constexpr AllocationRow kRowF = {3, {0, 3, 5, 9, 15, 31, 63, 127}};
constexpr AllocationRow kRowG = {2, {0, 3, 5, 9}};
constexpr AllocationRow kRowH = {4,
                                 {0, 3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383}};

// The row of each sub-band in allocation tables 0..4 (MPEG-1 tables a to d,
// then the table of the lower sampling frequencies).
const AllocationRow* allocationRow(int table, int subband) {
  switch (table) {
    case 0:
    case 1:
      if (subband < 3) return &kRowA;
      if (subband < 11) return &kRowB;
      if (subband < 23) return &kRowC;
      return &kRowD;
    case 2:
    case 3:
      return subband < 2 ? &kRowE : &kRowF;
    default:
      if (subband < 4) return &kRowH;
      if (subband < 11) return &kRowF;
      return &kRowG;
  }
}

// The side fields (2 to 6 bits each) from a window of the stream, moved
// on only when it runs short: as the reader's getBits, past the end too.
class FieldReader {
 public:
  explicit FieldReader(MpegBitReader& bits) : mBits(bits), mWindow(bits.peekWord()) {}

  // n in 1..32.
  uint32_t take(int n) {
    if (mUsed + n > 57) {  // a window holds at least 57 of the stream's bits
      finish();
      mWindow = mBits.peekWord();
    }
    return MpegBitReader::takeBits(mWindow, mUsed, n);
  }

  // Moves the reader past the fields taken.
  void finish() {
    mBits.advance(size_t(mUsed));
    mUsed = 0;
  }

 private:
  MpegBitReader& mBits;
  uint64_t mWindow;
  int mUsed = 0;
};

// Sample width in bits and, for grouped codes, the level count (else 0).
struct Quantisation {
  int bits;
  int grouped;
};

Quantisation quantisation(int levels) {
  switch (levels) {
    case 3:
      return {5, 3};
    case 5:
      return {7, 5};
    case 9:
      return {10, 9};
    default:  // 2^bits - 1 levels
      return {int(std::bit_width(unsigned(levels))), 0};
  }
}

// The code lists of a frame: each code stream's place in every granule and
// how its codes become samples.
struct PlainCodes {
  int at;      // bit offset in the granule
  int bits;    // width of each of the three codes
  int shift;   // 64 - bits
  int offset;  // added to each code
  int slot;    // 32 * channel + sub-band
  float factor[3];  // by part of the frame
};
struct GroupedCodes {
  int at;
  int shift;                    // 64 - the width of the one code of three samples
  const uint16_t (*groups)[4];  // the code's three factor rows
  int slot;
  const float* column[3];  // by part: the scale factor's column of the rows
};
struct Layer2Codes {
  const PlainCodes* plain;
  int plainCount;
  const GroupedCodes* grouped;
  int groupedCount;
};

// The three time slots of the granule at base (in part 0, 1 or 2 of the
// frame) from its codes. Every build does the same arithmetic; the wider
// ones shift by any count without moving it to one register first.
template <standin::VectorLevel>
[[gnu::always_inline]] inline void granuleAt(const MpegBitReader& bits, const Layer2Codes& codes, size_t base,
                                             int part, float (*slots)[64]) {
  for (int i = 0; i < codes.plainCount; ++i) {
    const PlainCodes& entry = codes.plain[i];
    // The three codes (at most 48 bits) from one word.
    const uint64_t window = bits.peekWordPaddedAt(base + size_t(entry.at));
    const float factor = entry.factor[part];
    for (int k = 0; k < 3; ++k) {
      const int value = int((window << (k * entry.bits)) >> entry.shift) + entry.offset;
      slots[k][entry.slot] = float(value) * factor;
    }
  }
  for (int i = 0; i < codes.groupedCount; ++i) {
    const GroupedCodes& entry = codes.grouped[i];
    const uint64_t window = bits.peekWordPaddedAt(base + size_t(entry.at));
    const uint16_t* rows = entry.groups[window >> entry.shift];
    const float* column = entry.column[part];
    for (int k = 0; k < 3; ++k) slots[k][entry.slot] = column[rows[k]];
  }
}

VECTOR_LEVEL_BUILDS(decodeGranule,
                    (const MpegBitReader& bits, const Layer2Codes& codes, size_t base, int part,
                     float (*slots)[64]),
                    granuleAt, (bits, codes, base, part, slots))

}  // namespace

TUNE_RESULT mpegDecodeLayer2(MpegDecoder& decoder, int16_t* out, uint32_t* bytesOut) {
  const MpegTables& tables = mpegTables();
  const MpegFrameHeader& header = decoder.header;
  MpegBitReader& bits = decoder.bits;
  const int channels = header.channels;
  const int limit = header.subbandLimit;
  const int bound = header.jointStereoBound < limit ? header.jointStereoBound : limit;

  FieldReader fields(bits);
  uint16_t levels[2][32] = {};
  for (int sb = 0; sb < limit; ++sb) {
    const AllocationRow* row = allocationRow(header.allocTable, sb);
    if (sb < bound) {
      for (int c = 0; c < channels; ++c) levels[c][sb] = row->levels[fields.take(row->allocationBits)];
    } else {
      levels[0][sb] = levels[1][sb] = row->levels[fields.take(row->allocationBits)];
    }
  }
  uint8_t selection[2][32] = {};
  for (int sb = 0; sb < limit; ++sb) {
    for (int c = 0; c < channels; ++c) {
      if (levels[c][sb]) selection[c][sb] = uint8_t(fields.take(2));
    }
  }
  // The selection says how many scale factors follow (three, two or one)
  // and which part of the frame takes which: all of them are taken in one
  // field and parted by a table, without a branch on the selection (which
  // the stream varies too much to predict).
  static constexpr int kScaleCounts[4] = {3, 2, 1, 2};
  static constexpr uint8_t kScaleShifts[4][3] = {{12, 6, 0}, {6, 6, 0}, {0, 0, 0}, {6, 0, 0}};
  uint8_t scale[2][3][32] = {};
  for (int sb = 0; sb < limit; ++sb) {
    for (int c = 0; c < channels; ++c) {
      if (!levels[c][sb]) continue;
      const int chosen = selection[c][sb];
      const uint32_t factors = fields.take(6 * kScaleCounts[chosen]);
      for (int part = 0; part < 3; ++part)
        scale[c][part][sb] = uint8_t((factors >> kScaleShifts[chosen][part]) & 63);
    }
  }

  // Every granule holds the same codes, so each code stream of the frame
  // sits at the same bit offset in each granule; the widths, groupings and
  // factors, constant for the frame, are looked up here once. A stream shared
  // by both channels (above the bound) gives one entry per channel. Plain
  // and grouped codes go in separate lists, which decode without a branch
  // on the kind and without waiting on the previous code's width.
  PlainCodes plain[64];
  GroupedCodes grouped[64];
  int plainCount = 0;
  int groupedCount = 0;
  int granuleBits = 0;
  for (int sb = 0; sb < limit; ++sb) {
    const int readChannels = sb < bound ? channels : 1;
    for (int c = 0; c < readChannels; ++c) {
      if (!levels[c][sb]) continue;
      const Quantisation q = quantisation(levels[c][sb]);
      const int lastOut = sb < bound ? c : channels - 1;
      for (int o = c; o <= lastOut; ++o) {
        if (q.grouped) {
          GroupedCodes& entry = grouped[groupedCount++];
          entry.at = granuleBits;
          entry.shift = 64 - q.bits;
          entry.groups = q.grouped == 3   ? tables.layer2Group3
                         : q.grouped == 5 ? tables.layer2Group5
                                          : tables.layer2Group9;
          entry.slot = 32 * o + sb;
          for (int part = 0; part < 3; ++part) entry.column[part] = &tables.layer2Factors[0][scale[o][part][sb]];
        } else {
          PlainCodes& entry = plain[plainCount++];
          entry.at = granuleBits;
          entry.bits = q.bits;
          entry.shift = 64 - q.bits;
          entry.offset = -((1 << (q.bits - 1)) - 1);
          entry.slot = 32 * o + sb;
          for (int part = 0; part < 3; ++part)
            entry.factor[part] = tables.layer2Factors[q.bits][scale[o][part][sb]];
        }
      }
      granuleBits += q.grouped ? q.bits : 3 * q.bits;
    }
  }

  fields.finish();
  const Layer2Codes codes = {plain, plainCount, grouped, groupedCount};
  const size_t start = bits.position();
  // A frame whose allocation asks for more bits than it has is damaged: from
  // the granule that runs past its end on, it plays as silence. A granule
  // within the frame starts every code inside it: the codes are read without
  // a test of the frame's end.
  bool silent = bits.overrun();
  // The time slots of half the frame are synthesised together; sub-bands
  // without codes stay zero in every granule: cleared once.
  const int stride = mpegOutputStride(decoder);
  alignas(16) float fraction[18][64];
  std::memset(fraction, 0, sizeof(fraction));
  for (int granule = 0; granule < 12; ++granule) {
    const size_t base = start + size_t(granule) * size_t(granuleBits);
    float (*slots)[64] = fraction + 3 * (granule % 6);
    if (!silent && base + size_t(granuleBits) > bits.limit()) silent = true;
    if (silent) {
      std::memset(slots, 0, 3 * sizeof(fraction[0]));
    } else {
      decodeGranule(bits, codes, base, granule / 4, slots);
    }
    if (granule % 6 == 5) {
      mpegSynthesise(decoder, fraction[0], 18, channels, out);
      out += stride * 32 * 18;
    }
  }
  bits.setPosition(start + 12 * size_t(granuleBits));
  *bytesOut = uint32_t(36 * channels * 64);
  return TUNE_OK;
}

}  // namespace TUNE
