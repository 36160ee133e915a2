// The system object through the public entry points: creation and the list of systems, init and
// its failure path, update and close with the outputs that need no device.
#include "sound/core/tune_system.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sound/core/tune.h"
#include "sound/core/tune_channelgroupi.h"
#include "sound/core/tune_output.h"
#include "sound/core/tune_soundgroupi.h"
#include "sound/dsp/tune_dspi.h"
#include "tests/sound/core/tune_sound_test_support.h"
#include "tests/sound/support/tune_test_clock.h"

namespace {

using TUNE::System;
using TUNE::SystemI;

// Passed to init as the channel count where a test does not care about the limit; the mixer test
// also expects it back unchanged in mMaxChannels.
constexpr int kFrameworkChannels = 32;
// 4096 bytes: 1024 frames of two channels at two bytes a sample. Data chunks written by the mixer
// thread are checked as whole multiples of it.
constexpr unsigned kBlockBytes = 1024 * 2 * 2;  // one block of 16-bit stereo

// Goes through the same validation as the public entry points, so a handle that is not live gives
// null. Most tests use the result without a check and so depend on create() having succeeded.
SystemI* internal(System* system) {
  SystemI* found = nullptr;
  return System::validate(system, &found) == TUNE_OK ? found : nullptr;
}

using tunetest::le16;
using tunetest::le32;

// The fixture owns what a test leaves behind: systems still in mSystems are released at tear-down
// and paths in mFiles removed. A test that releases a system itself has to take it out with
// forget(), because a second release returns TUNE_ERR_INVALID_HANDLE and would fail the tear-down.
class SystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/tune_system_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mFolder = pattern;
  }
  void TearDown() override {
    // Systems go first so that no output still holds a file when the files are removed. rmdir
    // removes only an empty folder, so a file a test writes there must have been registered
    // through file().
    for (System* system : mSystems) EXPECT_EQ(TUNE_System_Release(system), TUNE_OK);
    for (const std::string& file : mFiles) std::remove(file.c_str());
    rmdir(mFolder.c_str());
  }
  System* create() {
    System* system = nullptr;
    // EXPECT and not ASSERT, because the fatal form cannot be used in a function that returns a
    // value. After a failure the caller gets whatever pointer the call left, and null is kept out
    // of the list.
    EXPECT_EQ(TUNE_System_Create(&system), TUNE_OK);
    if (system) mSystems.push_back(system);
    return system;
  }
  // Drops the pointer from the tear-down list without releasing it; the caller still has to do
  // that.
  void forget(System* system) { std::erase(mSystems, system); }
  // Only registers and returns the path. A file that was never created does no harm, since the
  // result of std::remove is ignored.
  std::string file(const char* name) {
    mFiles.push_back(mFolder + "/" + name);
    return mFiles.back();
  }

  std::string mFolder;
  std::vector<System*> mSystems;
  std::vector<std::string> mFiles;
};

