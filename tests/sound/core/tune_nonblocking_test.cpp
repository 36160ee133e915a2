// The work of the non-blocking thread, through the public calls, on the non-real-time WAV writer
// while the stream thread refills on its own. Each non-blocking operation (an open with
// TUNE_NONBLOCKING, a bank stream's switch to a subsound, a seek from the channel of a stream so
// opened) returns at once while a read of its file is held; the sound waits in its open state (1,
// 5, 7) while the mix goes on, and the non-blocking thread does the work and reports it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "sound/core/tune.h"
#include "sound/core/tune_async.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_sound_types.h"
#include "sound/core/tune_system.h"
#include "tests/sound/codecs/mpeg_test_support.h"
#include "tests/sound/core/tune_sound_test_support.h"
#include "tests/sound/support/tune_test_clock.h"
#include "tests/sound/support/tune_test_helper.h"
#include "tests/sound/support/tune_test_http_server.h"
#include "tests/sound/support/tune_test_read_gate.h"

namespace tunetest {
namespace {

using TUNE::Channel;
using TUNE::Sound;

constexpr int kRate = 24000;
constexpr int kBlock = 1024;  // frames the WAV writer mixes per update
// Sleeps on the test clock between two paced updates: the stream and file threads have run a pass
// (or wait on a read) before the next block is mixed.
constexpr uint64_t kSleepsPerPace = 8;
// Bound of a call that must not wait on the held read: a fault makes it wait until the read comes,
// which is only once the bound has passed, so the bound only allows for a loaded machine.
constexpr auto kCallBound = std::chrono::seconds(5);
// Blocks mixed while the read is held, and the bound of their mixing.
constexpr int kHeldBlocks = 8;
constexpr auto kMixBound = std::chrono::seconds(10);
// Updates a request gets to end once its read came (it ends in a few).
constexpr int kReadyUpdates = 2000;
const std::string kFixtures = AL_IN_BUILD("fixtures/sound_play_paths/");

// The ends the creator's completion callback was told of, with the thread of each.
struct Completion {
  const void* sound;
  TUNE_RESULT result;
  std::thread::id thread;
  const void* userData;  // the sound's as the callback found it
};
std::mutex gCompletionsMutex;
std::vector<Completion> gCompletions;

TUNE_RESULT noteCompletion(TUNE::SoundI* sound, TUNE_RESULT result) {
  std::lock_guard<std::mutex> lock(gCompletionsMutex);
  gCompletions.push_back({sound, result, std::this_thread::get_id(), sound->mUserData});
  return TUNE_OK;
}

std::vector<Completion> completions() {
  std::lock_guard<std::mutex> lock(gCompletionsMutex);
  return gCompletions;
}

// Per-sound file callbacks whose reads fail once the test says so (a medium that went bad); a
// read held at the gate fails when it comes, if they fail by then.
std::atomic<bool> gReadsFail{false};
TUNE_RESULT failingRead(void* handle, void* buffer, unsigned size, unsigned* bytesRead, void* userData) {
  const TUNE_RESULT result = gatedRead(handle, buffer, size, bytesRead, userData);
  if (!gReadsFail.load()) return result;
  *bytesRead = 0;
  return TUNE_ERR_FILE_BAD;
}

// The per-pass callbacks of the non-blocking thread, each call noted with the callback's name; the
// first answers other than 0 at its second call.
std::mutex gPassMutex;
std::vector<std::string> gPassCalls;
TUNE_RESULT firstPassCallback(void* userData) {
  std::lock_guard<std::mutex> lock(gPassMutex);
  gPassCalls.push_back(static_cast<const char*>(userData));
  const auto calls = std::count(gPassCalls.begin(), gPassCalls.end(), std::string("first"));
  return calls == 2 ? TUNE_ERR_INTERNAL : TUNE_OK;
}
TUNE_RESULT secondPassCallback(void* userData) {
  std::lock_guard<std::mutex> lock(gPassMutex);
  gPassCalls.push_back(static_cast<const char*>(userData));
  return TUNE_OK;
}

class NonBlockingTest : public WavWriterTest {
 protected:
  void SetUp() override {
    WavWriterTest::SetUp();
    std::lock_guard<std::mutex> lock(gCompletionsMutex);
    gCompletions.clear();
    gReadsFail = false;
  }
  void TearDown() override {
    ReadGate::instance().open();
    WavWriterTest::TearDown();
  }
  // Every file through the callbacks whose reads the gate holds; the stream thread refills on its
  // own.
  void start() {
    // No entry point sets the mixing rate: the test sets it before the output opens.
    mSystem->mOutputRate = kRate;
    ASSERT_EQ(TUNE_System_SetFileSystem(mHandle, gatedOpen, gatedClose, gatedRead, gatedSeek, nullptr, nullptr,
                                        2048),
              TUNE_OK);
    ASSERT_EQ(TUNE_System_Init(mHandle, 32, TUNE_INIT_NORMAL, mOutputPath.data()), TUNE_OK);
  }

