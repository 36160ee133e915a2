// libFuzzer target: the MOD, S3M, XM and IT loaders on arbitrary bytes from memory, each opened (with its
// length measured), rendered, sought by samples and by order, and rendered again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_sound_common.h"
#include "sound/codecs/tune_codec.h"
#include "sound/codecs/tune_tracker_song.h"
#include "sound/core/tune.h"
#include "sound/core/tune_soundi.h"

namespace {

// A seek plays the song silently up to the position asked for, tick by tick: a seek to the middle
// of a fuzzed song that runs for hours cost most of a second, where opening it (which plays it
// silently once to measure it) had already run every tick the song has. Half a second of song
// still seeks across rows and patterns.
constexpr uint32_t kSeekLimitSamples = 44100 / 2;

// Bytes of sound each read asks for: 4096 frames of 16-bit stereo, a handful of ticks mixed with
// every effect, envelope and voice the rows start. Reads twice as long were half of what an input
// cost and reached three branches more in a corpus of 1500 songs.
constexpr uint32_t kReadBytes = 16384;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // The bytes live in their own block, so reads past them are caught.
  std::vector<uint8_t> bytes(data, data + size);
  for (int type : {TUNE::TUNE_SOUND_TYPE_MOD, TUNE::TUNE_SOUND_TYPE_S3M, TUNE::TUNE_SOUND_TYPE_XM,
                   TUNE::TUNE_SOUND_TYPE_IT}) {
    TUNE::SoundI* sound = fuzzsound::open(bytes.data(), bytes.size(),
                                          TUNE_OPENONLY | TUNE::TrackerSong::kModeLength, type);
    if (!sound) continue;
    std::vector<uint8_t> pcm(kReadBytes);
    uint32_t got = 0;
    const auto bytesOf = static_cast<uint32_t>(pcm.size());
    sound->readData(pcm.data(), bytesOf, &got);
    uint32_t length = 0;
    sound->mCodec->getLength(&length, TUNE_TIMEUNIT_PCM);
    sound->mCodec->setPosition(-1, std::min(length / 2, kSeekLimitSamples), TUNE_TIMEUNIT_PCM);
    sound->readData(pcm.data(), bytesOf, &got);
    sound->mCodec->setPosition(-1, 1, TUNE_TIMEUNIT_MODORDER);
    sound->readData(pcm.data(), bytesOf, &got);
    sound->release();
  }
  return 0;
}
