// Layer II audio data: bit allocation, scale factors and dequantisation of
// 12 granules of 3 samples per sub-band, each run through the synthesis.
#include <cstring>

#include "sound/codecs/mpeg_decoder.h"
#include "sound/codecs/mpeg_tables.h"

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
    default: {
      int bits = 0;
      while ((1 << bits) - 1 < levels) ++bits;
      return {bits, 0};
    }
  }
}

}  // namespace

TUNE_RESULT mpegDecodeLayer2(MpegDecoder& decoder, int16_t* out, uint32_t* bytesOut) {
  const MpegTables& tables = mpegTables();
  const MpegFrameHeader& header = decoder.header;
  MpegBitReader& bits = decoder.bits;
  const int channels = header.channels;
  const int limit = header.subbandLimit;
  const int bound = header.jointStereoBound < limit ? header.jointStereoBound : limit;

  uint16_t levels[2][32] = {};
  for (int sb = 0; sb < limit; ++sb) {
    const AllocationRow* row = allocationRow(header.allocTable, sb);
    if (sb < bound) {
      for (int c = 0; c < channels; ++c) levels[c][sb] = row->levels[bits.getBits(row->allocationBits)];
    } else {
      levels[0][sb] = levels[1][sb] = row->levels[bits.getBits(row->allocationBits)];
    }
  }
  uint8_t selection[2][32] = {};
  for (int sb = 0; sb < limit; ++sb) {
    for (int c = 0; c < channels; ++c) {
      if (levels[c][sb]) selection[c][sb] = uint8_t(bits.getBits(2));
    }
  }
  uint8_t scale[2][3][32] = {};
  for (int sb = 0; sb < limit; ++sb) {
    for (int c = 0; c < channels; ++c) {
      if (!levels[c][sb]) continue;
      uint8_t* s0 = &scale[c][0][sb];
      uint8_t* s1 = &scale[c][1][sb];
      uint8_t* s2 = &scale[c][2][sb];
      switch (selection[c][sb]) {
        case 0:
          *s0 = uint8_t(bits.getBits(6));
          *s1 = uint8_t(bits.getBits(6));
          *s2 = uint8_t(bits.getBits(6));
          break;
        case 1:
          *s0 = *s1 = uint8_t(bits.getBits(6));
          *s2 = uint8_t(bits.getBits(6));
          break;
        case 2:
          *s0 = *s1 = *s2 = uint8_t(bits.getBits(6));
          break;
        default:
          *s0 = uint8_t(bits.getBits(6));
          *s1 = *s2 = uint8_t(bits.getBits(6));
          break;
      }
    }
  }

  // The codes the frame carries, in stream order: a sub-band of each
  // channel below the bound, one sub-band shared by both channels above it.
  // Everything that stays the same for the frame's 12 granules is looked up
  // here, once.
  struct CodeStream {
    int subband;
    int lastOut;          // the codes go to channels first..lastOut
    int firstOut;
    int bits;             // bits read per granule
    int offset;           // added to each code read as a plain number
    const uint8_t (*groups)[3];  // grouped codes: their three factor rows
    // Per output channel and part of the frame: the factor of a plain code,
    // or the scale column of the factor rows of a grouped one.
    float factor[2][3];
    const float* column[2][3];
  };
  CodeStream streams[64];
  int streamCount = 0;
  for (int sb = 0; sb < limit; ++sb) {
    const int readChannels = sb < bound ? channels : 1;
    for (int c = 0; c < readChannels; ++c) {
      if (!levels[c][sb]) continue;
      CodeStream& stream = streams[streamCount++];
      const Quantisation q = quantisation(levels[c][sb]);
      stream.subband = sb;
      stream.firstOut = c;
      stream.lastOut = sb < bound ? c : channels - 1;
      stream.bits = q.bits;
      stream.offset = -((1 << (q.bits - 1)) - 1);
      stream.groups = q.grouped == 0   ? nullptr
                      : q.grouped == 3 ? tables.layer2Group3
                      : q.grouped == 5 ? tables.layer2Group5
                                       : tables.layer2Group9;
      for (int o = stream.firstOut; o <= stream.lastOut; ++o) {
        for (int part = 0; part < 3; ++part) {
          const int s = scale[o][part][sb];
          stream.factor[o][part] = tables.layer2Factors[q.bits][s];
          stream.column[o][part] = &tables.layer2Factors[0][s];
        }
      }
    }
  }

  const int stride = mpegOutputStride(decoder);
  // Sub-bands without codes stay zero in every granule: cleared once.
  alignas(16) float fraction[3][2][32];
  std::memset(fraction, 0, sizeof(fraction));
  for (int granule = 0; granule < 12; ++granule) {
    const int part = granule / 4;
    for (int i = 0; i < streamCount; ++i) {
      const CodeStream& stream = streams[i];
      const int sb = stream.subband;
      // The (at most 48) bits of the granule's three samples from one word.
      const uint64_t window = bits.peekWord();
      if (stream.groups) {
        const uint8_t* rows = stream.groups[window >> (64 - stream.bits)];
        bits.advance(size_t(stream.bits));
        for (int o = stream.firstOut; o <= stream.lastOut; ++o) {
          const float* column = stream.column[o][part];
          for (int k = 0; k < 3; ++k) fraction[k][o][sb] = column[64 * rows[k]];
        }
      } else {
        int used = 0;
        int values[3];
        for (int k = 0; k < 3; ++k)
          values[k] = int(MpegBitReader::takeBits(window, used, stream.bits)) + stream.offset;
        bits.advance(size_t(used));
        for (int o = stream.firstOut; o <= stream.lastOut; ++o) {
          const float factor = stream.factor[o][part];
          for (int k = 0; k < 3; ++k) fraction[k][o][sb] = float(values[k]) * factor;
        }
      }
    }
    // A frame whose allocation asks for more bits than it has is damaged:
    // it plays as silence.
    if (bits.overrun()) std::memset(fraction, 0, sizeof(fraction));
    for (int k = 0; k < 3; ++k) {
      mpegSynthesise(decoder, &fraction[k][0][0], channels, out);
      out += stride * 32;
    }
  }
  *bytesOut = uint32_t(36 * channels * 64);
  return TUNE_OK;
}

}  // namespace TUNE
