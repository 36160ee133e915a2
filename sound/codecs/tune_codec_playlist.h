// "TUNE Playlist Reader Codec": PLS, extended M3U, ASX/WAX, WPL, the XML list of ENTRY PLAYSTRING
// entries, and plain lists of lines. The sound carries no audio; every item becomes a playlist tag
// (in file order) that the application reads and opens itself. Entries are only names: nothing
// here opens what a playlist lists.
#pragma once

#include <cstdint>

#include "sound/codecs/tune_codec.h"

namespace TUNE {

class CodecPlaylist : public Codec {
 public:
  static constexpr int kPriority = 2450;
  static constexpr int kTagKindPlaylist = 8;
  static constexpr int kDataInteger = 1;
  static constexpr int kDataText = 3;
  static constexpr uint32_t kTextSize = 512;

  static const CodecDescription* getDescription();

  CodecWaveFormat mWave{};
};

}  // namespace TUNE
