/*
 * Converts between sample counts and byte counts for the sound formats, working in 64 bits and
 * capping results at the 32-bit maximum. Sizes in bytes round up to whole blocks while sample
 * counts round down, so the two conversions are not exact inverses.
 */
#include "sound/core/tune_sound_types.h"

namespace TUNE {

namespace {
uint32_t saturate(uint64_t value) {
  return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}
}  // namespace

int soundFormatBits(int format) {
  switch (format) {
    case TUNE_SOUND_FORMAT_PCM8:
      return 8;
    case TUNE_SOUND_FORMAT_PCM16:
      return 16;
    case TUNE_SOUND_FORMAT_PCM24:
      return 24;
    case TUNE_SOUND_FORMAT_PCM32:
    case TUNE_SOUND_FORMAT_PCMFLOAT:
      return 32;
    default:
      return 0;
  }
}

uint32_t samplesToBytes(int format, uint32_t samples, int channels) {
  if (channels < 1) return 0;
  const uint64_t n = samples;
  const uint64_t c = static_cast<uint64_t>(channels);
  switch (format) {
    case TUNE_SOUND_FORMAT_GCADPCM:
      // 15 mono samples need (15 + 13) / 14 = 2 blocks, so 16 bytes; converting those back gives
      // 28 samples.
      return saturate((n + 13) / 14 * 8 * c);
    case TUNE_SOUND_FORMAT_IMAADPCM:
      return saturate((n + 63) / 64 * 36 * c);
    case TUNE_SOUND_FORMAT_VAG:
      return saturate((n + 27) / 28 * 16 * c);
    case TUNE_SOUND_FORMAT_XMA:
    case TUNE_SOUND_FORMAT_MPEG:
    case TUNE_SOUND_FORMAT_CELT:
      // For these formats the length itself serves as the byte count, whatever the channel count.
      return samples;
    default:
      return saturate(n * static_cast<uint64_t>(soundFormatBits(format)) / 8 * c);
  }
}

uint32_t bytesToSamples(int format, uint32_t bytes, int channels) {
  if (channels < 1) return 0;
  const uint64_t b = bytes;
  const uint64_t c = static_cast<uint64_t>(channels);
  switch (format) {
    case TUNE_SOUND_FORMAT_GCADPCM:
      return saturate(b * 14 / 8 / c);
    case TUNE_SOUND_FORMAT_IMAADPCM:
      return saturate(b * 64 / 36 / c);
    case TUNE_SOUND_FORMAT_VAG:
      return saturate(b * 28 / 16 / c);
    case TUNE_SOUND_FORMAT_XMA:
    case TUNE_SOUND_FORMAT_MPEG:
    case TUNE_SOUND_FORMAT_CELT:
      return bytes;
    default: {
      const int bits = soundFormatBits(format);
      // Formats without a PCM width give 0 here, which also avoids dividing by zero.
      return bits ? saturate(b * 8 / static_cast<uint64_t>(bits) / c) : 0;
    }
  }
}

}  // namespace TUNE
