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

  Quantisation quantised[2][32] = {};
  for (int sb = 0; sb < limit; ++sb) {
    for (int c = 0; c < channels; ++c) quantised[c][sb] = quantisation(levels[c][sb]);
  }

  const int stride = mpegOutputStride(decoder);
  for (int granule = 0; granule < 12; ++granule) {
    const int part = granule / 4;
    alignas(16) float fraction[3][2][32];
    std::memset(fraction, 0, sizeof(fraction));
    for (int sb = 0; sb < limit; ++sb) {
      const int readChannels = sb < bound ? channels : 1;
      for (int c = 0; c < readChannels; ++c) {
        if (!levels[c][sb]) continue;
        const Quantisation q = quantised[c][sb];
        // Below the bound each channel has its own codes; above it the
        // codes are shared and each channel applies its own scale factor.
        const int firstOut = c;
        const int lastOut = sb < bound ? c : channels - 1;
        if (q.grouped) {
          const uint32_t code = bits.getBits(q.bits);
          const uint8_t* rows = q.grouped == 3   ? tables.layer2Group3[code]
                                : q.grouped == 5 ? tables.layer2Group5[code]
                                                 : tables.layer2Group9[code];
          for (int o = firstOut; o <= lastOut; ++o) {
            const int s = scale[o][part][sb];
            for (int k = 0; k < 3; ++k) fraction[k][o][sb] = tables.layer2Factors[rows[k]][s];
          }
        } else {
          const int offset = -((1 << (q.bits - 1)) - 1);
          // The three samples (at most 48 bits) from one word of the stream.
          const uint64_t window = bits.peekWord();
          int used = 0;
          int values[3];
          for (int k = 0; k < 3; ++k) values[k] = int(MpegBitReader::takeBits(window, used, q.bits)) + offset;
          bits.advance(size_t(used));
          for (int o = firstOut; o <= lastOut; ++o) {
            const float factor = tables.layer2Factors[q.bits][scale[o][part][sb]];
            for (int k = 0; k < 3; ++k) fraction[k][o][sb] = float(values[k]) * factor;
          }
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
