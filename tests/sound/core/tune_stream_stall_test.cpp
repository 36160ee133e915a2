// Streams whose reads stall, played through the public calls on the non-real-time WAV writer while
// the stream thread refills on its own (no streams in the update): a stream whose refill falls
// behind by more than its ring goes on from where its data stopped and ends where its sound ends,
// and no public call waits on a network read that the server holds: not one on another stream,
// nor one on the network stream itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "sound/core/tune.h"
#include "sound/core/tune_metadata.h"
#include "sound/core/tune_sound_types.h"
#include "sound/core/tune_system.h"
#include "tests/sound/core/tune_sound_test_support.h"
#include "tests/sound/core/tune_stream_stall_support.h"
#include "tests/sound/support/tune_test_clock.h"
#include "tests/sound/support/tune_test_helper.h"
#include "tests/sound/support/tune_test_http_server.h"
#include "tests/sound/support/tune_test_lockstep.h"
#include "tests/sound/support/tune_test_read_gate.h"

namespace tunetest {
namespace {

using TUNE::Channel;
using TUNE::Sound;

constexpr int kRate = kStallRate;
constexpr int kBlock = 1024;  // frames the WAV writer mixes per update
// Mix blocks played while a read is held: nearly three rings of a stream's ring (0.8 s, 18.75
// blocks at the default decode buffer), so that the cursor runs rings past what was decoded and
// stands in the quarter block before the data the refill had written nearly a ring ahead.
constexpr int kHeldBlocks = 56;
// Blocks a stream may play on after its last frame before its end is seen: the refill's next pass
// sees it (a ring is 19 blocks).
constexpr size_t kEndLagBlocks = 6;
// Sleeps on the test clock between two paced updates: the stream and file threads sleep once a
// pass, so both have run a pass (or waited on a read) before the next block is mixed.
constexpr uint64_t kSleepsPerPace = 8;

std::atomic<int> gEnds{0};

TUNE_RESULT countEnd(Channel*, int type, void*, void*) {
  if (type == 0) ++gEnds;
  return TUNE_OK;
}

bool isPlaying(Channel* channel) {
  int playing = 0;
  return TUNE_Channel_IsPlaying(channel, &playing) == TUNE_OK && playing;
}

class StreamStallTest : public WavWriterTest {
 protected:
  void SetUp() override {
    WavWriterTest::SetUp();
    gEnds = 0;
  }
  void TearDown() override {
    ReadGate::instance().open();
    // A test that stopped halfway leaves no thread asleep for good.
    mClock.setMode(TestClock::Mode::kAutomatic);
    WavWriterTest::TearDown();
  }
  // The stream thread refills on its own: no streams in the update.
  void start(bool gatedFiles) {
    // No entry point sets the mixing rate: the test sets it before the output opens.
    mSystem->mOutputRate = kRate;
    if (gatedFiles) {
      ASSERT_EQ(TUNE_System_SetFileSystem(mHandle, gatedOpen, gatedClose, gatedRead, gatedSeek, nullptr,
                                          nullptr, 2048),
                TUNE_OK);
    }
    ASSERT_EQ(TUNE_System_Init(mHandle, 32, TUNE_INIT_NORMAL, mOutputPath.data()), TUNE_OK);
  }
  std::string writeWav(const std::vector<int16_t>& samples) {
    const std::string path = temporaryPath("stream_stall_" + std::to_string(mFiles.size()) + ".wav");
    writeWholeFile(path, pcm16Wav(samples, 2, kRate));
    mFiles.push_back(path);
    return path;
  }
  // One mix block, the clock moved on by its length.
  void update() {
    mClock.advanceUs(1000000ull * kBlock / kRate);
    ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
    mMixedFrames += kBlock;
  }
  // One mix block, then a moment for the threads that refill (a pass each, or a wait on a read).
  void pacedUpdate() {
    const uint64_t sleeps = mClock.sleepsStarted();
    update();
    mClock.waitForSleeps(sleeps + kSleepsPerPace);
  }
  Channel* play(Sound* sound) {
    Channel* channel = nullptr;
    EXPECT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, 0, &channel), TUNE_OK);
    return channel;
  }
  // Plays on until the stream's refill waits on its server: a read pending, seen through many
  // updates in a row (a read that still has bytes to come ends at once). False when it never did.
  bool playUntilItsReadWaits(Sound* sound) {
    int waitingFor = 0;
    for (int i = 0; i < 400 && waitingFor < 20; ++i) {
      pacedUpdate();
      int starving = 0;
      int busy = 0;
      if (TUNE_Sound_GetOpenState(sound, nullptr, nullptr, &starving, &busy) != TUNE_OK) return false;
      waitingFor = starving || busy ? waitingFor + 1 : 0;
    }
    return waitingFor == 20;
  }

