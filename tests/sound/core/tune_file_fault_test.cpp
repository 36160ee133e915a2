// A device that fails: a read that fails, an asynchronous read cut off by a stop, and a seek that
// fails right after the open. Everything goes through the public calls and the file callbacks a
// game installs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sound/core/tune.h"
#include "sound/core/tune_sound_types.h"
#include "tests/sound/core/tune_sound_test_support.h"
#include "tests/sound/support/tune_test_helper.h"

namespace tunetest {
namespace {

constexpr int kRate = 24000;
constexpr size_t kWavHeader = 44;

// The device: a plain file whose reads can be made to fail once, or be held (an asynchronous read
// that never answers until cancelled), and whose seeks can be made to fail.
struct Device {
  std::atomic<long> failAt{-1};
  std::atomic<int> failWith{TUNE_ERR_FILE_BAD};
  std::atomic<int> seekFailures{0};
  std::atomic<int> seekFailsWith{TUNE_ERR_FILE_BAD};
  std::atomic<bool> hold{false};
  std::atomic<TUNE_ASYNCREADINFO*> held{nullptr};
  // The last request held, cancelled or not, and whether every request now fails at once (a test
  // that has waited too long lets every thread go).
  std::atomic<TUNE_ASYNCREADINFO*> lastHeld{nullptr};
  std::atomic<bool> givenUp{false};
  std::atomic<int> opens{0};
  std::atomic<int> closes{0};
};
Device gDevice;

void resetDevice() {
  gDevice.failAt = -1;
  gDevice.failWith = TUNE_ERR_FILE_BAD;
  gDevice.seekFailures = 0;
  gDevice.seekFailsWith = TUNE_ERR_FILE_BAD;
  gDevice.hold = false;
  gDevice.held = nullptr;
  gDevice.lastHeld = nullptr;
  gDevice.givenUp = false;
  gDevice.opens = 0;
  gDevice.closes = 0;
}

TUNE_RESULT deviceOpen(const char* name, int, unsigned* size, void** handle, void**) {
  FILE* f = std::fopen(name, "rb");
  if (!f) return TUNE_ERR_FILE_NOTFOUND;
  ++gDevice.opens;
  std::fseek(f, 0, SEEK_END);
  *size = static_cast<unsigned>(std::ftell(f));
  std::fseek(f, 0, SEEK_SET);
  *handle = f;
  return TUNE_OK;
}

TUNE_RESULT deviceClose(void* handle, void*) {
  ++gDevice.closes;
  std::fclose(static_cast<FILE*>(handle));
  return TUNE_OK;
}

// Reads `size` bytes at `at`, unless the read reaches the failing offset (which fails once).
TUNE_RESULT readAt(FILE* f, long at, void* buffer, unsigned size, unsigned* got) {
  const long failAt = gDevice.failAt.load();
  if (failAt >= 0 && at + static_cast<long>(size) > failAt) {
    gDevice.failAt = -1;
    *got = 0;
    return static_cast<TUNE_RESULT>(gDevice.failWith.load());
  }
  std::fseek(f, at, SEEK_SET);
  *got = static_cast<unsigned>(std::fread(buffer, 1, size, f));
  return *got < size ? TUNE_ERR_FILE_EOF : TUNE_OK;
}

TUNE_RESULT deviceRead(void* handle, void* buffer, unsigned size, unsigned* got, void*) {
  FILE* f = static_cast<FILE*>(handle);
  return readAt(f, std::ftell(f), buffer, size, got);
}

TUNE_RESULT deviceSeek(void* handle, unsigned position, void*) {
  if (gDevice.seekFailures.load() > 0) {
    --gDevice.seekFailures;
    return static_cast<TUNE_RESULT>(gDevice.seekFailsWith.load());
  }
  return std::fseek(static_cast<FILE*>(handle), position, SEEK_SET) == 0 ? TUNE_OK : TUNE_ERR_FILE_COULDNOTSEEK;
}

// Answers at once, unless holding: then the request stays unanswered until it is cancelled.
TUNE_RESULT deviceAsyncRead(TUNE_ASYNCREADINFO* info, void*) {
  if (gDevice.givenUp.load()) {
    info->bytesread = 0;
    info->result = TUNE_ERR_FILE_BAD;
    return TUNE_OK;
  }
  if (gDevice.hold.load()) {
    gDevice.held = info;
    gDevice.lastHeld = info;
    return TUNE_OK;
  }
  unsigned got = 0;
  const TUNE_RESULT result =
      readAt(static_cast<FILE*>(info->handle), static_cast<long>(info->offset), info->buffer, info->sizebytes, &got);
  info->bytesread = got;
  info->result = result;
  return TUNE_OK;
}

TUNE_RESULT deviceAsyncCancel(void*, void*) {
  gDevice.held = nullptr;
  return TUNE_OK;
}

// Runs the calls on a thread of their own: true when they end within the bound. Otherwise every
// request the device holds or gets fails from now on, so that the calls end, and false.
bool endsWithinBound(const std::function<void()>& calls) {
  Helper helper(calls);
  if (helper.finishes()) return true;
  gDevice.givenUp = true;
  // A held request is the stream file's own record, which lives as long as the sound.
  if (TUNE_ASYNCREADINFO* info = gDevice.lastHeld.load()) {
    info->bytesread = 0;
    info->result = TUNE_ERR_FILE_BAD;
  }
  return false;
}

struct ReadFailure {
  const char* name;
  bool asynchronous;
  TUNE_RESULT failWith;
};

class FailedReadTest : public SoundSystemTest, public ::testing::WithParamInterface<ReadFailure> {};

// The read that failed is answered until the stream is sought; the seek then reads the device
// again, so the bytes at the new position are the file's own.
TEST_P(FailedReadTest, AFailedReadIsAnsweredUntilASeekReadsTheDeviceAgain) {
  const ReadFailure& row = GetParam();
  resetDevice();
  const bool async = row.asynchronous;
  ASSERT_EQ(TUNE_System_SetFileSystem(mHandle, deviceOpen, deviceClose, async ? nullptr : deviceRead,
                                      async ? nullptr : deviceSeek, async ? deviceAsyncRead : nullptr,
                                      async ? deviceAsyncCancel : nullptr, 2048),
            TUNE_OK);
  start(false);
  const std::string path = temporaryPath("failed-read.wav");
  const std::vector<uint8_t> wav = pcm16Wav(numberedFrames(5 * kRate), 2, kRate);
  writeWholeFile(path, wav);
  TUNE::Sound* sound = nullptr;
  ASSERT_EQ(TUNE_System_CreateStream(mHandle, path.c_str(), TUNE_LOOP_OFF, nullptr, &sound), TUNE_OK);

  gDevice.failWith = row.failWith;
  gDevice.failAt = 200000;
  std::vector<uint8_t> buffer(4096);
  TUNE_RESULT result = TUNE_OK;
  for (int i = 0; i < 200 && result == TUNE_OK; ++i) {
    unsigned got = 0;
    result = TUNE_Sound_ReadData(sound, buffer.data(), static_cast<unsigned>(buffer.size()), &got);
  }
  EXPECT_EQ(result, row.failWith);
  unsigned got = 0;
  EXPECT_EQ(TUNE_Sound_ReadData(sound, buffer.data(), static_cast<unsigned>(buffer.size()), &got), row.failWith)
      << "the failure stays until a seek";
  int state = -1;
  EXPECT_EQ(TUNE_Sound_GetOpenState(sound, &state, nullptr, nullptr, nullptr), row.failWith);
  EXPECT_EQ(state, TUNE_OPENSTATE_ERROR);

  for (const unsigned frame : {0u, 3u * kRate}) {
    SCOPED_TRACE(frame);
    ASSERT_EQ(TUNE_Sound_SeekData(sound, frame), TUNE_OK);
    // The seek alone ends the failure: the next read goes to the device again.
    EXPECT_EQ(TUNE_Sound_GetOpenState(sound, &state, nullptr, nullptr, nullptr), TUNE_OK);
    EXPECT_EQ(state, TUNE_OPENSTATE_READY);
    got = 0;
    ASSERT_EQ(TUNE_Sound_ReadData(sound, buffer.data(), static_cast<unsigned>(buffer.size()), &got), TUNE_OK);
    ASSERT_EQ(got, buffer.size());
    EXPECT_EQ(0, std::memcmp(buffer.data(), wav.data() + kWavHeader + frame * 4, buffer.size()));
    EXPECT_EQ(TUNE_Sound_GetOpenState(sound, &state, nullptr, nullptr, nullptr), TUNE_OK);
    EXPECT_EQ(state, TUNE_OPENSTATE_READY);
  }
  EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Devices, FailedReadTest,
                         ::testing::Values(ReadFailure{"ReadCallback", false, TUNE_ERR_FILE_BAD},
                                           ReadFailure{"AsyncRead", true, TUNE_ERR_FILE_BAD}),
                         [](const ::testing::TestParamInfo<ReadFailure>& info) { return info.param.name; });

// The file thread's read fails while the stream plays: the stream's open state says so, with the
// device's answer, where the player can see it.
TEST(FileFaultTest, AStreamWhoseReadFailsWhilePlayingReportsTheFailure) {
  resetDevice();
  TUNE::System* system = nullptr;
  ASSERT_EQ(TUNE_System_Create(&system), TUNE_OK);
  ASSERT_EQ(TUNE_System_SetOutput(system, TUNE_OUTPUTTYPE_NOSOUND), TUNE_OK);
  ASSERT_EQ(
      TUNE_System_SetFileSystem(system, deviceOpen, deviceClose, deviceRead, deviceSeek, nullptr, nullptr, 2048),
      TUNE_OK);
  ASSERT_EQ(TUNE_System_Init(system, 32, TUNE_INIT_NORMAL, nullptr), TUNE_OK);
  const std::string path = temporaryPath("failing-stream.wav");
  writeWholeFile(path, pcm16Wav(numberedFrames(10 * kRate), 2, kRate));
  TUNE::Sound* sound = nullptr;
  ASSERT_EQ(TUNE_System_CreateStream(system, path.c_str(), TUNE_LOOP_OFF, nullptr, &sound), TUNE_OK);
  int state = -1;
  EXPECT_EQ(TUNE_Sound_GetOpenState(sound, &state, nullptr, nullptr, nullptr), TUNE_OK);
  EXPECT_EQ(state, TUNE_OPENSTATE_READY);
  gDevice.failAt = 150000;
  TUNE::Channel* channel = nullptr;
  ASSERT_EQ(TUNE_System_PlaySound(system, -1, sound, 0, &channel), TUNE_OK);
  TUNE_RESULT result = TUNE_OK;
  for (int i = 0; i < 300 && result == TUNE_OK; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    TUNE_System_Update(system);
    result = TUNE_Sound_GetOpenState(sound, &state, nullptr, nullptr, nullptr);
  }
  EXPECT_EQ(result, TUNE_ERR_FILE_BAD);
  EXPECT_EQ(state, TUNE_OPENSTATE_ERROR);
  EXPECT_EQ(TUNE_System_Release(system), TUNE_OK);
  std::remove(path.c_str());
}

// A stop while the stream's asynchronous read is out cancels the read; playing the stream again
// reads the device again rather than answering the cancelled read's "not ready" for good.
TEST(FileFaultTest, AStopDuringAnAsynchronousReadLeavesTheStreamPlayableAgain) {
  resetDevice();
  TUNE::System* system = nullptr;
  ASSERT_EQ(TUNE_System_Create(&system), TUNE_OK);
  ASSERT_EQ(TUNE_System_SetOutput(system, TUNE_OUTPUTTYPE_NOSOUND), TUNE_OK);
  ASSERT_EQ(TUNE_System_SetFileSystem(system, deviceOpen, deviceClose, nullptr, nullptr, deviceAsyncRead,
                                      deviceAsyncCancel, 2048),
            TUNE_OK);
  ASSERT_EQ(TUNE_System_Init(system, 32, TUNE_INIT_NORMAL, nullptr), TUNE_OK);
  const std::string path = temporaryPath("cancelled-read.wav");
  writeWholeFile(path, pcm16Wav(numberedFrames(10 * kRate), 2, kRate));
  TUNE::Sound* sound = nullptr;
  ASSERT_EQ(TUNE_System_CreateStream(system, path.c_str(), TUNE_LOOP_OFF, nullptr, &sound), TUNE_OK);
  TUNE::Channel* channel = nullptr;
  ASSERT_EQ(TUNE_System_PlaySound(system, -1, sound, 0, &channel), TUNE_OK);

  gDevice.hold = true;
  for (int i = 0; i < 500 && !gDevice.held.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_NE(gDevice.held.load(), nullptr) << "the stream never read ahead";
  gDevice.hold = false;
  // The calls wait on the device; a device that never answers fails the test rather than hang it.
  const bool ended = endsWithinBound([&] {
    EXPECT_EQ(TUNE_Channel_Stop(channel), TUNE_OK);
    EXPECT_EQ(gDevice.held.load(), nullptr) << "the stop cancels the read";

    ASSERT_EQ(TUNE_System_PlaySound(system, -1, sound, 0, &channel), TUNE_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    int playing = 0;
    EXPECT_EQ(TUNE_Channel_IsPlaying(channel, &playing), TUNE_OK);
    EXPECT_TRUE(playing);
    int state = -1;
    EXPECT_EQ(TUNE_Sound_GetOpenState(sound, &state, nullptr, nullptr, nullptr), TUNE_OK);
    EXPECT_NE(state, TUNE_OPENSTATE_ERROR);
  });
  EXPECT_TRUE(ended) << "a call waited for good on a read the device holds";
  EXPECT_EQ(TUNE_System_Release(system), TUNE_OK);
  std::remove(path.c_str());
}

struct FirstSeek {
  const char* name;
  TUNE_RESULT seekAnswers;
  TUNE_RESULT createAnswers;
};

class FirstSeekTest : public SoundSystemTest, public ::testing::WithParamInterface<FirstSeek> {};

// The open seeks the new handle to 0: a seek that cannot be done only marks the file unseekable;
// any other failure fails the open, which hands the game's handle back to its close callback.
TEST_P(FirstSeekTest, EveryHandleTheGameOpensIsClosedOnce) {
  const FirstSeek& row = GetParam();
  resetDevice();
  ASSERT_EQ(
      TUNE_System_SetFileSystem(mHandle, deviceOpen, deviceClose, deviceRead, deviceSeek, nullptr, nullptr, 2048),
      TUNE_OK);
  start(false);
  const std::string path = temporaryPath("first-seek.wav");
  writeWholeFile(path, pcm16Wav(numberedFrames(kRate), 2, kRate));
  gDevice.seekFailsWith = row.seekAnswers;
  gDevice.seekFailures = 1;
  TUNE::Sound* sound = nullptr;
  EXPECT_EQ(TUNE_System_CreateSound(mHandle, path.c_str(), TUNE_SOFTWARE_MIX, nullptr, &sound), row.createAnswers);
  if (sound) EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  EXPECT_EQ(gDevice.opens.load(), 1);
  EXPECT_EQ(gDevice.closes.load(), 1);
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Answers, FirstSeekTest,
                         ::testing::Values(FirstSeek{"Done", TUNE_OK, TUNE_OK},
                                           FirstSeek{"CannotSeek", TUNE_ERR_FILE_COULDNOTSEEK, TUNE_OK},
                                           FirstSeek{"DeviceError", TUNE_ERR_FILE_BAD, TUNE_ERR_FILE_BAD},
                                           FirstSeek{"MediumLost", TUNE_ERR_FILE_DISKEJECTED,
                                                     TUNE_ERR_FILE_DISKEJECTED}),
                         [](const ::testing::TestParamInfo<FirstSeek>& info) { return info.param.name; });

}  // namespace
}  // namespace tunetest
