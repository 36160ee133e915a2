// "TUNE Tag Reader Codec": tried before every other codec, it never accepts a file. It gathers the
// ID3v1 and ID3v2 tags at both ends of the file into its tag list, moves the file's start past the
// tags in front, and answers "not this format" so that the real format's codec reads what follows.
#pragma once

#include <cstdint>

#include "sound/codecs/tune_codec.h"

namespace TUNE {

class CodecTag : public Codec {
 public:
  static constexpr int kPriority = 100;
  static constexpr int kTagKindID3v1 = 1;
  static constexpr int kTagKindID3v2 = 2;
  static constexpr uint32_t kID3v1Bytes = 128;
  static constexpr uint32_t kID3v2HeaderBytes = 10;
  static constexpr uint32_t kID3v2FooterFlag = 0x10;
  static constexpr uint32_t kLargestFrame = 0x100000;

  // Tag data kinds.
  enum DataKind : int { kOpaque = 0, kText = 3, kTextUTF16 = 4, kTextUTF16BE = 5, kTextUTF8 = 6 };

  static const CodecDescription* getDescription();

  // Reads an ID3v1 tag, the file positioned just after its "TAG". 19 for a short read.
  TUNE_RESULT readID3v1();
  // Reads the ID3v2 tag starting at `start` (its "ID3"); `end` receives the first byte after the
  // tag, footer included. 19 for a short header read, 44 without memory for a frame.
  TUNE_RESULT readID3v2(uint32_t start, uint32_t* end);

  // Gathers the tags at the end, then those at the start; `position` receives the end of the
  // leading tags (0 without any).
  TUNE_RESULT scan(uint32_t* position);

 private:
  TUNE_RESULT scanEnd(uint32_t size);
  TUNE_RESULT scanStart(uint32_t size, uint32_t* position);
  TUNE_RESULT addText(int kind, const char* name, const char* text, uint32_t length);
};

}  // namespace TUNE
