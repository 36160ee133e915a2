// Streams whose reads stall, played through the public calls on the non-real-time WAV writer while
// the stream thread refills on its own (no streams in the update): a stream whose refill falls
// behind by more than its ring goes on from where its data stopped and ends where its sound ends,
// and neither a stop nor an update waits on a network read that the server holds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sound/core/tune.h"
#include "sound/core/tune_sound_types.h"
#include "sound/core/tune_system.h"
#include "tests/sound/core/tune_sound_test_support.h"
#include "tests/sound/support/tune_test_clock.h"
#include "tests/sound/support/tune_test_http_server.h"
#include "tests/sound/support/tune_test_lockstep.h"
#include "tests/sound/support/tune_test_read_gate.h"

namespace tunetest {
namespace {

using TUNE::Channel;
using TUNE::Sound;

constexpr int kRate = 24000;
constexpr int kBlock = 1024;  // frames the WAV writer mixes per update
// Mix blocks played while a read is held: nearly three rings of a stream's ring (0.8 s, 18.75
// blocks at the default decode buffer), so that the cursor runs rings past what was decoded and
// stands in the quarter block before the data the refill had written nearly a ring ahead.
constexpr int kHeldBlocks = 56;
// Blocks a stream may play on after its last frame before its end is seen: the refill's next pass
// sees it (a ring is 19 blocks).
constexpr size_t kEndLagBlocks = 6;
// Bound of every real-time wait of the test: only a fault makes a wait last that long.
constexpr auto kBound = std::chrono::seconds(20);
// Sleeps on the test clock between two paced updates: the stream and file threads sleep once a
// pass, so both have run a pass (or waited on a read) before the next block is mixed.
constexpr uint64_t kSleepsPerPace = 8;

// Stereo frames that tell their place: frame i holds 1 + i % 30000 and 1 + i / 30000, so that no
// two frames are alike and none is silent.
std::vector<int16_t> numberedFrames(int frames) {
  std::vector<int16_t> samples;
  for (int i = 0; i < frames; ++i) {
    samples.push_back(static_cast<int16_t>(1 + i % 30000));
    samples.push_back(static_cast<int16_t>(1 + i / 30000));
  }
  return samples;
}

std::atomic<int> gEnds{0};

TUNE_RESULT countEnd(Channel*, int type, void*, void*) {
  if (type == 0) ++gEnds;
  return TUNE_OK;
}

bool isPlaying(Channel* channel) {
  int playing = 0;
  return TUNE_Channel_IsPlaying(channel, &playing) == TUNE_OK && playing;
}

// Runs `work` on a thread of its own, so that the test can tell (within a bound) whether it ends
// while a read is held, and let the read go when it does not.
class Helper {
 public:
  explicit Helper(std::function<void()> work)
      : mThread([this, work = std::move(work)] {
          work();
          std::lock_guard<std::mutex> lock(mMutex);
          mDone = true;
          mChanged.notify_all();
        }) {}
  ~Helper() { mThread.join(); }
  bool finishes() {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, kBound, [this] { return mDone; });
  }

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mDone = false;
  std::thread mThread;
};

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
  const std::vector<uint8_t> wav = pcm16Wav(numberedFrames(10 * kRate), 2, kRate);
  constexpr size_t kSent = 44 + 120000;
  const TestHttpServer::Reply held{"HTTP/1.1 200 OK\r\n\r\n" + std::string(wav.begin(), wav.begin() + kSent),
                                   false, true};
  TestHttpServer server(std::vector<TestHttpServer::Reply>{held});
  Sound* sound = nullptr;
  ASSERT_EQ(
      TUNE_System_CreateStream(mHandle, server.url("/held.wav").c_str(), TUNE_LOOP_OFF, nullptr, &sound),
      TUNE_OK);
  Channel* channel = play(sound);
  ASSERT_TRUE(server.waitUntilHolding());
  // The stream plays on until its refill waits on the server: a read pending, seen through many
  // updates in a row (a read that still has bytes to come ends at once).
  int waitingFor = 0;
  for (int i = 0; i < 400 && waitingFor < 20; ++i) {
    pacedUpdate();
    int starving = 0;
    int busy = 0;
    ASSERT_EQ(TUNE_Sound_GetOpenState(sound, nullptr, nullptr, &starving, &busy), TUNE_OK);
    waitingFor = starving || busy ? waitingFor + 1 : 0;
  }
  ASSERT_EQ(waitingFor, 20) << "the stream's read never waited on the server";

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

}  // namespace
}  // namespace tunetest
