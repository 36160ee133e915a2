// "TUNE FLAC Codec": FLAC files decoded frame by frame by the system's FLAC library into the PCM
// block buffer, which is sized from the stream's largest block so that every frame fits whole.
#pragma once

#include <cstdint>

#include "sound/codecs/tune_codec.h"

namespace TUNE {

class CodecFlac : public Codec {
 public:
  static constexpr int kPriority = 1100;
  static constexpr uint32_t kLongestComment = 4096;

  static const CodecDescription* getDescription();

  CodecWaveFormat mWave{};
  void* mDecoder = nullptr;         // the library's stream decoder
  int mBits = 0;                    // bits per sample of the stream
  uint32_t mMaxBlockSize = 0;       // samples per channel of the longest frame
  uint32_t mFileSize = 0;
  bool mSeekDecoded = false;        // a seek has left its frame in the buffer
  bool mBadFrame = false;           // a frame did not match the stream's description
};

}  // namespace TUNE
