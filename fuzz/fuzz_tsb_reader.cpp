// libFuzzer target: the sound bank reader on arbitrary bytes from memory, through sound creation
// as a stream refilled a little, subsound by subsound and as a sentence, as an opened-only bank
// whose subsounds are sought and read by hand, and as compressed and loaded samples.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "fuzz/fuzz_sound_common.h"
#include "sound/codecs/tune_codec.h"
#include "sound/core/tune.h"
#include "sound/core/tune_sound_types.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_stream.h"

namespace {

// What one input costs is bounded by what the harness asks of the bank, never by what the bank
// claims: under the sanitizers each decoded MPEG frame costs a fifth of a millisecond, and a
// sample's memory is cleared as it is made.
// A read asks for at most one frame's worth of samples.
constexpr uint32_t kReadBytes = 1024;
// Subsounds sought and read: a seek past an MPEG subsound's middle decodes its preroll frames.
constexpr int kReadSubsounds = 4;
// Banks are made as samples only when their samples claim this little decoded sound in all, or
// fail before clearing much: loaded samples decode all they claim.
constexpr uint64_t kCreatedBytes = 256u << 10;
constexpr uint64_t kLoadedBytes = 8u << 10;
// The stream's buffer holds two refills and less than an MPEG frame, so a refill mostly takes what
// one decoded frame left; each stream is refilled twice, and two subsounds after the first (where
// the stream starts) are switched to.
constexpr unsigned kDecodeBufferSamples = 256;
constexpr uint32_t kRefillSamples = kDecodeBufferSamples / 2;
constexpr int kRefills = 2;
constexpr int kStreamedSubsounds = 2;

TUNE::SoundI* open(const std::vector<uint8_t>& bytes, uint32_t mode) {
  return fuzzsound::open(bytes.data(), bytes.size(), mode, TUNE::TUNE_SOUND_TYPE_TSB, kDecodeBufferSamples);
}

// The decoded bytes each subsound of an open bank claims, as its codec describes them.
std::vector<uint64_t> claimsOf(TUNE::SoundI* bank) {
  std::vector<uint64_t> claims;
  TUNE::Codec* codec = bank->mCodec;
  for (int i = 0; codec && i < codec->mState.numsubsounds; ++i) {
    TUNE::CodecWaveFormat wave{};
    const bool described = codec->getWaveFormat(i, &wave) == TUNE_OK && wave.channels > 0;
    const int bits = described ? TUNE::soundFormatBits(wave.format) : 0;
    claims.push_back(bits > 0 ? uint64_t{wave.lengthpcm} * static_cast<uint64_t>(wave.channels) * bits / 8 : 0);
  }
  return claims;
}

// Whether making the bank as samples stays cheap: the claims add up to at most `limit`, or do so
// up to a subsound the pool can never hold, where creation fails before clearing anything.
bool cheapToMake(const std::vector<uint64_t>& claims, uint64_t limit) {
  uint64_t total = 0;
  for (uint64_t claim : claims) {
    if (claim > fuzzsound::kPoolBytes) return true;
    total += claim;
    if (total > limit) return false;
  }
  return true;
}

// Seeks and reads the first subsounds of an opened-only bank, at their start and past their middle.
void readSubsounds(TUNE::SoundI* bank) {
  std::vector<uint8_t> pcm(kReadBytes);
  int count = 0;
  bank->getNumSubSounds(&count);
  for (int i = 0; i < count && i < kReadSubsounds; ++i) {
    TUNE::SoundI* sub = nullptr;
    if (bank->getSubSound(i, &sub) != TUNE_OK || !sub) continue;
    uint32_t got = 0;
    sub->seekData(0);
    sub->readData(pcm.data(), kReadBytes, &got);
    sub->seekData(sub->mLength / 2 + 1);
    sub->readData(pcm.data(), kReadBytes, &got);
  }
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

  // A stream holds no more than its buffer whatever the bank claims: it opens first and tells the
  // claims.
  std::optional<std::vector<uint64_t>> claims;
  if (TUNE::SoundI* sound = open(bytes, TUNE_STREAMED)) {
    claims = claimsOf(sound);
    stream(sound);
    sound->release();
  }
  if (!claims || cheapToMake(*claims, kCreatedBytes)) {
    if (TUNE::SoundI* sound = open(bytes, TUNE_OPENONLY)) {
      claims = claimsOf(sound);
      readSubsounds(sound);
      sound->release();
    }
  }
  if (!claims) return 0;
  if (cheapToMake(*claims, kCreatedBytes)) {
    if (TUNE::SoundI* sound = open(bytes, TUNE_CREATECOMPRESSEDSAMPLE)) sound->release();
  }
  if (cheapToMake(*claims, kLoadedBytes)) {
    if (TUNE::SoundI* sound = open(bytes, 0)) sound->release();
  }
  return 0;
}
