// libFuzzer target: the sound bank reader on arbitrary bytes from memory, through sound creation
// as an opened-only bank whose subsounds are sought and read by hand, as loaded and compressed
// samples, and as a stream refilled a little, subsound by subsound and as a sentence.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_sound_common.h"
#include "sound/codecs/tune_codec.h"
#include "sound/core/tune.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_stream.h"

// Freed blocks wait in quarantine so a use after free is caught; twice the sound pool's bound covers
// everything one input can free, and recycling warm memory instead of faulting in fresh pages
// keeps each input cheap and the process small.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=32";
}

namespace {

// What one input costs is bounded by what the harness asks of the bank, never by what the bank
// claims: under the sanitizers each decoded MPEG frame costs a fifth of a millisecond.
// A read asks for at most one frame's worth of samples.
constexpr uint32_t kReadBytes = 1024;
// Subsounds sought and read; the others are only counted.
constexpr int kReadSubsounds = 16;
// Only banks whose samples claim this little decoded sound in all are loaded whole.
constexpr uint64_t kLoadedBytes = 8u << 10;
// The stream's buffer holds two refills, each stream is refilled twice, and two subsounds after
// the first (where the stream starts) are switched to.
constexpr unsigned kDecodeBufferSamples = 512;
constexpr uint32_t kRefillSamples = kDecodeBufferSamples / 2;
constexpr int kRefills = 2;
constexpr int kStreamedSubsounds = 2;

TUNE::SoundI* open(const std::vector<uint8_t>& bytes, uint32_t mode) {
  return fuzzsound::open(bytes.data(), bytes.size(), mode, TUNE::TUNE_SOUND_TYPE_TSB, kDecodeBufferSamples);
}

// Seeks and reads the first subsounds of an opened-only bank, at their start and past their middle.
// Answers the decoded bytes all its subsounds claim.
uint64_t readSubsounds(TUNE::SoundI* bank) {
  std::vector<uint8_t> pcm(kReadBytes);
  uint64_t claimed = 0;
  int count = 0;
  bank->getNumSubSounds(&count);
  for (int i = 0; i < count; ++i) {
    TUNE::SoundI* sub = nullptr;
    if (bank->getSubSound(i, &sub) != TUNE_OK || !sub) continue;
    claimed += sub->mLengthBytes;
    if (i >= kReadSubsounds) continue;
    uint32_t got = 0;
    sub->seekData(0);
    sub->readData(pcm.data(), kReadBytes, &got);
    sub->seekData(sub->mLength / 2 + 1);
    sub->readData(pcm.data(), kReadBytes, &got);
  }
  return claimed;
}

void refill(TUNE::SoundI* played) {
  auto* stream = static_cast<TUNE::Stream*>(played);
  uint32_t offset = 0;
  for (int i = 0; i < kRefills; ++i) {
    uint32_t done = 0;
    if (stream->fill(offset, kRefillSamples, &done, false) != TUNE_OK) break;
    offset += kRefillSamples;
  }
}

// The first subsound, the next few through the shared stream, then all of them as one sentence.
void stream(TUNE::SoundI* sound) {
  refill(sound);
  int count = 0;
  sound->getNumSubSounds(&count);
  for (int i = 1; i < count && i <= kStreamedSubsounds; ++i) {
    TUNE::SoundI* sub = nullptr;
    if (sound->getSubSound(i, &sub) == TUNE_OK && sub) refill(sub);
  }
  if (count > 0 && sound->setSubSoundSentence(nullptr, 0) == TUNE_OK) refill(sound);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // The bytes live in their own block, so reads past them are caught.
  const std::vector<uint8_t> bytes(data, data + size);

  uint64_t claimed = kLoadedBytes + 1;
  if (TUNE::SoundI* sound = open(bytes, TUNE_OPENONLY)) {
    claimed = readSubsounds(sound);
    sound->release();
  }
  // A compressed sample decodes nothing as it loads; a loaded one decodes all it claims.
  if (claimed <= kLoadedBytes) {
    if (TUNE::SoundI* sound = open(bytes, 0)) sound->release();
  }
  if (TUNE::SoundI* sound = open(bytes, TUNE_CREATECOMPRESSEDSAMPLE)) sound->release();

  if (TUNE::SoundI* sound = open(bytes, TUNE_STREAMED)) {
    stream(sound);
    sound->release();
  }
  return 0;
}