 public:
  std::string writeWav(const std::vector<int16_t>& samples) {
    const std::string path = temporaryPath("nonblocking_" + std::to_string(mFiles.size()) + ".wav");
    writeWholeFile(path, pcm16Wav(samples, 2, kRate));
    mFiles.push_back(path);
    return path;
  }
  // Creation info with the completion callback.
  static TUNE_CREATESOUNDEXINFO info() {
    TUNE_CREATESOUNDEXINFO created{};
    created.cbsize = sizeof(created);
    created.nonblockcallback = noteCompletion;
    return created;
  }
  TUNE_RESULT create(const std::string& path, unsigned mode, Sound** sound) {
    TUNE_CREATESOUNDEXINFO created = info();
    return TUNE_System_CreateSound(mHandle, path.c_str(), mode | TUNE_NONBLOCKING | TUNE_SOFTWARE_MIX, &created,
                                   sound);
  }
  // One mix block, then a moment for the threads that refill.
  void pacedUpdate() {
    const uint64_t sleeps = mClock.sleepsStarted();
    mClock.advanceUs(1000000ull * kBlock / kRate);
    ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
    mMixedFrames += kBlock;
    mClock.waitForSleeps(sleeps + kSleepsPerPace);
  }
  static int openState(Sound* sound) {
    int state = -1;
    TUNE_Sound_GetOpenState(sound, &state, nullptr, nullptr, nullptr);
    return state;
  }
  // Mixes on until the sound's open state is `state`; false when it never was.
  bool waitForState(Sound* sound, int state) {
    for (int i = 0; i < kReadyUpdates && openState(sound) != state; ++i) pacedUpdate();
    return openState(sound) == state;
  }
  Sound* openReady(const std::string& path, unsigned mode) {
    Sound* sound = nullptr;
    EXPECT_EQ(create(path, mode, &sound), TUNE_OK);
    EXPECT_TRUE(waitForState(sound, TUNE_OPENSTATE_READY));
    return sound;
  }
  Channel* play(Sound* sound) {
    Channel* channel = nullptr;
    EXPECT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, 0, &channel), TUNE_OK);
    return channel;
  }
  // Plays a stream of numbered frames opened non-blocking for a while; its file is mHeldPath.
  Channel* playNumbered(int frames, Sound** sound, TUNE_CREATESOUNDEXINFO created) {
    mHeldPath = writeWav(numberedFrames(frames));
    EXPECT_EQ(TUNE_System_CreateSound(mHandle, mHeldPath.c_str(),
                                      TUNE_NONBLOCKING | TUNE_SOFTWARE_MIX | TUNE_STREAMED | TUNE_LOOP_OFF, &created,
                                      sound),
              TUNE_OK);
    EXPECT_TRUE(waitForState(*sound, TUNE_OPENSTATE_READY));
    Channel* channel = play(*sound);
    for (int i = 0; i < 12; ++i) pacedUpdate();
    return channel;
  }
  // Runs `work` on a thread of its own: true when it ends within the bound (the read still held);
  // when it does not, the read is let go, so that every thread ends.
  static bool endsWhileHeld(const std::function<void()>& work, std::chrono::milliseconds bound = kCallBound) {
    Helper helper(work);
    const bool ended = helper.finishes(bound);
    if (!ended) ReadGate::instance().open();
    return ended;
  }
  // A call made with the reads of mHeldPath held: it returns at once with 0, and a read of the file
  // waits.
  void callWithTheReadHeld(const std::function<TUNE_RESULT()>& call) {
    ReadGate& gate = ReadGate::instance();
    gate.shut(mHeldPath);
    TUNE_RESULT result = TUNE_ERR_INTERNAL;
    std::chrono::steady_clock::duration took{};
    ASSERT_TRUE(endsWhileHeld([&] {
      const auto start = std::chrono::steady_clock::now();
      result = call();
      took = std::chrono::steady_clock::now() - start;
    })) << "the call waited on the held read";
    RecordProperty("call_us", std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
    ASSERT_EQ(result, TUNE_OK);
    for (int i = 0; i < 2000 && gate.readers() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(gate.readers(), 1) << "no read of the file came";
  }
  void seekWithTheReadHeld(Channel* channel, unsigned frame) {
    callWithTheReadHeld([&] { return TUNE_Channel_SetPosition(channel, frame, TUNE_TIMEUNIT_PCM); });
  }
  // Mixes on until the channel ends (bounded by the frames it still has to play).
  void playToEnd(Channel* channel, size_t frames) {
    const size_t most = frames / kBlock + 40;
    int playing = 1;
    for (size_t i = 0; i < most && playing; ++i) {
      pacedUpdate();
      if (TUNE_Channel_IsPlaying(channel, &playing) != TUNE_OK) playing = 0;
    }
    EXPECT_FALSE(playing) << "still playing";
  }
  // The output from frame `from` on is silent up to `expected`, which follows in a row.
  void expectPlaysFrom(size_t from, const std::vector<int16_t>& expected) {
    const std::vector<int16_t> out = output();
    ASSERT_LE(2 * from, out.size());
    const auto begin = out.begin() + static_cast<std::ptrdiff_t>(2 * from);
    const auto found = std::search(begin, out.end(), expected.begin(), expected.end());
    if (found == out.end()) {
      const auto heard = std::find_if(begin, out.end(), [](int16_t sample) { return sample != 0; });
      std::string first;
      for (auto at = heard; at < out.end() && at < heard + 16; ++at) first += std::to_string(*at) + " ";
      FAIL() << "not in a row; first heard at output frame " << (heard - out.begin()) / 2 << ": " << first
             << "(from " << from << ", output " << out.size() / 2 << " frames)";
    }
    const auto heard = std::find_if(begin, found, [](int16_t sample) { return sample != 0; });
    EXPECT_EQ(heard, found) << "output frame " << (heard - out.begin()) / 2 << " was heard before them";
  }

  TestClock mClock{TestClock::Mode::kAutomatic};
  size_t mMixedFrames = 0;  // written to the output so far
  std::string mHeldPath;    // the file whose reads a test holds
};

// One non-blocking operation: what precedes it (the gate open), the call (made with the reads of
// `mHeldPath` held), the open state its sound waits in, what the caller does meanwhile (calls that
// must return at once too; none for most), and what follows once it is ready.
class NonBlockingOperationTest;
struct Operation {
  const char* name;
  std::function<void(NonBlockingOperationTest&)> prepare;
  std::function<TUNE_RESULT(NonBlockingOperationTest&)> call;
  int pending;
  std::function<void(NonBlockingOperationTest&)> then;
  std::function<void(NonBlockingOperationTest&)> meanwhile = nullptr;
};
void PrintTo(const Operation& operation, std::ostream* os) {
  *os << operation.name;
}

class NonBlockingOperationTest : public NonBlockingTest, public ::testing::WithParamInterface<Operation> {
 public:
  using NonBlockingTest::mHandle;
  Sound* mSound = nullptr;      // the sound the request is of
  Sound* mContainer = nullptr;  // the bank whose decoder it plays through, when it is a subsound
  Channel* mChannel = nullptr;
  // What the output holds, silence before it, from frame mFrom on: the sound from frame mSought
  // on when that is set (mAll is the whole sound), else mExpected.
  std::vector<int16_t> mExpected;
  std::vector<int16_t> mAll;
  int mSought = -1;
  size_t mFrom = 0;
};

TEST_P(NonBlockingOperationTest, ReturnsAtOnceAndTheThreadDoesTheWork) {
  const Operation& operation = GetParam();
  start();
  operation.prepare(*this);
  const size_t completedBefore = completions().size();

  mFrom = mMixedFrames;
  ASSERT_NO_FATAL_FAILURE(callWithTheReadHeld([&] { return operation.call(*this); }));
  EXPECT_EQ(openState(mSound), operation.pending);
  if (mContainer) EXPECT_EQ(openState(mContainer), operation.pending) << "the bank";
  const auto mix = [this] {
    for (int i = 0; i < kHeldBlocks; ++i) pacedUpdate();
  };
  ASSERT_TRUE(endsWhileHeld(mix, kMixBound)) << "the mix waited on the held read";
  if (operation.meanwhile) {
    ASSERT_TRUE(endsWhileHeld([&] { operation.meanwhile(*this); })) << "a call made meanwhile waited on the held read";
  }
  EXPECT_EQ(openState(mSound), operation.pending) << "ended without its read";
  EXPECT_EQ(completions().size(), completedBefore) << "reported before its read came";

  ReadGate::instance().open();
  ASSERT_TRUE(waitForState(mSound, TUNE_OPENSTATE_READY));
  if (mContainer) EXPECT_EQ(openState(mContainer), TUNE_OPENSTATE_READY);
  EXPECT_EQ(TUNE_Sound_GetOpenState(mSound, nullptr, nullptr, nullptr, nullptr), TUNE_OK);
  const std::vector<Completion> done = completions();
  ASSERT_EQ(done.size(), completedBefore + 1);
  EXPECT_EQ(done.back().sound, static_cast<const void*>(mSound));
  EXPECT_EQ(done.back().result, TUNE_OK);
  EXPECT_NE(done.back().thread, std::this_thread::get_id());
  operation.then(*this);
  if (mSought >= 0) mExpected.assign(mAll.begin() + 2 * mSought, mAll.end());
  ASSERT_NO_FATAL_FAILURE(playToEnd(mChannel, mExpected.size() / 2));
  expectPlaysFrom(mFrom, mExpected);
}

std::vector<Operation> operations() {
  using T = NonBlockingOperationTest;
  constexpr int kFrames = 5 * kRate;
  // A stream of numbered frames that has played a while, its ring refilled.
  const auto playing = [](T& t) {
    t.mAll = numberedFrames(kFrames);
    t.mHeldPath = t.writeWav(t.mAll);
    t.mSound = t.openReady(t.mHeldPath, TUNE_STREAMED | TUNE_LOOP_OFF);
    t.mChannel = t.play(t.mSound);
    for (int i = 0; i < 12; ++i) t.pacedUpdate();
  };
  // The bank's first subsound (a stereo pattern longer than a ring) playing.
  const auto bankPlaying = [](T& t) {
    t.mAll = mpegtest::loadPcm(kFixtures + "pattern.raw");
    t.mHeldPath = kFixtures + "bank_stream.tsb";
    t.mContainer = t.openReady(t.mHeldPath, TUNE_STREAMED | TUNE_LOOP_OFF);
    ASSERT_EQ(TUNE_Sound_GetSubSound(t.mContainer, 0, &t.mSound), TUNE_OK);
    ASSERT_TRUE(t.waitForState(t.mSound, TUNE_OPENSTATE_READY));
    t.mChannel = t.play(t.mSound);
    for (int i = 0; i < 12; ++i) t.pacedUpdate();
  };
  // A seek: the stream goes on from there, nothing of its ring heard meanwhile.
  const auto seekTo = [](T& t, unsigned position, unsigned unit) {
    t.mSought = static_cast<int>(unit == TUNE_TIMEUNIT_MS ? position * (kRate / 1000) : position);
    return TUNE_Channel_SetPosition(t.mChannel, position, unit);
  };
  // Once ready, the sound plays whole.
  const auto playIt = [](T& t) {
    t.mFrom = t.mMixedFrames;
    t.mChannel = t.play(t.mSound);
  };
  return {
      {"CreateStream",
       [](T& t) {
         t.mExpected = numberedFrames(2 * kRate);
         t.mHeldPath = t.writeWav(t.mExpected);
       },
       [](T& t) { return t.create(t.mHeldPath, TUNE_STREAMED | TUNE_LOOP_OFF, &t.mSound); },
       TUNE_OPENSTATE_LOADING, playIt},
      {"CreateSample",
       [](T& t) {
         t.mExpected = numberedFrames(kRate);
         t.mHeldPath = t.writeWav(t.mExpected);
       },
       [](T& t) { return t.create(t.mHeldPath, TUNE_LOOP_OFF, &t.mSound); }, TUNE_OPENSTATE_LOADING, playIt},
      {"GetSubSoundOfABankStream",
       [](T& t) {
         t.mHeldPath = kFixtures + "bank_stream.tsb";
         t.mContainer = t.openReady(t.mHeldPath, TUNE_STREAMED | TUNE_LOOP_OFF);
         t.mExpected = mpegtest::loadPcm(kFixtures + "chirp.raw");
       },
       [](T& t) { return TUNE_Sound_GetSubSound(t.mContainer, 1, &t.mSound); }, TUNE_OPENSTATE_SEEKING, playIt},
      // No public call sets a sentence: the bank's own call plays both its subsounds in a row.
      {"SetSubSoundSentenceOfABankStream",
       [](T& t) {
         t.mHeldPath = kFixtures + "bank_stream.tsb";
         t.mSound = t.openReady(t.mHeldPath, TUNE_STREAMED | TUNE_LOOP_OFF);
         t.mExpected = mpegtest::loadPcm(kFixtures + "pattern.raw");
         const std::vector<int16_t> chirp = mpegtest::loadPcm(kFixtures + "chirp.raw");
         t.mExpected.insert(t.mExpected.end(), chirp.begin(), chirp.end());
       },
       [](T& t) {
         TUNE::SoundI* bank = nullptr;
         const TUNE_RESULT found = TUNE::SoundI::validate(t.mSound, &bank);
         return found == TUNE_OK ? bank->setSubSoundSentence(nullptr, 2) : found;
       },
       TUNE_OPENSTATE_SEEKING, playIt},
      {"SetPositionInSamples", playing,
       [seekTo](T& t) { return seekTo(t, 3 * kRate + 17, TUNE_TIMEUNIT_PCM); },
       TUNE_OPENSTATE_SETPOSITION, [](T&) {}},
      {"SetPositionInMilliseconds", playing,
       [seekTo](T& t) { return seekTo(t, 2500, TUNE_TIMEUNIT_MS); },
       TUNE_OPENSTATE_SETPOSITION, [](T&) {}},
      {"SetPositionBackwards", playing,
       [seekTo](T& t) { return seekTo(t, 100, TUNE_TIMEUNIT_PCM); },
       TUNE_OPENSTATE_SETPOSITION, [](T&) {}},
      {"SetPositionOfABankSubsound", bankPlaying,
       [seekTo](T& t) { return seekTo(t, 20000, TUNE_TIMEUNIT_PCM); },
       TUNE_OPENSTATE_SETPOSITION, [](T&) {}},
      // Calls on a stream whose seek waits: a second seek takes the first one's place (one end is
      // reported, and the stream goes on from the second place).
      {"SetPositionAgainWhileTheFirstWaits", playing,
       [seekTo](T& t) { return seekTo(t, 3 * kRate, TUNE_TIMEUNIT_PCM); },
       TUNE_OPENSTATE_SETPOSITION, [](T&) {},
       [seekTo](T& t) { EXPECT_EQ(seekTo(t, 4 * kRate, TUNE_TIMEUNIT_PCM), TUNE_OK); }},
      // A pause asked meanwhile holds after the seek, until the stream is resumed.
      {"SetPositionThenPause", playing,
       [seekTo](T& t) { return seekTo(t, 3 * kRate, TUNE_TIMEUNIT_PCM); },
       TUNE_OPENSTATE_SETPOSITION,
       [](T& t) {
         for (int i = 0; i < 6; ++i) t.pacedUpdate();
         EXPECT_EQ(TUNE_Channel_SetPaused(t.mChannel, 0), TUNE_OK);
       },
       [](T& t) { EXPECT_EQ(TUNE_Channel_SetPaused(t.mChannel, 1), TUNE_OK); }},
      // A stream paused before its seek and resumed meanwhile: nothing of its ring is heard, and it
      // goes on from the new place once there.
      {"SetPositionOfAPausedStreamThenResume",
       [playing](T& t) {
         playing(t);
         ASSERT_EQ(TUNE_Channel_SetPaused(t.mChannel, 1), TUNE_OK);
       },
       [seekTo](T& t) { return seekTo(t, 3 * kRate, TUNE_TIMEUNIT_PCM); },
       TUNE_OPENSTATE_SETPOSITION, [](T&) {},
       [](T& t) { EXPECT_EQ(TUNE_Channel_SetPaused(t.mChannel, 0), TUNE_OK); }},
      // A stop while the thread seeks: the seek ends with nothing to play (nothing is heard
      // meanwhile), and a new play starts the stream over.
      {"SetPositionThenStop", playing,
       [seekTo](T& t) { return seekTo(t, 3 * kRate, TUNE_TIMEUNIT_PCM); },
       TUNE_OPENSTATE_SETPOSITION,
       [](T& t) {
         // Played paused first, on the channel it played on before (its index is bits 16 to 27 of
         // the handle): that channel pauses as asked.
         const auto index = static_cast<int>((reinterpret_cast<uintptr_t>(t.mChannel) >> 16) & 0xFFF);
         ASSERT_EQ(TUNE_System_PlaySound(t.mHandle, index, t.mSound, 1, &t.mChannel), TUNE_OK);
         for (int i = 0; i < 4; ++i) t.pacedUpdate();
         t.mFrom = t.mMixedFrames;
         t.mSought = 0;
         EXPECT_EQ(TUNE_Channel_SetPaused(t.mChannel, 0), TUNE_OK);
       },
       [](T& t) { EXPECT_EQ(TUNE_Channel_Stop(t.mChannel), TUNE_OK); }},
      // The decoder is the thread's meanwhile: the sound's own reads and a new play wait for it (56),
      // what needs no decoder answers.
      {"SetPositionThenCallTheSound", playing,
       [seekTo](T& t) { return seekTo(t, 3 * kRate, TUNE_TIMEUNIT_PCM); },
       TUNE_OPENSTATE_SETPOSITION, [](T&) {},
       [](T& t) {
         std::vector<char> bytes(4096);
         unsigned got = 0;
         EXPECT_EQ(TUNE_Sound_ReadData(t.mSound, bytes.data(), 4096, &got), TUNE_ERR_NOTREADY);
         EXPECT_EQ(TUNE_Sound_SeekData(t.mSound, 0), TUNE_ERR_NOTREADY);
         Channel* other = nullptr;
         EXPECT_EQ(TUNE_System_PlaySound(t.mHandle, -1, t.mSound, 0, &other), TUNE_ERR_NOTREADY);
         unsigned length = 0;
         EXPECT_EQ(TUNE_Sound_GetLength(t.mSound, &length, TUNE_TIMEUNIT_PCM), TUNE_OK);
         EXPECT_EQ(length, static_cast<unsigned>(kFrames));
       }},
  };
}

INSTANTIATE_TEST_SUITE_P(Operations, NonBlockingOperationTest, ::testing::ValuesIn(operations()),
                         [](const ::testing::TestParamInfo<Operation>& info) {
                           return std::string(info.param.name);
                         });

// A release while a seek waits on the thread returns once the seek has ended.
TEST_F(NonBlockingTest, AReleaseWaitsForTheSeekOnTheThread) {
  start();
  Sound* sound = nullptr;
  Channel* channel = playNumbered(5 * kRate, &sound, info());
  ASSERT_NO_FATAL_FAILURE(seekWithTheReadHeld(channel, 3 * kRate));
  ReadGate& gate = ReadGate::instance();
  TUNE_RESULT released = TUNE_ERR_INTERNAL;
  size_t endsSeenByTheRelease = 0;
  {
    Helper releaser([&] {
      released = TUNE_Sound_Release(sound);
      endsSeenByTheRelease = completions().size();
    });
    const bool early = releaser.finishes(std::chrono::milliseconds(300));
    gate.open();
    EXPECT_FALSE(early) << "released while the thread still sought the stream";
    EXPECT_TRUE(releaser.finishes());
  }
  EXPECT_EQ(released, TUNE_OK);
  EXPECT_EQ(endsSeenByTheRelease, 2u) << "the open's end and the seek's";
}

// The creator's completion callback finds the creator's user data in the sound: at the open's end,
// and at a seek's end after the caller gave the sound user data of its own.
TEST_F(NonBlockingTest, TheCompletionCallbackFindsTheCreatorsUserData) {
  start();
  int creators = 0, callers = 0;
  TUNE_CREATESOUNDEXINFO created = info();
  created.userdata = &creators;
  Sound* sound = nullptr;
  Channel* channel = playNumbered(5 * kRate, &sound, created);
  TUNE::SoundI* inner = nullptr;
  ASSERT_EQ(TUNE::SoundI::validate(sound, &inner), TUNE_OK);
  ASSERT_EQ(inner->setUserData(&callers), TUNE_OK);
  ASSERT_EQ(TUNE_Channel_SetPosition(channel, 3 * kRate, TUNE_TIMEUNIT_PCM), TUNE_OK);
  // The state is ready just before the callback runs: wait for the callback itself.
  for (int i = 0; i < kReadyUpdates && completions().size() < 2; ++i) pacedUpdate();
  const std::vector<Completion> done = completions();
  ASSERT_EQ(done.size(), 2u) << "the open's end and the seek's";
  for (const Completion& completion : done) EXPECT_EQ(completion.userData, &creators);
  EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
}

// A read that fails in the seek: the stream ends in the error state with the read's result (told to
// the creator), and its channel ends as with a refill that failed.
TEST_F(NonBlockingTest, ASeekWhoseReadFailsEndsTheStreamInError) {
  start();
  TUNE_CREATESOUNDEXINFO created = info();
  created.useropen = gatedOpen;
  created.userclose = gatedClose;
  created.userread = failingRead;
  created.userseek = gatedSeek;
  Sound* sound = nullptr;
  Channel* channel = playNumbered(5 * kRate, &sound, created);
  ASSERT_NO_FATAL_FAILURE(seekWithTheReadHeld(channel, 3 * kRate));
  gReadsFail = true;
  ReadGate::instance().open();
  // No update meanwhile: the channel is still there.
  for (int i = 0; i < 5000 && openState(sound) != TUNE_OPENSTATE_ERROR; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(openState(sound), TUNE_OPENSTATE_ERROR);
  EXPECT_EQ(TUNE_Sound_GetOpenState(sound, nullptr, nullptr, nullptr, nullptr), TUNE_ERR_FILE_BAD);
  // A stream in error is sought no more (which would make it ready again).
  EXPECT_EQ(TUNE_Channel_SetPosition(channel, 0, TUNE_TIMEUNIT_PCM), TUNE_ERR_NOTREADY);
  pacedUpdate();
  EXPECT_EQ(openState(sound), TUNE_OPENSTATE_ERROR);
  const std::vector<Completion> done = completions();
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done.back().sound, static_cast<const void*>(sound));
  EXPECT_EQ(done.back().result, TUNE_ERR_FILE_BAD);
  int playing = 1;
  for (int i = 0; i < 10 && playing; ++i) {
    pacedUpdate();
    if (TUNE_Channel_IsPlaying(channel, &playing) != TUNE_OK) playing = 0;
  }
  EXPECT_FALSE(playing) << "the channel of the failed stream plays on";
  Channel* again = nullptr;
  EXPECT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, 0, &again), TUNE_ERR_NOTREADY);
  EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
}

