// "TUNE FLAC Codec": FLAC files decoded frame by frame by the system's FLAC library into the PCM
// block buffer, which is sized from the stream's largest block so that every frame fits whole.
#pragma once

#include <algorithm>
#include <cstdint>

#include "sound/codecs/tune_codec.h"

namespace TUNE {

class CodecFlac : public Codec {
 public:
  static constexpr int kPriority = 1100;
  static constexpr uint32_t kLongestComment = 4096;
  // A frame's header (at most 16 bytes), its subframes' headers and its footer.
  static constexpr uint32_t kFrameOverheadBytes = 64;
  // The library reads whole words: it may ask for a few bytes past a frame's end.
  static constexpr uint32_t kLookAheadBytes = 16;

  static const CodecDescription* getDescription();
  // The most bytes a frame of the stream may take: the longest frame its header states, when it
  // states one, and never more than its samples stored verbatim (a side channel one bit wider) with
  // the frame's header and footer, which no frame needs to exceed (a damaged header's statement
  // is held to that).
  uint32_t longestFrameBytes() const {
    const uint64_t bits = static_cast<uint64_t>(mMaxBlockSize) * static_cast<uint64_t>(mWave.channels) *
                          static_cast<uint64_t>(mBits + 1);
    const uint64_t verbatim = bits / 8 + kFrameOverheadBytes;
    const uint64_t longest = mMaxFrameSize ? std::min<uint64_t>(mMaxFrameSize, verbatim) : verbatim;
    return static_cast<uint32_t>(std::min<uint64_t>(longest, 0xFFFFFFFFu));
  }

  CodecWaveFormat mWave{};
  void* mDecoder = nullptr;         // the library's stream decoder
  int mBits = 0;                    // bits per sample of the stream
  uint32_t mMaxBlockSize = 0;       // samples per channel of the longest frame
  uint32_t mMaxFrameSize = 0;       // bytes of the longest frame, as the header states it (0: unknown)
  uint32_t mFileSize = 0;
  bool mSeekDecoded = false;        // a seek has left its frame in the buffer
  bool mBadFrame = false;           // a frame did not match the stream's description
};

}  // namespace TUNE
