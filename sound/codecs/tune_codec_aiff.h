// "TUNE AIFF Codec": AIFF and AIFC files of uncompressed PCM ("NONE" big-endian or "sowt"
// little-endian), whose big-endian samples are brought to the host's order while reading.
#pragma once

#include <cstdint>

#include "sound/codecs/tune_codec.h"

namespace TUNE {

class CodecAiff : public Codec {
 public:
  static constexpr int kPriority = 1000;
  static constexpr uint32_t kCommBytes = 18;         // channels, frames, bits, 80-bit rate
  static constexpr uint32_t kCommCompressedBytes = 22;  // AIFC adds the compression type
  static constexpr uint32_t kSsndHeaderBytes = 8;     // offset to the first frame, block size

  static const CodecDescription* getDescription();

  // The 80-bit extended-precision rate as whole samples per second, truncated through single
  // precision as the format's writers expect; 0 for zero and for infinities and not-a-numbers,
  // clamped to the 32-bit range for exponents beyond it.
  static int extendedToRate(const unsigned char bytes[10]);

  // Swaps the byte order of every whole sample of `bytes` bytes in place.
  static void swapSamples(unsigned char* data, uint32_t bytes, int bytesPerSample);

  bool mCompressed = false;   // "AIFC"
  bool mLittleEndian = false;  // "sowt"
  int mBits = 0;
  uint32_t mFileSize = 0;
};

}  // namespace TUNE
