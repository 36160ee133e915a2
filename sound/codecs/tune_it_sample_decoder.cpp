/*
 * Unpacks compressed 8- and 16-bit samples with one template, steered by a Layout for each depth.
 * The stream is a run of length-prefixed blocks; within a block, values of varying bit width are
 * read, and some codes change the width instead of giving a value. Values are deltas, summed once
 * or twice into samples. The caller's cursor carries the position from one call to the next.
 */
#include "sound/codecs/tune_it_sample_decoder.h"

#include <algorithm>

namespace TUNE {

namespace {

// The bits of one block; reads past its end give zero bits.
class BlockBits {
 public:
  BlockBits(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
  // Takes bits from the lowest of each byte upward: from 0xA5, read(4) gives 5 and the next
  // read(4) gives 10.
  uint32_t read(int bits) {
    uint32_t value = 0;
    for (int i = 0; i < bits; ++i, ++mBit) {
      const size_t byte = mBit >> 3;
      if (byte < mSize && (mData[byte] >> (mBit & 7)) & 1) value |= 1u << i;
    }
    return value;
  }

 private:
  const uint8_t* mData;
  size_t mSize;
  size_t mBit = 0;
};

// What differs between the 8- and 16-bit forms.
struct Layout {
  int topWidth;    // 9 or 17: a plain value, or a width change with the top bit
  int changeBits;  // bits of a width change from a width below 7: 3 or 4
  int borderSpan;  // width changes from widths 7 .. topWidth-1 take border+1 .. border+span
  uint32_t valuesPerBlock;
};

constexpr Layout kLayout8{9, 3, 8, ItSampleDecoder::kValuesPerBlock8};
constexpr Layout kLayout16{17, 4, 16, ItSampleDecoder::kValuesPerBlock16};

// With width 4, 14 becomes (14 ^ 8) - 8 = -2, while 6 stays 6.
int32_t signExtend(uint32_t value, int width) {
  const uint32_t sign = 1u << (width - 1);
  return static_cast<int32_t>((value ^ sign) - sign);
}

// A change to the current width would be pointless, so the code skips it: at width 7, asking for 6
// gives 6 and asking for 7 gives 8.
int changedWidth(int asked, int current) {
  return asked >= current ? asked + 1 : asked;
}

template <typename Sample>
TUNE_RESULT decompress(const Layout& layout, ItCompressedCursor& cursor, Sample* destination, uint32_t count,
                       bool is215, int stride) {
  if (!destination || !cursor.data || stride < 1) return TUNE_ERR_INVALID_PARAM;
  using Unsigned = std::make_unsigned_t<Sample>;
  constexpr int kBits = static_cast<int>(sizeof(Sample)) * 8;
  uint32_t done = 0;
  TUNE_RESULT result = TUNE_OK;
  while (done < count) {
    // The position must not lie beyond the size on entry; the two checks here keep it so.
    if (cursor.size - cursor.position < 2) {
      result = TUNE_ERR_FILE_BAD;
      break;
    }
    const size_t blockBytes = cursor.data[cursor.position] | cursor.data[cursor.position + 1] << 8;
    cursor.position += 2;
    if (blockBytes > cursor.size - cursor.position) {
      result = TUNE_ERR_FILE_BAD;
      break;
    }
    BlockBits bits(cursor.data + cursor.position, blockBytes);
    // The cursor passes the whole block at once, so a call that stops inside a block loses its
    // remaining values. Split calls at multiples of valuesPerBlock.
    cursor.position += blockBytes;
    const uint32_t values = std::min(count - done, layout.valuesPerBlock);
    // Width and both sums start afresh in every block.
    int width = layout.topWidth;
    Unsigned d1 = 0, d2 = 0;
    uint32_t produced = 0;
    // Zero bits form a plain value at every width, so a block that runs dry still ends this loop.
    while (produced < values) {
      if (width < 1 || width > layout.topWidth) {
        result = TUNE_ERR_FORMAT;
        break;
      }
      const uint32_t v = bits.read(width);
      int32_t value = 0;
      if (width >= 1 && width <= 6) {
        if (v == 1u << (width - 1)) {
          width = changedWidth(static_cast<int>(bits.read(layout.changeBits)) + 1, width);
          continue;
        }
        value = signExtend(v, width);
      } else if (width > 6 && width < layout.topWidth) {
        // For 8-bit data at width 8 the border is 127 - 4 = 123, so 124 to 131 are width changes 1
        // to 8.
        const uint32_t border = ((1u << (width - 1)) - 1) - static_cast<uint32_t>(layout.borderSpan / 2);
        if (v > border && v <= border + static_cast<uint32_t>(layout.borderSpan)) {
          width = changedWidth(static_cast<int>(v - border), width);
          continue;
        }
        value = signExtend(v, width);
      } else {
        if (v & (1u << kBits)) {
          // 0x104 gives width 5; 0x1FF gives 0, which the range check above rejects on the next
          // pass.
          width = static_cast<int>((v + 1) & 0xFF);
          continue;
        }
        value = static_cast<int32_t>(v);
      }
      // Values 5, 3, -2 make d1 5, 8, 6 and d2 5, 13, 19. Unsigned sums wrap at the sample's
      // width, as the deltas expect.
      d1 = static_cast<Unsigned>(d1 + static_cast<Unsigned>(value));
      d2 = static_cast<Unsigned>(d2 + d1);
      destination[static_cast<size_t>(done + produced) * stride] = static_cast<Sample>(is215 ? d2 : d1);
      ++produced;
    }
    done += produced;
    if (result != TUNE_OK) break;
  }
  // What a broken stream did not give stays silent rather than holding whatever was there.
  for (uint32_t i = done; i < count; ++i) destination[static_cast<size_t>(i) * stride] = 0;
  return result;
}

}  // namespace

TUNE_RESULT ItSampleDecoder::decompress8(ItCompressedCursor& cursor, int8_t* destination, uint32_t count,
                                         bool is215, int stride) {
  return decompress(kLayout8, cursor, destination, count, is215, stride);
}

TUNE_RESULT ItSampleDecoder::decompress16(ItCompressedCursor& cursor, int16_t* destination, uint32_t count,
                                          bool is215, int stride) {
  return decompress(kLayout16, cursor, destination, count, is215, stride);
}

}  // namespace TUNE