// A network stream cannot seek: a seek of one opened non-blocking is refused at once (no error
// state, nothing queued), and the stream plays on.
TEST_F(NonBlockingTest, ASeekOfANetworkStreamIsRefusedAtOnce) {
  start();
  const std::vector<int16_t> frames = numberedFrames(2 * kRate);
  const std::vector<uint8_t> wav = pcm16Wav(frames, 2, kRate);
  TestHttpServer server(std::vector<std::string>{"HTTP/1.1 200 OK\r\n\r\n" + std::string(wav.begin(), wav.end())});
  TUNE_CREATESOUNDEXINFO created = info();
  created.ignoresetfilesystem = 1;
  Sound* sound = nullptr;
  ASSERT_EQ(TUNE_System_CreateSound(mHandle, server.url("/numbered.wav").c_str(),
                                    TUNE_NONBLOCKING | TUNE_SOFTWARE_MIX | TUNE_STREAMED | TUNE_LOOP_OFF, &created,
                                    &sound),
            TUNE_OK);
  ASSERT_TRUE(waitForState(sound, TUNE_OPENSTATE_READY));
  Channel* channel = play(sound);
  for (int i = 0; i < 4; ++i) pacedUpdate();
  EXPECT_EQ(TUNE_Channel_SetPosition(channel, kRate, TUNE_TIMEUNIT_PCM), TUNE_ERR_FILE_COULDNOTSEEK);
  EXPECT_EQ(openState(sound), TUNE_OPENSTATE_READY);
  EXPECT_EQ(completions().size(), 1u) << "only the open ended on the thread";
  for (int i = 0; i < 4; ++i) pacedUpdate();
  int playing = 0;
  EXPECT_EQ(TUNE_Channel_IsPlaying(channel, &playing), TUNE_OK);
  EXPECT_TRUE(playing);
  EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
}