  TestClock mClock{TestClock::Mode::kAutomatic};
  size_t mMixedFrames = 0;  // written to the output so far
};

// The read held is the stream's own, or another stream's (the stream thread and the file thread
// serve every stream, so the other's wait holds this one's refill too).
struct HeldRead {
  const char* name;
  bool ownFile;
};

// Played in lock-step: the clock stands still while a block is mixed, then moves on in steps of
// the refilling threads' period, each step waiting until every thread sleeps again (or waits at the
// gate). So the stream thread sees the cursor after every block, at a block's end, and a held read
// holds it for exactly the blocks the test mixes meanwhile.
class FallingBehindTest : public StreamStallTest, public ::testing::WithParamInterface<HeldRead> {
 protected:
  void mix() {
    ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
    mMixedFrames += kBlock;
  }
  void passes() { ASSERT_TRUE(runRefillPasses(mClock)) << "the refilling threads did not settle"; }
  void step() {
    mix();
    passes();
  }
};

TEST_P(FallingBehindTest, AStreamGoesOnWithItsDataAndEndsWhereItsSoundEnds) {
  start(true);
  const int frames = 5 * kRate;
  const std::vector<int16_t> input = numberedFrames(frames);
  const std::string path = writeWav(input);
  // The other stream is silent: what the output holds is the first stream's alone.
  const std::string otherPath = writeWav(std::vector<int16_t>(2 * static_cast<size_t>(frames), 0));
  Sound* sound = nullptr;
  Sound* other = nullptr;
  ASSERT_EQ(TUNE_System_CreateStream(mHandle, path.c_str(), TUNE_LOOP_OFF, nullptr, &sound), TUNE_OK);
  ASSERT_EQ(TUNE_System_CreateStream(mHandle, otherPath.c_str(), TUNE_LOOP_OFF, nullptr, &other), TUNE_OK);
  Channel* channel = play(sound);
  ASSERT_NE(play(other), nullptr);
  ASSERT_EQ(TUNE_Channel_SetCallback(channel, countEnd), TUNE_OK);
  mClock.setMode(TestClock::Mode::kManual);
  passes();

  // Played until a read of the held file waits, then on for kHeldBlocks while nothing refills.
  ReadGate& gate = ReadGate::instance();
  gate.shut(GetParam().ownFile ? path : otherPath);
  for (int i = 0; i < 40 && gate.readers() == 0; ++i) step();
  ASSERT_EQ(gate.readers(), 1) << "no read of the held file came";
  for (int i = 0; i < kHeldBlocks; ++i) mix();
  gate.open();
  passes();

  // Its data goes on from where it stopped; the stream ends once it has played it.
  const int most = (2 * frames + kHeldBlocks * kBlock) / kBlock;
  int blocks = 0;
  while (blocks < most && isPlaying(channel)) {
    step();
    ++blocks;
  }
  ASSERT_FALSE(isPlaying(channel)) << "still playing " << blocks << " blocks after the read came";
  const size_t endedBy = mMixedFrames;
  step();
  step();
  EXPECT_EQ(gEnds.load(), 1) << "the end callback";
  mClock.setMode(TestClock::Mode::kAutomatic);

  // The output ends with the stream's last frames, new data decoded after the read came, and holds
  // nothing (no older data of the ring) after them.
  const std::vector<int16_t> out = output();
  size_t end = out.size() / 2;
  while (end > 0 && out[2 * end - 2] == 0 && out[2 * end - 1] == 0) --end;
  constexpr size_t kTail = 4800;
  ASSERT_GE(end, kTail);
  for (size_t k = 1; k <= kTail; ++k) {
    const size_t at = end - k;
    const size_t expected = static_cast<size_t>(frames) - k;
    ASSERT_TRUE(out[2 * at] == input[2 * expected] && out[2 * at + 1] == input[2 * expected + 1])
        << "output frame " << at << " is not frame " << expected << " of the stream";
  }
  // The channel ended as its last frame played, not a ring later.
  EXPECT_LE(endedBy, end + kEndLagBlocks * kBlock)
      << "ended " << endedBy - end << " frames after its last frame";
}

