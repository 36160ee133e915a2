// libFuzzer target: the compressed IT sample decoder on arbitrary bytes, as one or two channels
// (stride 2) of 8- and 16-bit values with both decodings. The first byte picks the form and the
// second scales the value count.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/codecs/tune_it_sample_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  const bool sixteen = data[0] & 1, is215 = data[0] & 2;
  const int channels = (data[0] & 4) ? 2 : 1;
  // Up to 32,896 values: past one 8-bit block (32,768) and two 16-bit blocks (16,384 each), and
  // no further, where every value costs the same again.
  const uint32_t count = 1 + data[1] * 129u;
  // The bytes live in their own block, so reads past them are caught.
  std::vector<uint8_t> bytes(data + 2, data + size);
  TUNE::ItCompressedCursor cursor{bytes.data(), bytes.size(), 0};
  std::vector<int16_t> wide(static_cast<size_t>(count) * channels);
  std::vector<int8_t> narrow(static_cast<size_t>(count) * channels);
  for (int c = 0; c < channels; ++c) {
    if (sixteen) {
      TUNE::ItSampleDecoder::decompress16(cursor, wide.data() + c, count, is215, channels);
    } else {
      TUNE::ItSampleDecoder::decompress8(cursor, narrow.data() + c, count, is215, channels);
    }
  }
  return 0;
}
