// Sound creation: the decode-buffer sizes of streams, the choice of file kind, the refusals before
// anything is read, the non-blocking open and releasing sounds safely.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sound/codecs/tune_codec.h"
#include "sound/core/tune_globals.h"
#include "sound/core/tune_os_time.h"
#include "sound/core/tune_sample.h"
#include "sound/core/tune_soundgroupi.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_stream.h"
#include "sound/core/tune_system.h"
#include "tests/sound/core/tune_sound_test_support.h"

namespace {

using TUNE::SoundI;
using TUNE::SystemI;

const std::string kWav = AL_IN_BUILD("fixtures/sound_wav/pcm16_mono.wav");

TEST(DecodeBuffer, LengthsOfTheTable) {
  // No preferred block at 44100 Hz: two blocks of 400 ms.
  EXPECT_EQ(SystemI::decodeBufferLength(0, 0, 44100, 400), 35280u);
  // A preferred block of 1152 samples: as many as fit 400 ms.
  EXPECT_EQ(SystemI::decodeBufferLength(1152, 0, 44100, 400), 17280u);
  // Small blocks grow to the smallest multiple of at least 256 (two blocks at the least here).
  EXPECT_EQ(SystemI::decodeBufferLength(100, 0, 1000, 400), 600u);
  EXPECT_EQ(SystemI::decodeBufferLength(85, 0, 1000, 400), 680u);
  EXPECT_EQ(SystemI::decodeBufferLength(0, 0, 0, 400), 512u);
  // The options' decode buffer size replaces the default length.
  EXPECT_EQ(SystemI::decodeBufferLength(0, 4000, 44100, 400), 8000u);
}

class SoundCreateTest : public tunetest::SoundSystemTest {};

TEST_F(SoundCreateTest, RefusalsBeforeAnythingIsRead) {
  SoundI* sound = nullptr;
  EXPECT_EQ(mSystem->createSound(kWav.c_str(), TUNE_SOFTWARE_MIX, nullptr, &sound), TUNE_ERR_UNINITIALIZED);
  start(true);
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = 80;
  EXPECT_EQ(mSystem->createSound(kWav.c_str(), TUNE_SOFTWARE_MIX, &info, &sound), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(mSystem->createSound(nullptr, TUNE_SOFTWARE_MIX, nullptr, &sound), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(mSystem->createSound(kWav.c_str(), TUNE_SOFTWARE_MIX, nullptr, nullptr), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(mSystem->createSound(kWav.c_str(), TUNE_HARDWARE | TUNE_OPENMEMORY_POINT, nullptr, &sound),
            TUNE_ERR_NEEDSSOFTWARE);
  EXPECT_EQ(tunetest::gameFileCalls().opens, 0);
  info.cbsize = sizeof(info);
  info.format = 12;
  info.numchannels = 1;
  info.defaultfrequency = 8000;
  EXPECT_EQ(mSystem->createSound(kWav.c_str(), TUNE_SOFTWARE_MIX | TUNE_OPENRAWDATA, &info, &sound),
            TUNE_ERR_FORMAT);
}

// Options that declare a size other than their own are refused with 37 on every way in, before
// anything is read, even when every field a memory sound uses is set: a blocking and a
// non-blocking create (which would otherwise queue the sound and fail only on the thread), and
// the creation proper that the non-blocking thread runs.
TEST_F(SoundCreateTest, OptionsOfAnotherSizeAreRefusedOnEveryWayIn) {
  start();
  const std::vector<uint8_t> bytes = tunetest::readWholeFile(kWav);
  const char* data = reinterpret_cast<const char*>(bytes.data());
  const uint32_t mode = TUNE_SOFTWARE_MIX | TUNE_OPENFROMMEMORY;
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = 80;
  info.length = static_cast<unsigned>(bytes.size());
  for (uint32_t extra : {0u, static_cast<uint32_t>(TUNE_NONBLOCKING)}) {
    SCOPED_TRACE(extra);
    SoundI* sound = nullptr;
    EXPECT_EQ(mSystem->createSound(data, mode | extra, &info, &sound), TUNE_ERR_INVALID_PARAM);
    EXPECT_EQ(sound, nullptr);
    if (sound) sound->release();
  }
  SoundI* sound = nullptr;
  EXPECT_EQ(mSystem->createSoundInternal(data, mode, mSystem->mStreamBufferSize, mSystem->mStreamBufferUnit, &info,
                                         nullptr, true, &sound),
            TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(sound, nullptr);
  // The same options at their own size open the sound.
  info.cbsize = sizeof(info);
  ASSERT_EQ(mSystem->createSound(data, mode, &info, &sound), TUNE_OK);
  EXPECT_EQ(sound->release(), TUNE_OK);
}

TEST_F(SoundCreateTest, GameCallbacksReadEveryNameAndAnswer23ForAMissingOne) {
  start(true);
  SoundI* sound = reinterpret_cast<SoundI*>(0x1);
  EXPECT_EQ(mSystem->createSound("/no/such/sound.wav", TUNE_SOFTWARE_MIX, nullptr, &sound),
            TUNE_ERR_FILE_NOTFOUND);
  EXPECT_EQ(sound, nullptr);
  // A network-looking name still goes to the game's callbacks when they are installed.
  EXPECT_EQ(mSystem->createSound("HTTP://example.invalid/a.wav", TUNE_SOFTWARE_MIX, nullptr, &sound),
            TUNE_ERR_FILE_NOTFOUND);
  EXPECT_EQ(tunetest::gameFileCalls().opens, 2);
  ASSERT_EQ(mSystem->createSound(kWav.c_str(), TUNE_SOFTWARE_MIX, nullptr, &sound), TUNE_OK);
  EXPECT_EQ(tunetest::gameFileCalls().opens, 3);
  EXPECT_EQ(tunetest::gameFileCalls().closes, 1);
  char name[64];
  sound->getName(name, sizeof name);
  EXPECT_STREQ(name, "pcm16_mono.wav");
  TUNE::SoundGroupI* group = nullptr;
  sound->getSoundGroup(&group);
  EXPECT_EQ(group, mSystem->mMasterSoundGroup);
  EXPECT_EQ(sound->release(), TUNE_OK);
}

TEST_F(SoundCreateTest, NetworkNamesWithoutCallbacksPickTheNetworkFile) {
  start(false);
  SoundI* sound = nullptr;
  // Its refusals tell it apart from a disk file, which would not be found.
  EXPECT_EQ(mSystem->createSound("mms:\\\\radio/stream", TUNE_SOFTWARE_MIX, nullptr, &sound), TUNE_ERR_UNSUPPORTED);
  EXPECT_EQ(mSystem->createSound("HTTPS://radio/stream", TUNE_SOFTWARE_MIX, nullptr, &sound), TUNE_ERR_NET_CONNECT);
  EXPECT_EQ(mSystem->createSound("", TUNE_SOFTWARE_MIX, nullptr, &sound), TUNE_ERR_FILE_NOTFOUND);
}

// Names on disk that are no regular file, opened without the game's callbacks: each is refused at
// once as a file that cannot be opened, sample or stream, where a named pipe had the open wait for a
// writer for good.
TEST_F(SoundCreateTest, ANameThatIsNoRegularFileCannotBeOpenedAndIsNeverWaitedOn) {
  start(false);
  char pattern[] = "/tmp/tune_no_file_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  const std::string pipe = folder + "/pipe.wav";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string link = folder + "/link.wav";
  ASSERT_EQ(symlink(pipe.c_str(), link.c_str()), 0);
  const struct {
    const char* what;
    std::string path;
  } names[] = {{"a named pipe", pipe}, {"a link to a named pipe", link}, {"a folder", folder},
               {"a device", "/dev/zero"}};
  for (const auto& name : names) {
    for (const bool stream : {false, true}) {
      SCOPED_TRACE(std::string(name.what) + (stream ? ", streamed" : ""));
      std::atomic<bool> done{false};
      TUNE_RESULT result = TUNE_OK;
      TUNE::Sound* sound = nullptr;
      std::thread open([&] {
        result = stream ? TUNE_System_CreateStream(mHandle, name.path.c_str(), TUNE_LOOP_OFF, nullptr, &sound)
                        : TUNE_System_CreateSound(mHandle, name.path.c_str(), TUNE_LOOP_OFF, nullptr, &sound);
        done = true;
      });
      for (int waited = 0; waited < 500 && !done; ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const bool waited = !done;
      if (waited) {
        // Lets the waiting open go, so that the test ends.
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
      }
      open.join();
      EXPECT_FALSE(waited) << "the open waited for a writer";
      EXPECT_EQ(result, TUNE_ERR_FILE_NOTFOUND);
      EXPECT_EQ(sound, nullptr);
    }
  }
  unlink(link.c_str());
  unlink(pipe.c_str());
  rmdir(folder.c_str());
}

TEST_F(SoundCreateTest, MemoryPointSamplePlaysFromTheCallersBytes) {
  start(false);
  const std::vector<uint8_t> bytes = tunetest::readWholeFile(kWav);
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.length = static_cast<unsigned>(bytes.size());
  SoundI* sound = nullptr;
  ASSERT_EQ(mSystem->createSound(bytes.data(), TUNE_SOFTWARE_MIX | TUNE_OPENMEMORY_POINT, &info, &sound),
            TUNE_OK);
  auto* sample = static_cast<TUNE::SampleSoftware*>(sound);
  EXPECT_GE(sample->mData, bytes.data());
  EXPECT_LE(sample->mData + sample->mLengthBytes, bytes.data() + bytes.size());
  EXPECT_EQ(sample->mDataMemory, nullptr);
  EXPECT_EQ(sound->release(), TUNE_OK);
}

// The sample factory takes from the codec's record what the mode leaves open, and keeps one
// placement and one loop mode.
TEST_F(SoundCreateTest, SampleFactoryFillsInTheCodecsRecord) {
  start(false);
  TUNE::CodecWaveFormat wave{};
  std::strcpy(wave.name, "bell");
  wave.format = TUNE::TUNE_SOUND_FORMAT_PCM16;
  wave.channels = 2;
  wave.frequency = 22050;
  wave.lengthpcm = 1000;
  wave.loopstart = 100;  // no end: the last sample
  TUNE::SampleSoftware* sample = nullptr;
  EXPECT_EQ(mSystem->createSample(TUNE_SOFTWARE_MIX, &wave, nullptr), TUNE_ERR_INVALID_PARAM);
  ASSERT_EQ(mSystem->createSample(TUNE_SOFTWARE_MIX, &wave, &sample), TUNE_OK);
  EXPECT_EQ(sample->mLength, 1000u);
  EXPECT_EQ(sample->mLengthBytes, 4000u);
  EXPECT_EQ(sample->mChannels, 2);
  EXPECT_EQ(sample->mDefaultFrequency, 22050.0f);
  EXPECT_EQ(sample->mType, TUNE::TUNE_SOUND_TYPE_USER);
  EXPECT_EQ(sample->mMinDistance, 1.0f);
  EXPECT_EQ(sample->mMaxDistance, 10000.0f);
  uint32_t loopStart = 0, loopEnd = 0;
  ASSERT_EQ(sample->getLoopPoints(&loopStart, TUNE_TIMEUNIT_PCM, &loopEnd, TUNE_TIMEUNIT_PCM), TUNE_OK);
  EXPECT_EQ(loopStart, 100u);
  EXPECT_EQ(loopEnd, 999u);
  char name[16] = {};
  sample->getName(name, sizeof name);
  EXPECT_STREQ(name, "bell");
  EXPECT_EQ(sample->release(), TUNE_OK);

  constexpr uint32_t kSoftware = TUNE_SOFTWARE_MIX;
  const struct {
    uint32_t mode;
    uint32_t codec;
    uint32_t expected;
  } cases[] = {
      {kSoftware, 0, kSoftware | TUNE_2D | TUNE_LOOP_OFF},
      {kSoftware, TUNE_3D | TUNE_LOOP_BIDI, kSoftware | TUNE_3D | TUNE_LOOP_BIDI},
      {kSoftware | TUNE_2D | TUNE_LOOP_OFF, TUNE_3D | TUNE_LOOP_NORMAL, kSoftware | TUNE_2D | TUNE_LOOP_OFF},
      {kSoftware | TUNE_2D | TUNE_3D, 0, kSoftware | TUNE_3D | TUNE_LOOP_OFF},
      {kSoftware | TUNE_LOOP_NORMAL | TUNE_LOOP_BIDI, 0, kSoftware | TUNE_2D | TUNE_LOOP_NORMAL},
      {kSoftware | TUNE_DECODED_SAMPLE, TUNE_CREATECOMPRESSEDSAMPLE,
       kSoftware | TUNE_2D | TUNE_LOOP_OFF | TUNE_CREATECOMPRESSEDSAMPLE},
      // No output here has hardware channels: a hardware sample mixes in software.
      {TUNE_HARDWARE, 0, kSoftware | TUNE_2D | TUNE_LOOP_OFF},
      // Neither hardware nor software: the codec's placement.
      {0, kSoftware | TUNE_3D, kSoftware | TUNE_3D | TUNE_LOOP_OFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    wave.mode = c.codec;
    sample = nullptr;
    ASSERT_EQ(mSystem->createSample(c.mode | TUNE_NOSOUNDNAME, &wave, &sample), TUNE_OK);
    EXPECT_EQ(sample->mMode, c.expected | TUNE_NOSOUNDNAME);
    EXPECT_EQ(sample->mName, nullptr);
    EXPECT_EQ(sample->release(), TUNE_OK);
  }

  // An unknown length, and more channels than one sample holds.
  wave.mode = 0;
  sample = nullptr;
  wave.lengthpcm = 0xFFFFFFFFu;
  EXPECT_EQ(mSystem->createSample(kSoftware, &wave, &sample), TUNE_ERR_MEMORY);
  wave.lengthpcm = 1000;
  wave.channels = 17;
  EXPECT_EQ(mSystem->createSample(kSoftware, &wave, &sample), TUNE_ERR_TOOMANYCHANNELS);
  EXPECT_EQ(sample, nullptr);
}

// Samples (a stream's buffer too) are the software mixer's: a system without it makes none.
TEST(SampleFactory, SoundsNeedTheSoftwareMixer) {
  TUNE::System* system = nullptr;
  ASSERT_EQ(TUNE_System_Create(&system), TUNE_OK);
  ASSERT_EQ(TUNE_System_SetOutput(system, TUNE_OUTPUTTYPE_NOSOUND_NRT), TUNE_OK);
  ASSERT_EQ(TUNE_System_Init(system, 4, TUNE_INIT_NO_SOFTWARE | TUNE_INIT_STREAMS_IN_UPDATE, nullptr), TUNE_OK);
  TUNE::Sound* sound = nullptr;
  EXPECT_EQ(TUNE_System_CreateSound(system, kWav.c_str(), TUNE_DEFAULT, nullptr, &sound), TUNE_ERR_NEEDSSOFTWARE);
  EXPECT_EQ(sound, nullptr);
  EXPECT_EQ(TUNE_System_Release(system), TUNE_OK);
}

// Speaker map codes 1..3 select a fixed channel map for samples and for a stream's buffer; other
// codes leave the default placement.
TEST_F(SoundCreateTest, SpeakerMapCodesSelectAChannelMap) {
  start(false);
  const struct {
    int code;
    uint32_t map;
  } cases[] = {{0, 0},
               {1, SoundI::kChannelMapMono},
               {2, SoundI::kChannelMapStereo},
               {3, SoundI::kChannelMapSurround},
               {4, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    TUNE_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.speakermap = c.code;
    SoundI* sample = nullptr;
    ASSERT_EQ(mSystem->createSound(kWav.c_str(), TUNE_SOFTWARE_MIX, &info, &sample), TUNE_OK);
    EXPECT_EQ(sample->mChannelMap, c.map);
    EXPECT_EQ(sample->release(), TUNE_OK);
    SoundI* stream = nullptr;
    ASSERT_EQ(mSystem->createStream(kWav.c_str(), TUNE_SOFTWARE_MIX, &info, &stream), TUNE_OK);
    EXPECT_EQ(static_cast<TUNE::Stream*>(stream)->mSample->mChannelMap, c.map);
    EXPECT_EQ(stream->release(), TUNE_OK);
  }
}

TEST_F(SoundCreateTest, ReleasingTwiceThroughTheHandleNeverTouchesTheFreedSound) {
  start(false);
  SoundI* sound = nullptr;
  ASSERT_EQ(mSystem->createSound(kWav.c_str(), TUNE_SOFTWARE_MIX, nullptr, &sound), TUNE_OK);
  TUNE::Sound* handle = sound->handle();
  EXPECT_EQ(handle->release(), TUNE_OK);
  EXPECT_EQ(handle->release(), TUNE_ERR_INVALID_HANDLE);
}

// Completion records of the non-blocking opens, in the order they came.
std::vector<std::pair<SoundI*, TUNE_RESULT>> gCompleted;
std::atomic<int> gCompletedCount{0};
TUNE_RESULT recordCompletion(SoundI* sound, TUNE_RESULT result) {
  gCompleted.emplace_back(sound, result);
  ++gCompletedCount;
  return TUNE_OK;
}

bool waitForCompletions(int count) {
  for (int i = 0; i < 5000 && gCompletedCount.load() < count; ++i) TUNE_OS_Time_Sleep(2);
  return gCompletedCount.load() >= count;
}

TEST_F(SoundCreateTest, NonBlockingOpensCompleteInOrderAndAMissingFileEndsInError) {
  start(true);
  gCompleted.clear();
  gCompletedCount = 0;
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.nonblockcallback = recordCompletion;
  SoundI* missing = nullptr;
  SoundI* present = nullptr;
  ASSERT_EQ(mSystem->createSound("/no/such/sound.wav", TUNE_SOFTWARE_MIX | TUNE_NONBLOCKING, &info, &missing),
            TUNE_OK);
  ASSERT_EQ(mSystem->createStream(kWav.c_str(), TUNE_SOFTWARE_MIX | TUNE_NONBLOCKING, &info, &present),
            TUNE_OK);
  ASSERT_NE(missing, nullptr);
  ASSERT_TRUE(waitForCompletions(2));
  ASSERT_EQ(gCompleted.size(), 2u);
  EXPECT_EQ(gCompleted[0], std::make_pair(missing, TUNE_ERR_FILE_NOTFOUND));
  EXPECT_EQ(gCompleted[1], std::make_pair(present, TUNE_OK));

  int state = -1;
  EXPECT_EQ(missing->handle()->getOpenState(&state, nullptr, nullptr, nullptr), TUNE_ERR_FILE_NOTFOUND);
  EXPECT_EQ(state, TUNE_OPENSTATE_ERROR);
  uint32_t length = 0;
  EXPECT_EQ(missing->handle()->getLength(&length, TUNE_TIMEUNIT_PCM), TUNE_ERR_NOTREADY);
  for (int i = 0; i < 5000 && present->hasFlag(SoundI::kBusy); ++i) TUNE_OS_Time_Sleep(2);
  EXPECT_EQ(present->handle()->getOpenState(&state, nullptr, nullptr, nullptr), TUNE_OK);
  EXPECT_EQ(state, TUNE_OPENSTATE_READY);
  EXPECT_EQ(present->handle()->getLength(&length, TUNE_TIMEUNIT_PCM), TUNE_OK);
  EXPECT_EQ(length, 16538u);
  EXPECT_EQ(missing->handle()->release(), TUNE_OK);
  EXPECT_EQ(present->handle()->release(), TUNE_OK);
}

// An open callback that holds the non-blocking open until the test lets it go.
std::atomic<bool> gOpenEntered{false};
std::atomic<bool> gOpenMayFinish{false};
std::atomic<int> gSequence{0};
std::atomic<int> gCompletionStep{0};
TUNE_RESULT heldOpen(const char* name, int unicode, unsigned* size, void** handle, void** userData) {
  gOpenEntered = true;
  for (int i = 0; i < 5000 && !gOpenMayFinish.load(); ++i) TUNE_OS_Time_Sleep(2);
  return tunetest::gameOpen(name, unicode, size, handle, userData);
}
TUNE_RESULT noteCompletion(SoundI*, TUNE_RESULT) {
  gCompletionStep = ++gSequence;
  return TUNE_OK;
}

TEST_F(SoundCreateTest, ReleaseDuringANonBlockingOpenWaitsForIt) {
  start(false);
  gOpenEntered = gOpenMayFinish = false;
  gSequence = gCompletionStep = 0;
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.useropen = heldOpen;
  info.userclose = tunetest::gameClose;
  info.userread = tunetest::gameRead;
  info.userseek = tunetest::gameSeek;
  info.nonblockcallback = noteCompletion;
  SoundI* sound = nullptr;
  ASSERT_EQ(mSystem->createSound(kWav.c_str(), TUNE_SOFTWARE_MIX | TUNE_NONBLOCKING, &info, &sound), TUNE_OK);
  for (int i = 0; i < 5000 && !gOpenEntered.load(); ++i) TUNE_OS_Time_Sleep(2);
  ASSERT_TRUE(gOpenEntered.load());
  int releaseStep = 0;
  TUNE_RESULT released = TUNE_ERR_INTERNAL;
  std::thread releaser([&] {
    released = sound->handle()->release();
    releaseStep = ++gSequence;
  });
  gOpenMayFinish = true;
  releaser.join();
  EXPECT_EQ(released, TUNE_OK);
  EXPECT_GT(gCompletionStep.load(), 0);
  EXPECT_GT(releaseStep, gCompletionStep.load());
}

}  // namespace

namespace {

class SoundCloseTest : public tunetest::SoundSystemTest {};

TEST_F(SoundCloseTest, SoundsLeftOpenAreReleasedWithTheirSystem) {
  start(true);
  TUNE::Sound* sample = nullptr;
  TUNE::Sound* stream = nullptr;
  ASSERT_EQ(TUNE_System_CreateSound(mHandle, kWav.c_str(), TUNE_SOFTWARE_MIX, nullptr, &sample), TUNE_OK);
  ASSERT_EQ(TUNE_System_CreateStream(mHandle, kWav.c_str(), TUNE_SOFTWARE_MIX, nullptr, &stream), TUNE_OK);
  unsigned int length = 0;
  EXPECT_EQ(TUNE_Sound_GetLength(stream, &length, TUNE_TIMEUNIT_PCM), TUNE_OK);
  EXPECT_EQ(length, 16538u);
  // The system release (in TearDown) closes the stream's file and frees both.
}

}  // namespace

namespace {

// The song formats read their whole file at the open and play from memory, so that their streams
// keep no read-ahead buffer and start no file thread to fill one; a stream of samples does.
struct SongStream {
  const char* name;
  const char* path;
  bool readsAhead;
};

std::atomic<int> gFileThreadStarts{0};

class SongStreamTest : public tunetest::SoundSystemTest, public ::testing::WithParamInterface<SongStream> {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    gFileThreadStarts = 0;
    TUNE::gGlobal->mThreadEventCallback = [](SystemI*, int, TUNE_OS_THREAD, const char* name) {
      if (std::string(name) == "TUNE file thread") ++gFileThreadStarts;
    };
  }
  void TearDown() override {
    TUNE::gGlobal->mThreadEventCallback = nullptr;
    SoundSystemTest::TearDown();
  }
};

TEST_P(SongStreamTest, ReadsAheadOnlyWhenItReadsWhilePlaying) {
  const SongStream& c = GetParam();
  start();
  const std::string collection = AL_IN_BUILD("fixtures/sound_midi/tones.dls");
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.dlsname = collection.c_str();
  TUNE::Sound* stream = nullptr;
  ASSERT_EQ(TUNE_System_CreateStream(mHandle, (std::string(AL_FIXTURE_DIR) + c.path).c_str(), TUNE_LOOP_OFF, &info,
                                     &stream),
            TUNE_OK);
  TUNE::Channel* channel = nullptr;
  ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, stream, 0, &channel), TUNE_OK);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
  int playing = 0;
  EXPECT_EQ(TUNE_Channel_IsPlaying(channel, &playing), TUNE_OK);
  EXPECT_EQ(playing, 1);
  EXPECT_EQ(gFileThreadStarts.load(), c.readsAhead ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SongStreamTest,
    ::testing::Values(SongStream{"Mod", "/sound_modules/busy.mod", false},
                      SongStream{"S3M", "/sound_modules/busy.s3m", false}, SongStream{"XM", "/sound_xm/busy.xm", false},
                      SongStream{"IT", "/sound_it/busy.it", false}, SongStream{"Midi", "/sound_midi/scale.mid", false},
                      SongStream{"Wav", "/sound_wav/pcm16_mono.wav", true}),
    [](const ::testing::TestParamInfo<SongStream>& info) { return std::string(info.param.name); });

}  // namespace