INSTANTIATE_TEST_SUITE_P(Reads, FallingBehindTest,
                         ::testing::Values(HeldRead{"ItsOwnRead", true},
                                           HeldRead{"AnotherStreamsRead", false}),
                         [](const ::testing::TestParamInfo<HeldRead>& info) {
                           return std::string(info.param.name);
                         });

// A network stream whose server sends the start of a long WAV and then holds the connection: once
// the stream has read all it got, its read waits on the server. Meanwhile a short stream ends (the
// update that stops it does not wait for that read), and a stop of the network stream returns
// while the server still holds the connection: its read is cancelled.
TEST_F(StreamStallTest, NeitherAStopNorAnUpdateWaitsOnANetworkReadTheServerHolds) {
  start(false);
  TestHttpServer server(std::vector<TestHttpServer::Reply>{heldWavReply()});
  Sound* sound = nullptr;
  ASSERT_EQ(
      TUNE_System_CreateStream(mHandle, server.url("/held.wav").c_str(), TUNE_LOOP_OFF, nullptr, &sound),
      TUNE_OK);
  Channel* channel = play(sound);
  ASSERT_TRUE(server.waitUntilHolding());
  ASSERT_TRUE(playUntilItsReadWaits(sound)) << "the stream's read never waited on the server";

  // A short stream plays and ends meanwhile: neither its play nor the update that stops it waits.
  const std::string shortPath = writeWav(numberedFrames(2000));
  Sound* shortSound = nullptr;
  ASSERT_EQ(TUNE_System_CreateStream(mHandle, shortPath.c_str(), TUNE_LOOP_OFF, nullptr, &shortSound),
            TUNE_OK);
  {
    Helper updates([&] {
      Channel* shortChannel = play(shortSound);
      EXPECT_EQ(TUNE_Channel_SetCallback(shortChannel, countEnd), TUNE_OK);
      for (int i = 0; i < 100 && gEnds.load() == 0; ++i) pacedUpdate();
    });
    EXPECT_TRUE(updates.finishes() && server.holding()) << "a play or an update waited on the network read";
    EXPECT_EQ(gEnds.load(), 1) << "the short stream did not end";

    Helper stop([&] { EXPECT_EQ(TUNE_Channel_Stop(channel), TUNE_OK); });
    EXPECT_TRUE(stop.finishes() && server.holding()) << "the stop waited on the network read";
    // Whatever happened, the server lets go now, so that every thread ends.
    server.release();
  }
  EXPECT_FALSE(isPlaying(channel));
  update();
  EXPECT_EQ(TUNE_Sound_Release(shortSound), TUNE_OK);
  EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
}

