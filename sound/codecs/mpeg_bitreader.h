// Most-significant-bit-first reader over one bounded block of bytes. Reads
// past the end give zero bits and mark the reader as overrun, so a damaged
// frame can never make the decoder look outside its buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace TUNE {

class MpegBitReader {
 public:
  void reset(const uint8_t* data, size_t bytes) {
    mData = data;
    mBytes = bytes;
    mLimit = bytes * 8;
    mPosition = 0;
    mOverrun = false;
  }

  // n in 0..24; getBits(0) is 0 and reads nothing.
  uint32_t getBits(int n) {
    if (n == 0) return 0;
    const uint32_t value = peekBits(n);
    advance(n);
    return value;
  }

  uint32_t getBit() {
    if (mPosition < mLimit) {
      const uint32_t bit = (mData[mPosition >> 3] >> (7 - (mPosition & 7))) & 1u;
      ++mPosition;
      return bit;
    }
    return getBits(1);
  }

  // The next n bits (n in 1..24) without moving.
  uint32_t peekBits(int n) const { return uint32_t(peekWord() >> (64 - n)); }

  // The next 64 bits, the first in the top bit; at least 57 of them are the
  // stream's (those past its end are zero). For decoders that take several
  // fields at once and then advance by what they used.
  uint64_t peekWord() const { return peekWordAt(mPosition); }

  // As peekWord, from any bit position without moving to it.
  uint64_t peekWordAt(size_t position) const {
    const size_t byte = position >> 3;
    uint64_t window = 0;
    if (byte + 8 <= mBytes) {
      std::memcpy(&window, mData + byte, 8);
      window = __builtin_bswap64(window);
    } else {
      for (size_t i = 0; i < 8; ++i) window = (window << 8) | (byte + i < mBytes ? mData[byte + i] : 0u);
    }
    return window << (position & 7);
  }

  // As peekWordAt without a test of the block's end, for a position inside
  // the block of a buffer with at least 8 readable bytes past it: the bits
  // past the block's end are those bytes', for callers that do not use them.
  uint64_t peekWordPaddedAt(size_t position) const {
    uint64_t window;
    std::memcpy(&window, mData + (position >> 3), 8);
    return __builtin_bswap64(window) << (position & 7);
  }

  // count bits (1..32) of a word from peekWord after its first used ones;
  // used grows by count.
  static uint32_t takeBits(uint64_t window, int& used, int count) {
    const uint32_t value = uint32_t((window << used) >> (64 - count));
    used += count;
    return value;
  }

  void advance(size_t n) {
    mPosition += n;
    if (mPosition > mLimit) mOverrun = true;
  }

  size_t position() const { return mPosition; }
  void setPosition(size_t position) {
    mPosition = position;
    if (mPosition > mLimit) mOverrun = true;
  }
  size_t limit() const { return mLimit; }
  bool overrun() const { return mOverrun; }

 private:
  const uint8_t* mData = nullptr;
  size_t mBytes = 0;
  size_t mLimit = 0;
  size_t mPosition = 0;
  bool mOverrun = false;
};

}  // namespace TUNE