TEST_F(SystemTest, WavWriterNonRealTimeWritesOneSilentBlockPerUpdate) {
  System* system = create();
  std::string path = file("out.wav");
  ASSERT_EQ(TUNE_System_SetOutput(system, TUNE_OUTPUTTYPE_WAVWRITER_NRT), TUNE_OK);
  // The last argument carries the name of the file to write; data() is used because it gives a
  // non-const pointer.
  ASSERT_EQ(TUNE_System_Init(system, kFrameworkChannels, TUNE_INIT_NORMAL, path.data()), TUNE_OK);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(TUNE_System_Update(system), TUNE_OK);
  // The release comes before the read, so the checks see the file as it stands once the output has
  // been closed.
  forget(system);
  ASSERT_EQ(TUNE_System_Release(system), TUNE_OK);

  std::vector<uint8_t> wav = tunetest::readWholeFile(path);
  // The header takes 68 bytes: 12 for RIFF and WAVE, 8 + 40 for the fmt chunk and 8 for the data
  // chunk's own header. Ten updates of 4096 bytes make the 40960 that follow.
  ASSERT_EQ(wav.size(), 68u + 40960u);
  EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
  // A RIFF size leaves out the first eight bytes of the file: 40960 + 68 - 8 = 40960 + 60.
  EXPECT_EQ(le32(wav, 4), 40960u + 60u);
  EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
  // The fmt body starts at byte 20 and is 40 bytes long, which is why the data chunk is looked for
  // at byte 60 and its size at byte 64.
  EXPECT_EQ(le32(wav, 16), 40u);
  EXPECT_EQ(le16(wav, 20), 1);  // integer PCM
  EXPECT_EQ(le16(wav, 22), 2);
  EXPECT_EQ(le32(wav, 24), 24000u);
  // Bytes per second are the rate times the four bytes of a stereo frame, 96000 here; the block
  // alignment below is the same four bytes.
  EXPECT_EQ(le32(wav, 28), 24000u * 4);
  EXPECT_EQ(le16(wav, 32), 4);
  EXPECT_EQ(le16(wav, 34), 16);
  EXPECT_EQ(std::memcmp(wav.data() + 60, "data", 4), 0);
  EXPECT_EQ(le32(wav, 64), 40960u);
  // Nothing is played, so every sample must be zero. ASSERT stops at the first wrong byte instead
  // of reporting thousands.
  for (size_t i = 68; i < wav.size(); ++i) ASSERT_EQ(wav[i], 0) << "at byte " << i;
}

TEST_F(SystemTest, InitWithTheFrameworkValuesBuildsTheMixer) {
  System* system = create();
  ASSERT_EQ(TUNE_System_SetOutput(system, TUNE_OUTPUTTYPE_NOSOUND_NRT), TUNE_OK);
  ASSERT_EQ(TUNE_System_Init(system, kFrameworkChannels, TUNE_INIT_NORMAL, nullptr), TUNE_OK);
  SystemI* s = internal(system);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->mOutputRate, 24000);
  EXPECT_EQ(s->mOutputChannels, 2);
  unsigned blockLength = 0;
  int blocks = 0;
  s->getDSPBufferSize(&blockLength, &blocks);
  EXPECT_EQ(blockLength, 1024u);
  EXPECT_EQ(blocks, 4);
  ASSERT_NE(s->mDSPSoundCard, nullptr);
  ASSERT_NE(s->mDSPChannelGroupTarget, nullptr);
  // TUNE_INIT_NORMAL does not ask for streams in the update, so a stream thread runs. The test
  // with zero channels passes TUNE_INIT_STREAMS_IN_UPDATE and expects none.
  EXPECT_TRUE(s->mStreamThreadActive);
  EXPECT_NE(s->mEmulated, nullptr);
  EXPECT_EQ(s->mMaxChannels, kFrameworkChannels);

  TUNE::ChannelGroup* channelGroup = nullptr;
  TUNE::SoundGroup* soundGroup = nullptr;
  ASSERT_EQ(TUNE_System_GetMasterChannelGroup(system, &channelGroup), TUNE_OK);
  ASSERT_EQ(TUNE_System_GetMasterSoundGroup(system, &soundGroup), TUNE_OK);
  EXPECT_STREQ(s->mMasterChannelGroup->mName, "TUNE master group");
  EXPECT_STREQ(s->mMasterSoundGroup->mName, "TUNE master group");
  EXPECT_EQ(TUNE_ChannelGroup_SetPaused(channelGroup, 1), TUNE_OK);
  EXPECT_TRUE(s->mMasterChannelGroup->mPaused);
  // Both master groups belong to the system: an attempt to release one through its handle is
  // refused, and the update further down still mixes through the channel group's unit.
  EXPECT_EQ(TUNE_SoundGroup_Release(soundGroup), TUNE_ERR_INVALID_HANDLE);
  EXPECT_EQ(channelGroup->release(), TUNE_ERR_INVALID_HANDLE);

  // One update mixes one block through the soundcard unit, which by then has the target unit as its
  // input, and the target the master group's unit.
  ASSERT_EQ(TUNE_System_Update(system), TUNE_OK);
  // The clock counts frames and not blocks or bytes, so one update of the non-real-time output
  // moves it from 0 to 1024.
  EXPECT_EQ(s->mDSPClock.load(), 1024u);
  TUNE::DSPI* input = nullptr;
  ASSERT_EQ(s->mDSPSoundCard->getInput(0, &input, nullptr, true), TUNE_OK);
  EXPECT_EQ(input, s->mDSPChannelGroupTarget);
  ASSERT_EQ(s->mDSPChannelGroupTarget->getInput(0, &input, nullptr, true), TUNE_OK);
  EXPECT_EQ(input, s->mMasterChannelGroup->mDSPHead);
  EXPECT_STREQ(input->mDescription.name, "ChannelGroup:TUNE master group");
  EXPECT_EQ(input->mDefaultFrequency, 24000.0f);
}