// A seek in a codec's own units (a module's order) goes to the thread as it is: the module plays on
// from that order as a stream opened blocking does, after the silence of the wait.
TEST_F(NonBlockingTest, ASeekByOrderPlaysAsOnAStreamOpenedBlocking) {
  start();
  const std::string module = AL_IN_BUILD("fixtures/sound_modules/busy.mod");
  size_t soughtAt[2] = {0, 0};
  for (const bool nonBlocking : {false, true}) {
    Sound* sound = nullptr;
    const unsigned mode = TUNE_SOFTWARE_MIX | TUNE_STREAMED | TUNE_LOOP_OFF;
    if (nonBlocking) {
      sound = openReady(module, mode);
    } else {
      ASSERT_EQ(TUNE_System_CreateSound(mHandle, module.c_str(), mode, nullptr, &sound), TUNE_OK);
    }
    Channel* channel = play(sound);
    for (int i = 0; i < 6; ++i) pacedUpdate();
    soughtAt[nonBlocking] = mMixedFrames;
    ASSERT_EQ(TUNE_Channel_SetPosition(channel, 2, TUNE_TIMEUNIT_MODORDER), TUNE_OK);
    EXPECT_TRUE(waitForState(sound, TUNE_OPENSTATE_READY));
    for (int i = 0; i < 16; ++i) pacedUpdate();
    EXPECT_EQ(TUNE_Channel_Stop(channel), TUNE_OK);
    EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  }
  EXPECT_EQ(completions().size(), 2u) << "the open's end and the seek's";
  const std::vector<int16_t> out = output();
  // Eight blocks of the blocking stream from its first sound after the seek.
  auto heard = std::find_if(out.begin() + static_cast<std::ptrdiff_t>(2 * soughtAt[0]), out.end(),
                            [](int16_t sample) { return sample != 0; });
  heard -= (heard - out.begin()) % 2;
  ASSERT_LE(heard + 2 * 8 * kBlock, out.begin() + static_cast<std::ptrdiff_t>(2 * soughtAt[1]));
  const std::vector<int16_t> expected(heard, heard + 2 * 8 * kBlock);
  const auto from = out.begin() + static_cast<std::ptrdiff_t>(2 * soughtAt[1]);
  const auto found = std::search(from, out.end(), expected.begin(), expected.end());
  ASSERT_NE(found, out.end()) << "the non-blocking stream did not play on from the order";
  EXPECT_TRUE(std::all_of(from, found, [](int16_t sample) { return sample == 0; }))
      << "something was heard while its seek waited";
}

