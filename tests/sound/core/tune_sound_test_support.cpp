/*
 * Shared helpers for the sound tests: whole-file and WAV builders and readers, repeatable sample
 * data, a stream player without a mixer, stdio file callbacks that count their calls, and fixtures
 * that own a system. The fixtures create the system in SetUp and release it in TearDown, which
 * leaves a test room for settings before the system is initialised. The callbacks share one set of
 * counters, which SoundSystemTest clears before each of its tests. WAV data built here and WAV
 * data read back use the same little-endian 16-bit layout, so tests can compare samples directly.
 */
#include "tests/sound/core/tune_sound_test_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "sound/codecs/tune_codec_audioqueue.h"
#include "sound/core/tune_pluginfactory.h"
#include "sound/core/tune_sample.h"
#include "sound/core/tune_stream.h"
#include "standin/audio_session.h"
#include "standin/audio_unit.h"

namespace tunetest {

// A file that cannot be opened gives the same empty result as an empty file, so callers that need
// the difference must check for it themselves.
std::vector<uint8_t> readWholeFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    uint8_t buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
      bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
  }
  return bytes;
}

void writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  if (!bytes.empty()) {
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  }
  std::fclose(file);
}

// The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of the fmt chunk and 8 of the data
// header make 36, plus the samples. Stereo at 44100 Hz gives 176400 bytes a second and 4 bytes a
// frame.
std::vector<uint8_t> pcm16Wav(const std::vector<int16_t>& samples, int channels, int rate) {
  std::vector<uint8_t> b;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
  const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
  tag("RIFF");
  u32(36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);
  u16(static_cast<uint16_t>(channels));
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate * channels * 2));
  u16(static_cast<uint16_t>(channels * 2));
  u16(16);
  tag("data");
  u32(dataBytes);
  for (int16_t s : samples) u16(static_cast<uint16_t>(s));
  return b;
}

// The fixed seed makes every call return the same values, so a longer pattern begins with the
// shorter one of equal channel count.
std::vector<int16_t> pattern(int frames, int channels) {
  std::vector<int16_t> s(static_cast<size_t>(frames) * channels);
  uint32_t seed = 12345;
  for (auto& v : s) {
    seed = seed * 1103515245u + 12345u;
    v = static_cast<int16_t>((seed >> 8) & 0xFFFF);
  }
  return s;
}

// Each stereo frame carries its own index, and neither side is 0, so silence stands out. Frame
// 65000 is (5001, 3), and (3 - 1) * 30000 + 5001 - 1 gives 65000 back.
std::vector<int16_t> numberedFrames(int frames) {
  std::vector<int16_t> samples;
  for (int i = 0; i < frames; ++i) {
    samples.push_back(static_cast<int16_t>(1 + i % 30000));
    samples.push_back(static_cast<int16_t>(1 + i / 30000));
  }
  return samples;
}

std::vector<int16_t> wavSamples(const std::string& path) {
  const std::vector<uint8_t> bytes = readWholeFile(path);
  std::vector<int16_t> samples;
  for (size_t i = 12; i + 8 <= bytes.size();) {
    const uint32_t size = le32(bytes, i + 4);
    if (std::string(bytes.begin() + i, bytes.begin() + i + 4) == "data") {
      // Both limits matter: the chunk's size keeps later chunks out, and the file's size stops a
      // chunk that claims more bytes than exist.
      for (size_t p = i + 8; p + 1 < bytes.size() && p < i + 8 + size; p += 2) {
        samples.push_back(static_cast<int16_t>(le16(bytes, p)));
      }
      break;
    }
    // Chunks are padded to an even length: one of 5 bytes advances 8 + 5 + 1 = 14.
    i += 8 + size + (size & 1);
  }
  return samples;
}

std::string temporaryPath(const std::string& name) {
  const char* base = getenv("TMPDIR");
  return std::string(base ? base : "/tmp") + "/tune_" + std::to_string(getpid()) + "_" + name;
}

// Plays the buffer as a ring, copying each half out before fill() overwrites it. After the end is
// reported, one more buffer length is copied, because the last data decoded still waits there.
// With 1000 samples, an end reported while filling 0..499 is followed by 500..999 and then 0..499.
// The guard stops a stream that never ends.
std::vector<uint8_t> playStream(TUNE::Stream* stream) {
  std::vector<uint8_t> played;
  TUNE::SampleSoftware* buffer = stream->mSample;
  if (!buffer) return played;
  const uint32_t frame = TUNE::samplesToBytes(buffer->mFormat, 1, buffer->mChannels);
  const uint32_t bufferLength = buffer->mLength;
  const uint32_t half = std::max(bufferLength / 2, 1u);
  uint32_t offset = 0;
  uint32_t afterEnd = 0;
  bool ended = false;
  for (int guard = 0; guard < 100000 && (!ended || afterEnd < bufferLength); ++guard) {
    const uint32_t count = std::min(half, bufferLength - offset);
    played.insert(played.end(), buffer->mData + offset * frame, buffer->mData + (offset + count) * frame);
    if (ended) afterEnd += count;
    uint32_t done = 0;
    const TUNE_RESULT result = stream->fill(offset, count, &done, false);
    EXPECT_TRUE(result == TUNE_OK || result == TUNE_ERR_FILE_EOF) << result;
    if (result != TUNE_OK && result != TUNE_ERR_FILE_EOF) break;
    // The end is remembered, since a later fill may answer TUNE_OK again.
    ended = ended || result == TUNE_ERR_FILE_EOF;
    offset = (offset + count) % bufferLength;
  }
  return played;
}

GameFileCalls& gameFileCalls() {
  static GameFileCalls calls;
  return calls;
}