// A playing stream sought and read through the sound's own calls while the stream thread refills it
// (the mix runs on a thread of its own, so the refill has work all along). The refill may move the
// decoder between two calls, but never within one: each read brings one run of consecutive frames,
// and every call returns (a refill that cut into a seek left both waiting on the file for good).
TEST_F(StreamStallTest, TheRefillOfAPlayingStreamNeverCutsIntoItsOwnSeekOrRead) {
  start(false);
  constexpr int kFrames = 4 * kRate;
  constexpr int kReadFrames = 2048;
  constexpr int kTries = 400;
  Sound* sound = nullptr;
  ASSERT_EQ(TUNE_System_CreateStream(mHandle, writeWav(numberedFrames(kFrames)).c_str(), TUNE_LOOP_NORMAL,
                                     nullptr, &sound),
            TUNE_OK);
  ASSERT_NE(play(sound), nullptr);
  std::atomic<bool> reading{true};
  std::thread mixer([&] {
    while (reading) {
      mClock.advanceUs(1000000ull * kBlock / kRate);
      TUNE_System_Update(mHandle);
    }
  });
  const auto frameAt = [](const std::vector<int16_t>& samples, size_t frame) {
    return (samples[2 * frame] - 1) + 30000 * (samples[2 * frame + 1] - 1);
  };
  std::vector<int16_t> read(2 * kReadFrames);
  int torn = 0, refused = 0;
  std::string first;
  for (int i = 0; i < kTries; ++i) {
    const unsigned position = static_cast<unsigned>(i) * 7919u % (kFrames - kReadFrames);
    unsigned got = 0;
    const TUNE_RESULT seek = TUNE_Sound_SeekData(sound, position);
    const TUNE_RESULT result =
        TUNE_Sound_ReadData(sound, read.data(), static_cast<unsigned>(read.size() * 2), &got);
    // At the file's end a read brings what is left.
    if (seek != TUNE_OK || (result != TUNE_OK && result != TUNE_ERR_FILE_EOF)) {
      ++refused;
      continue;
    }
    const size_t frames = got / 4;
    for (size_t f = 1; f < frames; ++f) {
      if (frameAt(read, f) == frameAt(read, 0) + static_cast<int>(f)) continue;
      if (torn++ == 0) {
        first = "a read from frame " + std::to_string(frameAt(read, 0)) + " jumped to frame " +
                std::to_string(frameAt(read, f)) + " after " + std::to_string(f) + " frames";
      }
      break;
    }
  }
  reading = false;
  mixer.join();
  EXPECT_EQ(refused, 0) << "of " << kTries << " seeks and reads";
  EXPECT_EQ(torn, 0) << "of " << kTries << " reads; " << first;
  EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
}

// A bank of two streamed sounds of the same format.
const char* const kBankPath = AL_IN_BUILD("fixtures/sound_play_paths/bank_stream.tsb");
// Mix blocks a stream plays before the server holds: its ring has been refilled a few times.
constexpr int kRefilledBlocks = 12;
// Bound of one call: a fault makes the call wait as long as the server holds, which is until the
// test gives up on the call and releases it.
constexpr auto kCallBound = std::chrono::milliseconds(2000);

// Every public call on a stream's sound and channel, made while a network stream's refill waits on
// a server that holds its connection: the call runs on a thread of its own and answers within
// kCallBound, the server still holding. The stream is another (local) one, or the network stream
// itself. `prepare` runs before the call (see each table).
class HeldServerCallsTest;
struct HeldServerCall {
  std::string name;
  std::function<void(HeldServerCallsTest&)> prepare;
  std::function<TUNE_RESULT(HeldServerCallsTest&)> call;
  TUNE_RESULT expected;
};

void PrintTo(const HeldServerCall& c, std::ostream* os) {
  *os << c.name;
}

class HeldServerCallsTest : public StreamStallTest, public ::testing::WithParamInterface<HeldServerCall> {
 public:
  using StreamStallTest::mHandle;
  using StreamStallTest::play;
  Sound* mSound = nullptr;  // the stream every call is made on, playing on mChannel
  Channel* mChannel = nullptr;
  std::string mPath;
  Sound* mOther = nullptr;  // a stream or bank a call needs besides
  Sound* mSubSound = nullptr;
  int mFlag = 0;
  void* mUserData = nullptr;
  unsigned mValue = 0;
  float mFloat = 0.0f;
  std::vector<char> mBytes = std::vector<char>(8192);
  TUNE_TAG mTag{};