// A bank stream switched to another subsound stops its channels first (its ring is the other
// subsound's once switched), and the thread switches it.
TEST_F(NonBlockingTest, ASubsoundSwitchStopsTheBanksChannelsFirst) {
  start();
  Sound* bank = openReady(kFixtures + "bank_stream.tsb", TUNE_STREAMED | TUNE_LOOP_OFF);
  Sound* first = nullptr;
  ASSERT_EQ(TUNE_Sound_GetSubSound(bank, 0, &first), TUNE_OK);
  ASSERT_TRUE(waitForState(first, TUNE_OPENSTATE_READY));
  Channel* channel = play(first);
  for (int i = 0; i < 6; ++i) pacedUpdate();
  Sound* second = nullptr;
  ASSERT_EQ(TUNE_Sound_GetSubSound(bank, 1, &second), TUNE_OK);
  int playing = 0;
  const bool stillPlaying = TUNE_Channel_IsPlaying(channel, &playing) == TUNE_OK && playing;
  EXPECT_FALSE(stillPlaying) << "the bank's channel plays on through the switch";
  ASSERT_TRUE(waitForState(second, TUNE_OPENSTATE_READY));
  const size_t from = mMixedFrames;
  channel = play(second);
  const std::vector<int16_t> chirp = mpegtest::loadPcm(kFixtures + "chirp.raw");
  ASSERT_NO_FATAL_FAILURE(playToEnd(channel, chirp.size() / 2));
  expectPlaysFrom(from, chirp);
}

