// The MPEG stream readers' byte source over a codec's File, limited to the end of the audio data
// (the end of a RIFF data chunk, or of the file).
#pragma once

#include <cstdint>

#include "sound/codecs/mpeg_stream.h"

namespace TUNE {

class File;

class MpegFileSource final : public MpegByteSource {
 public:
  // `end` is the logical file position where the audio data stops; kMpegUnknownLength reads to the
  // end of the file.
  MpegFileSource(File* file, uint64_t end) : mFile(file), mEnd(end) {}
  TUNE_RESULT read(void* buffer, uint32_t size, uint32_t* got) override;
  TUNE_RESULT seek(uint64_t position) override;
  uint64_t tell() const override;
  bool seekable() const override;

 private:
  File* mFile;
  uint64_t mEnd;
};

}  // namespace TUNE
