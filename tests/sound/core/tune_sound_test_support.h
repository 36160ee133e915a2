// Shared helpers of the sound creation, file and WAV reader tests: a started system that mixes
// nothing (streams refilled by hand), file helpers and the game-style file callbacks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sound/core/tune.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"

namespace TUNE {
class Stream;
}

namespace tunetest {

// Plays a stream's buffer as its channel would (one half at a time, refilling what was played)
// until one whole buffer after the stream reported its end; the bytes in playing order.
std::vector<uint8_t> playStream(TUNE::Stream* stream);

std::vector<uint8_t> readWholeFile(const std::string& path);
// Interleaved 16-bit samples of white noise, the same for the same arguments.
std::vector<int16_t> pattern(int frames, int channels);
// Stereo frames that tell their place: frame i holds 1 + i % 30000 and 1 + i / 30000, so that no
// two frames are alike and none is silent.
std::vector<int16_t> numberedFrames(int frames);
// Little-endian words of a file's bytes at the given offset.
inline uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
inline uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
// A RIFF WAV file of interleaved 16-bit samples.
std::vector<uint8_t> pcm16Wav(const std::vector<int16_t>& samples, int channels, int rate);
void writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);
// The 16-bit samples of a WAV file's data chunk (as the WAV writer output writes them).
std::vector<int16_t> wavSamples(const std::string& path);

// The sound has one sync point, of this name at this sample.
inline void expectOneSyncPoint(TUNE::SoundI* sound, const char* name, uint32_t sample) {
  int count = 0;
  ASSERT_EQ(sound->getNumSyncPoints(&count), TUNE_OK);
  ASSERT_EQ(count, 1);
  TUNE::SyncPoint* point = nullptr;
  ASSERT_EQ(sound->getSyncPoint(0, &point), TUNE_OK);
  char named[32] = {};
  uint32_t offset = 0;
  ASSERT_EQ(sound->getSyncPointInfo(point, named, sizeof(named), &offset, TUNE_TIMEUNIT_PCM), TUNE_OK);
  EXPECT_STREQ(named, name);
  EXPECT_EQ(offset, sample);
}
std::string temporaryPath(const std::string& name);
// Creation info that leaves the file to the codecs of one sound type (the platform decoder, tried
// before the MPEG codec, takes MP3 files otherwise).
inline TUNE_CREATESOUNDEXINFO onlyCodec(int soundType) {
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.suggestedsoundtype = soundType;
  return info;
}

// The callbacks a game installs: a missing file is 23, a short read 22.
TUNE_RESULT gameOpen(const char* name, int unicode, unsigned* fileSize, void** handle, void** userData);
TUNE_RESULT gameClose(void* handle, void* userData);
TUNE_RESULT gameRead(void* handle, void* buffer, unsigned sizeBytes, unsigned* bytesRead, void* userData);
TUNE_RESULT gameSeek(void* handle, unsigned position, void* userData);
// Counts of the calls above since the last reset.
struct GameFileCalls {
  int opens = 0;
  int reads = 0;
  int seeks = 0;
  int closes = 0;
};
GameFileCalls& gameFileCalls();

class SoundSystemTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Initialises the system (streams refilled by the update, so by the test); with `gameFiles` the
  // game-style callbacks are installed first.
  void start(bool gameFiles = false);

  TUNE::System* mHandle = nullptr;
  TUNE::SystemI* mSystem = nullptr;
};

// A system whose output is the non-real-time WAV writer (one mix block per update) into a file of
// its own; the files a test lists in mFiles are removed at its end. output() ends the system and
// reads the written samples back.
class WavWriterTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::vector<int16_t> output();

  TUNE::System* mHandle = nullptr;
  TUNE::SystemI* mSystem = nullptr;
  std::string mOutputPath;
  std::vector<std::string> mFiles;
};

// A system on the device output, its device pulled by hand, with the platform decoder registered:
// the output listens to the audio session, so an interruption the session is told of reaches the
// decoders as it does in a game. One may exist at a time.
class DeviceOutputSystem {
 public:
  DeviceOutputSystem();
  ~DeviceOutputSystem();
  DeviceOutputSystem(const DeviceOutputSystem&) = delete;
  DeviceOutputSystem& operator=(const DeviceOutputSystem&) = delete;
  bool ok() const { return mHandle != nullptr; }

  TUNE::System* mHandle = nullptr;
  TUNE::SystemI* mSystem = nullptr;
};

}  // namespace tunetest