// Callbacks the thread calls after every request it served, in the order added, until one answers
// other than 0. The thread stays while it has them (no update lets it go) and goes with the last
// system, taking them along.
TEST_F(NonBlockingTest, PerPassCallbacksFollowEveryRequest) {
  start();
  {
    std::lock_guard<std::mutex> lock(gPassMutex);
    gPassCalls.clear();
  }
  static char first[] = "first";
  static char second[] = "second";
  ASSERT_EQ(TUNE::AsyncThread::addPassCallback(mSystem, firstPassCallback, first), TUNE_OK);
  ASSERT_EQ(TUNE::AsyncThread::addPassCallback(mSystem, secondPassCallback, second), TUNE_OK);
  const std::string path = writeWav(numberedFrames(kRate));
  Sound* sample = openReady(path, TUNE_LOOP_OFF);
  Sound* stream = openReady(path, TUNE_STREAMED | TUNE_LOOP_OFF);
  Channel* channel = play(stream);
  ASSERT_EQ(TUNE_Channel_SetPosition(channel, kRate / 2, TUNE_TIMEUNIT_PCM), TUNE_OK);
  const auto passCalls = [] {
    std::lock_guard<std::mutex> lock(gPassMutex);
    return gPassCalls;
  };
  for (int i = 0; i < 2000 && passCalls().size() < 5; ++i) pacedUpdate();
  EXPECT_EQ(passCalls(), (std::vector<std::string>{"first", "second", "first", "first", "second"}));
  EXPECT_EQ(completions().size(), 3u);
  for (int i = 0; i < 10; ++i) pacedUpdate();
  EXPECT_EQ(TUNE::AsyncThread::liveThreads(), 1);
  EXPECT_EQ(TUNE_Sound_Release(sample), TUNE_OK);
  EXPECT_EQ(TUNE_Sound_Release(stream), TUNE_OK);
  EXPECT_EQ(TUNE_System_Release(mHandle), TUNE_OK);
  mHandle = nullptr;
  EXPECT_EQ(TUNE::AsyncThread::liveThreads(), 0);
}

}  // namespace
}  // namespace tunetest