TEST_F(SystemTest, SixteenthSystemIsRefusedAndAFreedIndexIsReused) {
  std::vector<System*> systems;
  for (int i = 0; i < 15; ++i) systems.push_back(create());
  // Indices start at 1 and are handed out in order of creation, so the fifteen systems hold 1 to
  // 15.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(internal(systems[i])->mIndex, i + 1);

  // Starts as a non-null address that is no system, so the null check below proves that a failed
  // create clears the caller's pointer.
  System* sixteenth = reinterpret_cast<System*>(&systems);
  EXPECT_EQ(TUNE_System_Create(&sixteenth), TUNE_ERR_MEMORY);
  EXPECT_EQ(sixteenth, nullptr);

  // The element at 6 holds index 7. With the other fourteen still alive, 7 is the only free index,
  // so the next system has to take it.
  forget(systems[6]);
  ASSERT_EQ(TUNE_System_Release(systems[6]), TUNE_OK);
  System* again = create();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(internal(again)->mIndex, 7);
  SystemI* byIndex = nullptr;
  EXPECT_EQ(SystemI::getInstance(7, &byIndex), TUNE_OK);
  EXPECT_EQ(byIndex, internal(again));
  EXPECT_EQ(SystemI::getInstance(16, &byIndex), TUNE_ERR_INVALID_PARAM);
}