TUNE_RESULT gameOpen(const char* name, int, unsigned* fileSize, void** handle, void**) {
  // Counted before the open is tried, so a missing file counts as an open but never as a close.
  ++gameFileCalls().opens;
  FILE* file = name ? std::fopen(name, "rb") : nullptr;
  if (!file) return TUNE_ERR_FILE_NOTFOUND;
  std::fseek(file, 0, SEEK_END);
  *fileSize = static_cast<unsigned>(std::ftell(file));
  std::fseek(file, 0, SEEK_SET);
  *handle = file;
  return TUNE_OK;
}

TUNE_RESULT gameClose(void* handle, void*) {
  ++gameFileCalls().closes;
  if (handle) std::fclose(static_cast<FILE*>(handle));
  return TUNE_OK;
}

TUNE_RESULT gameRead(void* handle, void* buffer, unsigned sizeBytes, unsigned* bytesRead, void*) {
  ++gameFileCalls().reads;
  *bytesRead = static_cast<unsigned>(std::fread(buffer, 1, sizeBytes, static_cast<FILE*>(handle)));
  // A short read still delivers its bytes along with the end: 100 bytes left of 2048 asked for
  // gives 100 and TUNE_ERR_FILE_EOF. A read that ends exactly at the file's end answers TUNE_OK.
  return *bytesRead < sizeBytes ? TUNE_ERR_FILE_EOF : TUNE_OK;
}

TUNE_RESULT gameSeek(void* handle, unsigned position, void*) {
  ++gameFileCalls().seeks;
  return std::fseek(static_cast<FILE*>(handle), position, SEEK_SET) == 0 ? TUNE_OK
                                                                         : TUNE_ERR_FILE_COULDNOTSEEK;
}

// Stops short of initialising, so a test can check an uninitialised system or change settings
// before it calls start().
void SoundSystemTest::SetUp() {
  gameFileCalls() = GameFileCalls{};
  ASSERT_EQ(TUNE_System_Create(&mHandle), TUNE_OK);
  ASSERT_EQ(TUNE_System_SetOutput(mHandle, TUNE_OUTPUTTYPE_NOSOUND_NRT), TUNE_OK);
  ASSERT_EQ(TUNE::System::validate(mHandle, &mSystem), TUNE_OK);
}

void SoundSystemTest::start(bool gameFiles) {
  if (gameFiles) {
    ASSERT_EQ(
        TUNE_System_SetFileSystem(mHandle, gameOpen, gameClose, gameRead, gameSeek, nullptr, nullptr, 2048),
        TUNE_OK);
  }
  ASSERT_EQ(TUNE_System_Init(mHandle, 32, TUNE_INIT_STREAMS_IN_UPDATE, nullptr), TUNE_OK);
}

void SoundSystemTest::TearDown() {
  if (mHandle) {
    EXPECT_EQ(TUNE_System_Release(mHandle), TUNE_OK);
  }
}

void WavWriterTest::SetUp() {
  mOutputPath = temporaryPath("wav_writer_out.wav");
  ASSERT_EQ(TUNE_System_Create(&mHandle), TUNE_OK);
  ASSERT_EQ(TUNE::System::validate(mHandle, &mSystem), TUNE_OK);
  ASSERT_EQ(TUNE_System_SetOutput(mHandle, TUNE_OUTPUTTYPE_WAVWRITER_NRT), TUNE_OK);
}

void WavWriterTest::TearDown() {
  if (mHandle) {
    EXPECT_EQ(TUNE_System_Release(mHandle), TUNE_OK);
  }
  for (const std::string& path : mFiles) std::remove(path.c_str());
  std::remove(mOutputPath.c_str());
}

std::vector<int16_t> WavWriterTest::output() {
  // The system goes first, so that its writer is finished with the file before it is read.
  // Clearing the handle keeps TearDown from releasing it again; mSystem must not be used after
  // this.
  EXPECT_EQ(TUNE_System_Release(mHandle), TUNE_OK);
  mHandle = nullptr;
  return wavSamples(mOutputPath);
}

DeviceOutputSystem::DeviceOutputSystem() {
  standin::audioSessionReset();
  standin::setAudioDeviceMode(standin::AudioDeviceMode::kManual);
  TUNE::System* handle = nullptr;
  if (TUNE_System_Create(&handle) != TUNE_OK) return;
  mHandle = handle;
  // The order counts: validate() fills in mSystem, which the later steps read, and the output type
  // is checked only once the system is initialised.
  const bool started =
      TUNE::System::validate(mHandle, &mSystem) == TUNE_OK &&
      TUNE_System_Init(mHandle, 32, TUNE_INIT_STREAMS_IN_UPDATE, nullptr) == TUNE_OK &&
      mSystem->mOutputType == TUNE_OUTPUTTYPE_COREAUDIO &&
      mSystem->mPluginFactory->registerCodec(TUNE::CodecAudioQueue::getDescription(), nullptr,
                                             TUNE::CodecAudioQueue::kPriority) == TUNE_OK;
  if (!started) {
    ADD_FAILURE() << "the device output's system did not start";
    TUNE_System_Release(mHandle);
    mHandle = nullptr;
    mSystem = nullptr;
  }
}

DeviceOutputSystem::~DeviceOutputSystem() {
  if (mHandle) {
    EXPECT_EQ(TUNE_System_Release(mHandle), TUNE_OK);
  }
  // The device mode is restored only after the release, so the system shuts down in the mode it
  // ran in.
  standin::setAudioDeviceMode(standin::AudioDeviceMode::kSdl);
  standin::audioSessionReset();
}

}  // namespace tunetest
