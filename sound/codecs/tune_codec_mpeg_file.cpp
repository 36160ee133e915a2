/*
 * Bounds MPEG reads by the audio's end and, unless the file is open-ended, its length. The File
 * holds the only position, so reads and seeks here move it for its other users too.
 */
#include "sound/codecs/tune_codec_mpeg_file.h"

#include <algorithm>

#include "sound/core/tune_file.h"

namespace TUNE {

TUNE_RESULT MpegFileSource::read(void* buffer, uint32_t size, uint32_t* got) {
  *got = 0;
  uint64_t end = mEnd;
  if (!mFile->isOpenEnded()) end = std::min<uint64_t>(end, mFile->mLength);
  const uint64_t position = tell();
  // Past the data (a trailing chunk, or the file's end) counts as its end.
  const uint64_t available = end > position ? end - position : 0;
  const auto want = static_cast<uint32_t>(std::min<uint64_t>(size, available));
  if (want == 0) return size == 0 ? TUNE_OK : TUNE_ERR_FILE_EOF;
  TUNE_RESULT result = mFile->read(buffer, 1, want, got);
  // With 10 bytes left, a request for 16 reads those 10 and still answers end of file.
  if (result == TUNE_OK && want < size) result = TUNE_ERR_FILE_EOF;
  return result;
}

TUNE_RESULT MpegFileSource::seek(uint64_t position) {
  // Positions come back from tell as 32 bits, so larger targets are refused before the file moves.
  if (position > 0xFFFFFFFFull) return TUNE_ERR_FILE_COULDNOTSEEK;
  return mFile->seek(static_cast<int64_t>(position), 0);
}

uint64_t MpegFileSource::tell() const {
  uint32_t position = 0;
  mFile->tell(&position);
  return position;
}

bool MpegFileSource::seekable() const {
  return mFile->hasFlag(File::kSeekable);
}

}  // namespace TUNE
