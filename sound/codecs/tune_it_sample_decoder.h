// Decoder of the compressed IT sample data: per channel a run of blocks, each a 16-bit byte
// count and that many bytes of variable-width deltas read least significant bit first. The 2.15
// variant integrates twice. Every block is checked against the bytes that are really there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/core/tune_result.h"

namespace TUNE {

// The compressed bytes of one sample and how far the channels decoded so far have read them.
struct ItCompressedCursor {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;
};

class ItSampleDecoder {
 public:
  static constexpr uint32_t kValuesPerBlock8 = 32768;
  static constexpr uint32_t kValuesPerBlock16 = 16384;

  // Decode `count` values of one channel, value i to destination[i * stride]. Result 0; 37 for a
  // missing destination or data; 25 for an invalid bit width and 19 for a block that runs past the
  // data. On any failure the values not decoded are zero.
  static TUNE_RESULT decompress8(ItCompressedCursor& cursor, int8_t* destination, uint32_t count, bool is215,
                                 int stride);
  static TUNE_RESULT decompress16(ItCompressedCursor& cursor, int16_t* destination, uint32_t count,
                                  bool is215, int stride);
};

}  // namespace TUNE
