// "TUNE Ogg Vorbis Codec": Ogg Vorbis streams, chained ones included, decoded to 16-bit PCM by the
// system's vorbisfile library over our File. Vorbis comments become tags; a RIFF WAVE wrapper's loop
// points and cue points are the sound's.
#pragma once

#include <cstdint>

#include "sound/codecs/tune_codec.h"
#include "sound/codecs/tune_codec_wav.h"

namespace TUNE {

class CodecOggVorbis : public Codec {
 public:
  static constexpr int kPriority = 800;
  static constexpr uint32_t kUnknownLength = 0x7FFFFFFF;  // samples of a stream that cannot seek
  static constexpr int kSmallestWindow = 32;
  static constexpr int kLargestWindow = 4096;

  static const CodecDescription* getDescription();

  // The sine-of-sine window of `length` entries (a power of two from 32 to 4096), built once for
  // all instances on first use, safely from any thread; null for other lengths.
  static const float* window(int length);

  // Whether the stream is Ogg pages end to end, found out at the first seek away from its start.
  enum class Pages : uint8_t { kUnchecked, kWhole, kDamaged };

  CodecWaveFormat mWave{};
  void* mDecoder = nullptr;     // the library's per-stream state, from the pool
  bool mDecoderOpen = false;
  bool mNotReady = false;  // the last read brought nothing: its bytes have not come yet
  uint32_t mDecoderBytes = 0;   // what the library holds for this stream, estimated at open
  // The bytes of Ogg data from the file's start offset (a wrapper's data chunk, else the file):
  // all the library sees.
  uint32_t mStreamLength = 0;
  Pages mPages = Pages::kUnchecked;
  CodecWav::Cue* mCues = nullptr;  // cue points of a RIFF wrapper, handed to the sound
  uint32_t mNumCues = 0;
};

}  // namespace TUNE