 protected:
  // Makes the call on a thread of its own while `server` holds, then lets the server go.
  void expectAnswerWhileHeld(TestHttpServer& server, const std::string& holder) {
    const HeldServerCall& c = GetParam();
    TUNE_RESULT result = TUNE_OK;
    bool returned = false;
    std::chrono::steady_clock::duration took{};
    {
      Helper caller([&] { result = c.call(*this); });
      returned = caller.finishes(kCallBound) && server.holding();
      if (returned) took = caller.took();
      // Whatever happened, the server lets go now, so that every thread ends.
      server.release();
    }
    EXPECT_TRUE(returned) << c.name << " waited on " << holder;
    RecordProperty("took_us", std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
    EXPECT_EQ(result, c.expected) << c.name;
  }
};

// The calls that answer alike on either stream.
std::vector<HeldServerCall> callsOnEitherStream() {
  using T = HeldServerCallsTest;
  const auto paused = [](T& t) { ASSERT_EQ(TUNE_Channel_SetPaused(t.mChannel, 1), TUNE_OK); };
  return {
      {"Pause", nullptr, [](T& t) { return TUNE_Channel_SetPaused(t.mChannel, 1); }, TUNE_OK},
      {"Resume", paused, [](T& t) { return TUNE_Channel_SetPaused(t.mChannel, 0); }, TUNE_OK},
      {"Stop", nullptr, [](T& t) { return TUNE_Channel_Stop(t.mChannel); }, TUNE_OK},
      {"SetVolume", nullptr, [](T& t) { return TUNE_Channel_SetVolume(t.mChannel, 0.5f); }, TUNE_OK},
      {"SetFrequency", nullptr, [](T& t) { return TUNE_Channel_SetFrequency(t.mChannel, 12000.0f); }, TUNE_OK},
      {"SetPan", nullptr, [](T& t) { return TUNE_Channel_SetPan(t.mChannel, -0.5f); }, TUNE_OK},
      {"SetChannelMode", nullptr, [](T& t) { return TUNE_Channel_SetMode(t.mChannel, TUNE_LOOP_NORMAL); },
       TUNE_OK},
      {"GetChannelMode", nullptr, [](T& t) { return TUNE_Channel_GetMode(t.mChannel, &t.mValue); }, TUNE_OK},
      {"IsPlaying", nullptr, [](T& t) { return TUNE_Channel_IsPlaying(t.mChannel, &t.mFlag); }, TUNE_OK},
      {"SetCallback", nullptr, [](T& t) { return TUNE_Channel_SetCallback(t.mChannel, countEnd); }, TUNE_OK},
      {"SetUserData", nullptr, [](T& t) { return TUNE_Channel_SetUserData(t.mChannel, &t); }, TUNE_OK},
      {"GetUserData", nullptr, [](T& t) { return TUNE_Channel_GetUserData(t.mChannel, &t.mUserData); },
       TUNE_OK},
      {"Set3DAttributes", nullptr,
       [](T& t) {
         const TUNE_VECTOR at{1.0f, 0.0f, 0.0f};
         return TUNE_Channel_Set3DAttributes(t.mChannel, &at, nullptr);
       },
       TUNE_ERR_NEEDS3D},
      {"PauseTheMasterChannelGroup", nullptr,
       [](T& t) {
         TUNE::ChannelGroup* group = nullptr;
         EXPECT_EQ(TUNE_System_GetMasterChannelGroup(t.mHandle, &group), TUNE_OK);
         return TUNE_ChannelGroup_SetPaused(group, 1);
       },
       TUNE_OK},
      {"SetTheMasterSoundGroupsVolume", nullptr,
       [](T& t) {
         TUNE::SoundGroup* group = nullptr;
         EXPECT_EQ(TUNE_System_GetMasterSoundGroup(t.mHandle, &group), TUNE_OK);
         return TUNE_SoundGroup_SetVolume(group, 0.5f);
       },
       TUNE_OK},
      {"GetOpenState", nullptr,
       [](T& t) { return TUNE_Sound_GetOpenState(t.mSound, &t.mFlag, &t.mValue, nullptr, nullptr); }, TUNE_OK},
      {"GetLength", nullptr, [](T& t) { return TUNE_Sound_GetLength(t.mSound, &t.mValue, TUNE_TIMEUNIT_PCM); },
       TUNE_OK},
      {"GetDefaults", nullptr,
       [](T& t) { return TUNE_Sound_GetDefaults(t.mSound, &t.mFloat, nullptr, nullptr, nullptr); }, TUNE_OK},
      {"SetSoundMode", nullptr, [](T& t) { return TUNE_Sound_SetMode(t.mSound, TUNE_LOOP_NORMAL); }, TUNE_OK},
      {"GetSoundMode", nullptr, [](T& t) { return TUNE_Sound_GetMode(t.mSound, &t.mValue); }, TUNE_OK},
      {"SetSoundGroup", nullptr, [](T& t) { return TUNE_Sound_SetSoundGroup(t.mSound, nullptr); }, TUNE_OK},
      {"GetNumTags", nullptr, [](T& t) { return TUNE_Sound_GetNumTags(t.mSound, &t.mFlag, nullptr); }, TUNE_OK},
      {"GetTag", nullptr, [](T& t) { return TUNE_Sound_GetTag(t.mSound, nullptr, 0, &t.mTag); },
       TUNE_ERR_TAGNOTFOUND},
      {"Release", nullptr,
       [](T& t) {
         Sound* sound = t.mSound;
         t.mSound = nullptr;
         return TUNE_Sound_Release(sound);
       },
       TUNE_OK},
  };
}

TUNE_RESULT readTheStreamsData(HeldServerCallsTest& t) {
  unsigned got = 0;
  return TUNE_Sound_ReadData(t.mSound, t.mBytes.data(), static_cast<unsigned>(t.mBytes.size()), &got);
}

// The calls on a local stream, while the refill of another stream (a network one) waits on its
// server: its seeks, plays and reads go on. `prepare` runs before the server holds, once the stream
// has played long enough for its refill to have run (so its buffer no longer holds its start).
using OtherServerHoldsTest = HeldServerCallsTest;

TEST_P(OtherServerHoldsTest, ReturnsWhileTheOtherStreamsServerHolds) {
  const HeldServerCall& c = GetParam();
  start(false);
  mPath = writeWav(numberedFrames(5 * kRate));
  ASSERT_EQ(TUNE_System_CreateStream(mHandle, mPath.c_str(), TUNE_LOOP_OFF, nullptr, &mSound), TUNE_OK);
  mChannel = play(mSound);
  for (int i = 0; i < kRefilledBlocks; ++i) pacedUpdate();
  if (c.prepare) c.prepare(*this);

  TestHttpServer server(std::vector<TestHttpServer::Reply>{heldWavReply()});
  Sound* network = nullptr;
  ASSERT_EQ(
      TUNE_System_CreateStream(mHandle, server.url("/held.wav").c_str(), TUNE_LOOP_OFF, nullptr, &network),
      TUNE_OK);
  ASSERT_NE(play(network), nullptr);
  ASSERT_TRUE(server.waitUntilHolding());
  ASSERT_TRUE(playUntilItsReadWaits(network)) << "the network stream's read never waited on its server";
  expectAnswerWhileHeld(server, "the other stream's server");
}

std::vector<HeldServerCall> otherStreamCalls() {
  using T = HeldServerCallsTest;
  const auto stopped = [](T& t) { ASSERT_EQ(TUNE_Channel_Stop(t.mChannel), TUNE_OK); };
  const auto other = [](T& t) {
    ASSERT_EQ(TUNE_System_CreateStream(t.mHandle, t.mPath.c_str(), TUNE_LOOP_OFF, nullptr, &t.mOther), TUNE_OK);
  };
  // A bank of two streamed sounds that plays its first.
  const auto bank = [](T& t) {
    ASSERT_EQ(TUNE_System_CreateStream(t.mHandle, kBankPath, TUNE_LOOP_OFF, nullptr, &t.mOther), TUNE_OK);
    ASSERT_EQ(TUNE_Sound_GetSubSound(t.mOther, 0, &t.mSubSound), TUNE_OK);
    ASSERT_NE(t.play(t.mSubSound), nullptr);
  };
  std::vector<HeldServerCall> calls = {
      // Seeks: the stream decodes from the new place.
      {"SetPositionInMilliseconds", nullptr,
       [](T& t) { return TUNE_Channel_SetPosition(t.mChannel, 2000, TUNE_TIMEUNIT_MS); }, TUNE_OK},
      {"SetPositionInSamples", nullptr,
       [](T& t) { return TUNE_Channel_SetPosition(t.mChannel, 3 * kRate, TUNE_TIMEUNIT_PCM); }, TUNE_OK},
      {"SeekData", nullptr, [](T& t) { return TUNE_Sound_SeekData(t.mSound, kRate); }, TUNE_OK},
      {"ReadData", nullptr, readTheStreamsData, TUNE_OK},
      // Plays: a stream played before starts over from its beginning.
      {"PlaySoundOfAStreamThatPlayedBefore", stopped,
       [](T& t) { return TUNE_System_PlaySound(t.mHandle, -1, t.mSound, 0, &t.mChannel); }, TUNE_OK},
      {"PlaySoundOfAStreamThatPlays", nullptr,
       [](T& t) { return TUNE_System_PlaySound(t.mHandle, -1, t.mSound, 0, &t.mChannel); }, TUNE_OK},
      {"PlaySoundOfAStreamNotPlayedYet", other,
       [](T& t) { return TUNE_System_PlaySound(t.mHandle, -1, t.mOther, 0, &t.mChannel); }, TUNE_OK},
      {"CreateStream", nullptr,
       [](T& t) { return TUNE_System_CreateStream(t.mHandle, t.mPath.c_str(), TUNE_LOOP_OFF, nullptr, &t.mOther); },
       TUNE_OK},
      {"CreateStreamOfABank", nullptr,
       [](T& t) {
         return TUNE_System_CreateStream(t.mHandle, kBankPath, TUNE_LOOP_OFF, nullptr, &t.mOther);
       },
       TUNE_OK},
      {"Update", nullptr, [](T& t) { return TUNE_System_Update(t.mHandle); }, TUNE_OK},
      {"GetSubSoundOfAPlayingBank", bank,
       [](T& t) { return TUNE_Sound_GetSubSound(t.mOther, 1, &t.mSubSound); }, TUNE_OK},
  };
  for (HeldServerCall& c : callsOnEitherStream()) calls.push_back(std::move(c));
  return calls;
}

INSTANTIATE_TEST_SUITE_P(Calls, OtherServerHoldsTest, ::testing::ValuesIn(otherStreamCalls()),
                         [](const ::testing::TestParamInfo<HeldServerCall>& info) { return info.param.name; });

// The calls on the network stream itself, while the stream thread's refill of it waits on its
// server: a seek answers 20 at once (the file cannot seek), as does a play, which would start the
// stream over; the sound's own read answers 56 (what it may give is held by the refill that
// waits). `prepare` runs once the refill waits.
class OwnServerHoldsTest : public HeldServerCallsTest {};

TEST_P(OwnServerHoldsTest, AnswersWhileItsServerHolds) {
  const HeldServerCall& c = GetParam();
  start(false);
  TestHttpServer server(std::vector<TestHttpServer::Reply>{heldWavReply()});
  ASSERT_EQ(
      TUNE_System_CreateStream(mHandle, server.url("/held.wav").c_str(), TUNE_LOOP_OFF, nullptr, &mSound),
      TUNE_OK);
  mChannel = play(mSound);
  ASSERT_TRUE(server.waitUntilHolding());
  ASSERT_TRUE(playUntilItsReadWaits(mSound)) << "the stream's read never waited on its server";
  if (c.prepare) c.prepare(*this);
  expectAnswerWhileHeld(server, "its stream's server");
}

std::vector<HeldServerCall> ownStreamCalls() {
  using T = HeldServerCallsTest;
  const auto stopped = [](T& t) { ASSERT_EQ(TUNE_Channel_Stop(t.mChannel), TUNE_OK); };
  const auto paused = [](T& t) { ASSERT_EQ(TUNE_Channel_SetPaused(t.mChannel, 1), TUNE_OK); };
  const auto setPosition = [](unsigned position, unsigned unit) {
    return [position, unit](T& t) { return TUNE_Channel_SetPosition(t.mChannel, position, unit); };
  };
  const auto seekData = [](unsigned position) {
    return [position](T& t) { return TUNE_Sound_SeekData(t.mSound, position); };
  };
  const auto playSound = [](T& t) { return TUNE_System_PlaySound(t.mHandle, -1, t.mSound, 0, &t.mChannel); };
  std::vector<HeldServerCall> calls = {
      // Seeks in every unit, the channel's and the sound's own: the file cannot go there.
      {"SetPositionInMilliseconds", nullptr, setPosition(3000, TUNE_TIMEUNIT_MS), TUNE_ERR_FILE_COULDNOTSEEK},
      {"SetPositionInSamples", nullptr, setPosition(3 * kRate, TUNE_TIMEUNIT_PCM), TUNE_ERR_FILE_COULDNOTSEEK},
      {"SetPositionInBytes", nullptr, setPosition(12 * kRate, TUNE_TIMEUNIT_PCMBYTES), TUNE_ERR_FILE_COULDNOTSEEK},
      {"SetPositionInFileBytes", nullptr, setPosition(12 * kRate, TUNE_TIMEUNIT_RAWBYTES),
       TUNE_ERR_FILE_COULDNOTSEEK},
      {"SetPositionToTheStart", nullptr, setPosition(0, TUNE_TIMEUNIT_PCM), TUNE_ERR_FILE_COULDNOTSEEK},
      {"SetPositionOfThePausedStream", paused, setPosition(3 * kRate, TUNE_TIMEUNIT_PCM),
       TUNE_ERR_FILE_COULDNOTSEEK},
      {"SeekData", nullptr, seekData(3 * kRate), TUNE_ERR_FILE_COULDNOTSEEK},
      {"SeekDataToTheStart", nullptr, seekData(0), TUNE_ERR_FILE_COULDNOTSEEK},
      {"SeekDataOfThePausedStream", paused, seekData(3 * kRate), TUNE_ERR_FILE_COULDNOTSEEK},
      // The sound's own read: nothing the refill does not hold has come.
      {"ReadData", nullptr, readTheStreamsData, TUNE_ERR_NOTREADY},
      // Plays: the stream would start over from its beginning.
      {"PlaySoundOfTheStreamPlaying", nullptr, playSound, TUNE_ERR_FILE_COULDNOTSEEK},
      {"PlaySoundOfTheStreamStopped", stopped, playSound, TUNE_ERR_FILE_COULDNOTSEEK},
      {"GetSubSound", nullptr, [](T& t) { return TUNE_Sound_GetSubSound(t.mSound, 0, &t.mSubSound); },
       TUNE_ERR_INVALID_PARAM},
  };
  for (HeldServerCall& c : callsOnEitherStream()) calls.push_back(std::move(c));
  return calls;
}

INSTANTIATE_TEST_SUITE_P(Calls, OwnServerHoldsTest, ::testing::ValuesIn(ownStreamCalls()),
                         [](const ::testing::TestParamInfo<HeldServerCall>& info) { return info.param.name; });

}  // namespace
}  // namespace tunetest
