/*
 * Packs samples into blocks, each a low-byte-first 16-bit byte count followed by a bit stream. For
 * each value, compress works out the delta the decoder needs, finds the narrowest width through
 * codeAt, and has changeWidth announce a switch before the code is written. Width and both
 * integrators start afresh in each block, so blocks decode independently. Layout holds what
 * differs between 8-bit and 16-bit data.
 */
#include "tests/sound/codecs/it_sample_encoder.h"

#include <algorithm>

namespace ittest {

namespace {

class BitWriter {
 public:
  void write(uint32_t value, int bits) {
    // Bits go in lowest first: 5 in three bits and then 1 in two bits give the byte 13. Unused
    // bits of the last byte stay zero.
    for (int i = 0; i < bits; ++i, ++mBit) {
      if (mBit % 8 == 0) mBytes.push_back(0);
      if ((value >> i) & 1) mBytes.back() = static_cast<uint8_t>(mBytes.back() | 1 << (mBit % 8));
    }
  }
  const std::vector<uint8_t>& bytes() const { return mBytes; }

 private:
  std::vector<uint8_t> mBytes;
  size_t mBit = 0;
};

struct Layout {
  int bits;        // 8 or 16
  int topWidth;    // 9 or 17
  int changeBits;  // 3 or 4
  int span;        // 8 or 16
  size_t valuesPerBlock;
};

// The last code below the range reserved for width changes. With 8-bit data at width 7 it is 63 -
// 4 = 59, so codes 60 to 67 are reserved.
uint32_t border(const Layout& l, int width) {
  return ((1u << (width - 1)) - 1) - static_cast<uint32_t>(l.span / 2);
}

// The code of `delta` at `width`, or false when that width cannot carry it.
bool codeAt(const Layout& l, int width, int32_t delta, uint32_t* code) {
  // The top width carries any delta, because its highest bit stays clear and is set only for a
  // width change.
  if (width == l.topWidth) {
    *code = static_cast<uint32_t>(delta) & ((1u << l.bits) - 1);
    return true;
  }
  const int32_t low = -(1 << (width - 1)), high = (1 << (width - 1)) - 1;
  if (delta < low || delta > high) return false;
  const uint32_t v = static_cast<uint32_t>(delta) & ((1u << width) - 1);
  // At narrow widths the pattern with only the top bit set announces a change, so width 3 carries
  // -3 to 3 and not -4.
  if (width <= 6 && v == 1u << (width - 1)) return false;
  if (width > 6 && v > border(l, width) && v <= border(l, width) + static_cast<uint32_t>(l.span))
    return false;
  *code = v;
  return true;
}

void changeWidth(const Layout& l, BitWriter& out, int from, int to) {
  // The decoder moves to the asked width, or one above it when the asked width is not below the
  // current one.
  const uint32_t asked = static_cast<uint32_t>(to < from ? to : to - 1);
  if (from <= 6) {
    // From 3 to 5 with 8-bit data, asked is 4: the mark 4 goes out in three bits, then 3 in three
    // more.
    out.write(1u << (from - 1), from);
    out.write(asked - 1, l.changeBits);
  } else if (from < l.topWidth) {
    // From 7 to 9 with 8-bit data, asked is 8, and the code is 59 + 8 = 67, the last reserved one.
    out.write(border(l, from) + asked, from);
  } else {
    // The top width can only shrink, so no correction for widening is needed: 9 to 4 writes 256 +
    // 3 = 259.
    out.write((1u << l.bits) | static_cast<uint32_t>(to - 1), l.topWidth);
  }
}

template <typename Sample>
std::vector<uint8_t> compress(const Layout& l, const std::vector<Sample>& values, bool is215) {
  std::vector<uint8_t> out;
  for (size_t start = 0; start < values.size(); start += l.valuesPerBlock) {
    const size_t end = std::min(values.size(), start + l.valuesPerBlock);
    BitWriter bits;
    int width = l.topWidth;
    int32_t d1 = 0, d2 = 0;
    const int32_t mask = (1 << l.bits) - 1;
    for (size_t i = start; i < end; ++i) {
      // 2.15 data is summed twice, so the first integrator must reach the target minus the second.
      // For the values 10 and 12 the deltas are 10 and 2 in 2.14, but 10 and -8 in 2.15.
      const int32_t target = values[i] & mask;
      // The delta the decoder adds to its first integrator.
      int32_t wanted = is215 ? (target - d2) & mask : target;
      int32_t delta = (wanted - d1) & mask;
      // Brings the masked difference back to a signed one: with 8 bits, 248 becomes -8.
      if (delta >= (1 << (l.bits - 1))) delta -= 1 << l.bits;
      uint32_t code = 0;
      int best = l.topWidth;
      for (int w = 1; w < l.topWidth; ++w) {
        if (codeAt(l, w, delta, &code)) {
          best = w;
          break;
        }
      }
      if (best != width) {
        changeWidth(l, bits, width, best);
        width = best;
      }
      // Worked out again because the search leaves no code behind when only the top width fits.
      codeAt(l, width, delta, &code);
      bits.write(code, width);
      d1 = (d1 + delta) & mask;
      d2 = (d2 + d1) & mask;
    }
    const std::vector<uint8_t>& body = bits.bytes();
    out.push_back(static_cast<uint8_t>(body.size() & 0xFF));
    out.push_back(static_cast<uint8_t>(body.size() >> 8));
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

}  // namespace

std::vector<uint8_t> compress8(const std::vector<int8_t>& values, bool is215) {
  // Both block lengths, here and in compress16, unpack to 32768 bytes.
  return compress(Layout{8, 9, 3, 8, 32768}, values, is215);
}

std::vector<uint8_t> compress16(const std::vector<int16_t>& values, bool is215) {
  return compress(Layout{16, 17, 4, 16, 16384}, values, is215);
}

}  // namespace ittest