TEST_F(SystemTest, EntriesCheckTheSystemAgainstTheListOfLiveSystems) {
  System* first = create();
  System* second = create();
  // The second walks past the first; after the first is gone it still validates.
  int driver = -1;
  EXPECT_EQ(TUNE_System_GetDriver(second, &driver), TUNE_OK);
  // No system is created between this release and the checks on the stale pointer: a new one could
  // be given the same address and make it valid again.
  forget(first);
  ASSERT_EQ(TUNE_System_Release(first), TUNE_OK);
  EXPECT_EQ(TUNE_System_GetDriver(second, &driver), TUNE_OK);

  // A released system, any other address and null are refused before anything is read.
  EXPECT_EQ(TUNE_System_Init(first, 32, 0, nullptr), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(TUNE_System_Update(first), TUNE_ERR_INVALID_PARAM);
  // Release answers a bad handle with TUNE_ERR_INVALID_HANDLE, where init and update answer the
  // same pointer with TUNE_ERR_INVALID_PARAM.
  EXPECT_EQ(TUNE_System_Release(first), TUNE_ERR_INVALID_HANDLE);
  EXPECT_EQ(TUNE_System_Release(nullptr), TUNE_ERR_INVALID_HANDLE);
  EXPECT_EQ(TUNE_System_Init(nullptr, 32, 0, nullptr), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(TUNE_System_Create(nullptr), TUNE_ERR_INVALID_PARAM);
  // The second system is live but was never initialised, so it passes validation and fails on its
  // state, with a different error.
  EXPECT_EQ(TUNE_System_Update(second), TUNE_ERR_UNINITIALIZED);
  EXPECT_EQ(TUNE_Memory_GetStats(nullptr, nullptr, 0), TUNE_OK);
  unsigned current = 0, peak = 0;
  EXPECT_EQ(TUNE_Memory_GetStats(&current, &peak, 1), TUNE_OK);
  EXPECT_GE(peak, current);
  EXPECT_GT(current, 0u);
}

TEST_F(SystemTest, ChannelCountsOutsideTheRangeAreRefused) {
  System* system = create();
  ASSERT_EQ(TUNE_System_SetOutput(system, TUNE_OUTPUTTYPE_NOSOUND_NRT), TUNE_OK);
  // The accepted range is 0 to 4095. Both ends are tried below, and 4096 and -1 are the nearest
  // values outside it. The refusals leave the selected output usable, since the next init succeeds
  // without choosing it again.
  EXPECT_EQ(TUNE_System_Init(system, 4096, 0, nullptr), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(TUNE_System_Init(system, -1, 0, nullptr), TUNE_ERR_INVALID_PARAM);
  ASSERT_EQ(TUNE_System_Init(system, 0, TUNE_INIT_STREAMS_IN_UPDATE, nullptr), TUNE_OK);
  SystemI* s = internal(system);
  // With zero channels there is no emulated channel pool to build, and init still succeeds.
  EXPECT_EQ(s->mEmulated, nullptr);
  EXPECT_FALSE(s->mStreamThreadActive);
  // Unlike a release, close keeps the object alive: the same system is given an output and
  // initialised again below.
  EXPECT_EQ(s->close(), TUNE_OK);
  ASSERT_EQ(TUNE_System_SetOutput(system, TUNE_OUTPUTTYPE_NOSOUND_NRT), TUNE_OK);
  EXPECT_EQ(TUNE_System_Init(system, 4095, 0, nullptr), TUNE_OK);
}

TEST_F(SystemTest, SecondInitIsRefusedAndLeavesTheFirstIntact) {
  System* system = create();
  ASSERT_EQ(TUNE_System_SetOutput(system, TUNE_OUTPUTTYPE_NOSOUND_NRT), TUNE_OK);
  ASSERT_EQ(TUNE_System_Init(system, 8, 0, nullptr), TUNE_OK);
  SystemI* s = internal(system);
  // Kept to compare after the refused calls; a second init that rebuilt the mixer would leave a
  // different unit here.
  TUNE::DSPI* soundCard = s->mDSPSoundCard;
  EXPECT_EQ(TUNE_System_Init(system, 8, 0, nullptr), TUNE_ERR_INITIALIZED);
  EXPECT_EQ(TUNE_System_SetOutput(system, TUNE_OUTPUTTYPE_NOSOUND), TUNE_ERR_INITIALIZED);
  EXPECT_EQ(s->setSpeakerMode(TUNE::TUNE_SPEAKERMODE_QUAD), TUNE_ERR_INITIALIZED);
  EXPECT_TRUE(s->mInitialised);
  EXPECT_EQ(s->mDSPSoundCard, soundCard);
  EXPECT_EQ(TUNE_System_Update(system), TUNE_OK);
}

TEST_F(SystemTest, FailedOutputInitLeavesTheSystemRetryable) {
  System* system = create();
  SystemI* s = internal(system);
  // Quad is set so that the checks after the failure can tell a kept setting from a reset one:
  // four output channels, where the default stereo would show two.
  ASSERT_EQ(s->setSpeakerMode(TUNE::TUNE_SPEAKERMODE_QUAD), TUNE_OK);
  ASSERT_EQ(TUNE_System_SetOutput(system, TUNE_OUTPUTTYPE_WAVWRITER), TUNE_OK);
  // The real-time writer creates its file at init: a folder that does not exist fails it.
  std::string missing = mFolder + "/no/such/folder/out.wav";
  EXPECT_EQ(TUNE_System_Init(system, 32, 0, missing.data()), TUNE_ERR_FILE_NOTFOUND);
  EXPECT_FALSE(s->mInitialised);
  EXPECT_EQ(s->mSpeakerMode, TUNE::TUNE_SPEAKERMODE_QUAD);
  EXPECT_EQ(s->mOutputChannels, 4);
  EXPECT_EQ(s->mOutputRate, 24000);
  EXPECT_EQ(s->mOutputFormat, TUNE::TUNE_SOUND_FORMAT_PCM16);
  // The failed init drops the output, so a retry has to select one again, as is done below before
  // the second init.
  EXPECT_EQ(s->mOutput, nullptr);
  EXPECT_EQ(TUNE_System_Update(system), TUNE_ERR_UNINITIALIZED);

  ASSERT_EQ(s->setSpeakerMode(TUNE::TUNE_SPEAKERMODE_STEREO), TUNE_OK);
  ASSERT_EQ(TUNE_System_SetOutput(system, TUNE_OUTPUTTYPE_NOSOUND_NRT), TUNE_OK);
  ASSERT_EQ(TUNE_System_Init(system, 32, 0, nullptr), TUNE_OK);
  EXPECT_EQ(TUNE_System_Update(system), TUNE_OK);
}

TEST_F(SystemTest, OutputSelectionAndDriverQueries) {
  System* system = create();
  SystemI* s = internal(system);
  EXPECT_EQ(TUNE_System_SetOutput(system, 99), TUNE_ERR_PLUGIN_MISSING);
  EXPECT_EQ(s->mOutput, nullptr);
  ASSERT_EQ(TUNE_System_SetOutput(system, TUNE_OUTPUTTYPE_NOSOUND), TUNE_OK);
  // Selecting the type already in use must keep the same output object, which comparing the
  // pointers shows.
  TUNE::Output* selected = s->mOutput;
  EXPECT_EQ(TUNE_System_SetOutput(system, TUNE_OUTPUTTYPE_NOSOUND), TUNE_OK);
  EXPECT_EQ(s->mOutput, selected);
  // A type no output has releases the one selected before.
  EXPECT_EQ(TUNE_System_SetOutput(system, 99), TUNE_ERR_PLUGIN_MISSING);
  EXPECT_EQ(s->mOutput, nullptr);

  const struct {
    int type;
    const char* name;
  } outputs[] = {
      {TUNE_OUTPUTTYPE_NOSOUND, "NoSound Driver"},
      {TUNE_OUTPUTTYPE_NOSOUND_NRT, "NoSound Driver"},
      {TUNE_OUTPUTTYPE_WAVWRITER, "tuneoutput.wav"},
      {TUNE_OUTPUTTYPE_WAVWRITER_NRT, "tuneoutput.wav"},
  };
  for (const auto& output : outputs) {
    SCOPED_TRACE(output.type);
    ASSERT_EQ(TUNE_System_SetOutput(system, output.type), TUNE_OK);
    int count = 0;
    EXPECT_EQ(TUNE_System_GetNumDrivers(system, &count), TUNE_OK);
    EXPECT_EQ(count, 1);
    char name[64] = {};
    EXPECT_EQ(TUNE_System_GetDriverInfo(system, 0, name, sizeof name, nullptr), TUNE_OK);
    EXPECT_STREQ(name, output.name);
    // Filled with x so that a terminator in the last place must have come from the call. Five
    // bytes hold four characters and the zero, so both names in the table are cut short.
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(TUNE_System_GetDriverInfo(system, 0, small, sizeof small, nullptr), TUNE_OK);
    EXPECT_EQ(small[4], '\0');
    EXPECT_EQ(TUNE_System_GetDriverInfo(system, 1, name, sizeof name, nullptr), TUNE_ERR_INVALID_PARAM);
    EXPECT_EQ(TUNE_System_GetDriverInfo(system, -1, name, sizeof name, nullptr), TUNE_ERR_INVALID_PARAM);
  }
  EXPECT_EQ(TUNE_System_GetNumDrivers(system, nullptr), TUNE_ERR_INVALID_PARAM);
}

TEST_F(SystemTest, FileSystemCallbacksNeedOpenCloseAndAWayToRead) {
  // The lambdas capture nothing, so they convert to the plain function pointers the call takes.
  // They only have to be non-null, as no file is opened here.
  auto open = [](const char*, int, unsigned*, void**, void**) { return TUNE_OK; };
  auto close = [](void*, void*) { return TUNE_OK; };
  auto read = [](void*, void*, unsigned, unsigned*, void*) { return TUNE_OK; };
  auto seek = [](void*, unsigned, void*) { return TUNE_OK; };
  System* system = create();
  SystemI* s = internal(system);
  ASSERT_EQ(TUNE_System_SetFileSystem(system, open, close, read, seek, nullptr, nullptr, -1), TUNE_OK);
  EXPECT_TRUE(s->mUserFilesActive);
  // A block alignment of -1 selects 2048, while the explicit 512 below is stored as given.
  EXPECT_EQ(s->mFileBlockAlign, 2048);
  // Without seek and without an asynchronous read every callback is cleared.
  ASSERT_EQ(TUNE_System_SetFileSystem(system, open, close, read, nullptr, nullptr, nullptr, 512), TUNE_OK);
  // The incomplete set also clears the complete one installed before it. The alignment passed in
  // the same call is still stored.
  EXPECT_FALSE(s->mUserFilesActive);
  EXPECT_EQ(s->mUserFileCallbacks.open, nullptr);
  EXPECT_EQ(s->mFileBlockAlign, 512);
}

TEST_F(SystemTest, SoundGroupsKeepTheirVolumeInRange) {
  System* system = create();
  ASSERT_EQ(TUNE_System_SetOutput(system, TUNE_OUTPUTTYPE_NOSOUND_NRT), TUNE_OK);
  ASSERT_EQ(TUNE_System_Init(system, 4, TUNE_INIT_STREAMS_IN_UPDATE, nullptr), TUNE_OK);
  TUNE::SoundGroup* group = nullptr;
  ASSERT_EQ(TUNE_System_CreateSoundGroup(system, "effects", &group), TUNE_OK);
  // Volumes are clamped to the range 0 to 1 and not refused: 1.5 is stored as 1, -0.2 as 0, and
  // 0.25 is kept exactly.
  const struct { float in, stored; } cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}};
  for (const auto& c : cases) {
    // Starts outside the valid range, so a getter that wrote nothing would fail the comparison.
    float volume = -1.0f;
    ASSERT_EQ(TUNE_SoundGroup_SetVolume(group, c.in), TUNE_OK);
    ASSERT_EQ(TUNE_SoundGroup_GetVolume(group, &volume), TUNE_OK);
    EXPECT_EQ(volume, c.stored);
  }
  EXPECT_EQ(TUNE_SoundGroup_GetVolume(group, nullptr), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(TUNE_SoundGroup_GetVolume(nullptr, nullptr), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(TUNE_SoundGroup_Release(group), TUNE_OK);
  // A group left alive goes with its system.
  ASSERT_EQ(TUNE_System_CreateSoundGroup(system, nullptr, &group), TUNE_OK);
}

// The real-time silent output's mixer thread runs on the test clock: 300 ms of play position
// cover seven blocks of 1024 frames at 24000 Hz.
TEST_F(SystemTest, PolledOutputKeepsMixingAsThePlayPositionMoves) {
  // Created before the system, so that the mixer thread finds the test clock in place from its
  // first sleep.
  tunetest::TestClock clock;
  System* system = create();
  SystemI* s = internal(system);
  ASSERT_EQ(TUNE_System_SetOutput(system, TUNE_OUTPUTTYPE_NOSOUND), TUNE_OK);
  ASSERT_EQ(TUNE_System_Init(system, 32, TUNE_INIT_STREAMS_IN_UPDATE, nullptr), TUNE_OK);
  // The mixer thread is the only sleeper: each poll ends in one sleep of its 10 ms period.
  ASSERT_TRUE(clock.waitForSleeps(1));
  // Taken after the first sleep, so blocks mixed while the output started up are not counted as
  // progress.
  const uint64_t before = s->mDSPClock.load();
  for (uint64_t step = 1; step <= 30; ++step) {
    clock.advanceMs(10);
    // Keeps test and thread in step: the sleep awaited before the loop is the first, so after
    // advance number 30 the count must reach 31. Without the wait the clock could run ahead of the
    // polls.
    ASSERT_TRUE(clock.waitForSleeps(step + 1));
  }
  const uint64_t blocks = (s->mDSPClock.load() - before) / 1024;
  // 300 ms at 24000 Hz are 7200 frames, a little over seven blocks. The bounds leave room for
  // where the play position stood within a block at the start.
  EXPECT_GE(blocks, 5u);
  EXPECT_LE(blocks, 8u);
  // Let the thread's last sleep end so that close can stop it.
  clock.setMode(tunetest::TestClock::Mode::kAutomatic);
  // The clock is local and is gone before TearDown runs, so the system is released here while the
  // clock still exists.
  forget(system);
  EXPECT_EQ(TUNE_System_Release(system), TUNE_OK);
}

// The real-time writer appends each block the mixer thread fills as the clock moves on.
TEST_F(SystemTest, RealTimeWavWriterAppendsEveryMixedBlock) {
  std::string path = file("live.wav");
  {
    tunetest::TestClock clock;
    System* system = create();
    SystemI* s = internal(system);
    ASSERT_EQ(TUNE_System_SetOutput(system, TUNE_OUTPUTTYPE_WAVWRITER), TUNE_OK);
    ASSERT_EQ(TUNE_System_Init(system, 32, TUNE_INIT_STREAMS_IN_UPDATE, path.data()), TUNE_OK);
    ASSERT_TRUE(clock.waitForSleeps(1));
    // Twenty steps of 10 ms are 4800 frames, between four and five blocks, enough for the writer
    // to append several.
    for (uint64_t step = 1; step <= 20; ++step) {
      clock.advanceMs(10);
      ASSERT_TRUE(clock.waitForSleeps(step + 1));
    }
    // Read before the release, which ends the life of the object s points to.
    const uint64_t frames = s->mDSPClock.load();
    clock.setMode(tunetest::TestClock::Mode::kAutomatic);
    forget(system);
    ASSERT_EQ(TUNE_System_Release(system), TUNE_OK);
    ASSERT_GT(frames, 0u);
  }
  std::vector<uint8_t> wav = tunetest::readWholeFile(path);
  ASSERT_GT(wav.size(), 68u);
  const uint32_t data = le32(wav, 64);
  // The number of blocks depends on the thread, so the size in the header is checked against the
  // real file length and not a fixed figure. The remainder check then shows that no block was
  // written in part.
  EXPECT_EQ(wav.size(), 68u + data);
  EXPECT_EQ(data % kBlockBytes, 0u);
  EXPECT_EQ(le32(wav, 4), data + 60u);
}

TEST_F(SystemTest, TheUpdatesOfACloseRenderNothing) {
  System* system = create();
  SystemI* s = internal(system);
  ASSERT_EQ(TUNE_System_SetOutput(system, TUNE_OUTPUTTYPE_NOSOUND_NRT), TUNE_OK);
  ASSERT_EQ(TUNE_System_Init(system, 2, TUNE_INIT_STREAMS_IN_UPDATE, nullptr), TUNE_OK);
  ASSERT_EQ(TUNE_System_Update(system), TUNE_OK);
  // The non-real-time output renders one block in each ordinary update, which gives the value that
  // must not move during the close.
  EXPECT_EQ(s->mDSPClock.load(), 1024u);
  ASSERT_EQ(s->close(), TUNE_OK);
  EXPECT_FALSE(s->mInitialised);
  // Had an update run by close rendered, the clock would show 2048 or more. Reading s is still
  // valid because the system itself is released only at tear-down.
  EXPECT_EQ(s->mDSPClock.load(), 1024u);
}

}  // namespace
