// Every public call that can reach a playing stream's file read or decode, made while a read of that
// stream's own file is held (its server sends nothing more, or the game's file callback holds a read
// for a while): the mixer thread goes on mixing block after block all the while, a call that can
// answer without the read (a network stream cannot seek: 20) answers at once, and a seek that
// waited plays the stream from where it was asked to, its refill having kept off meanwhile. Then a
// network stream's own read through a held connection, in every format.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "sound/codecs/mpeg_header.h"
#include "sound/codecs/tune_codec.h"
#include "sound/core/tune.h"
#include "sound/core/tune_channel_stream.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_sound_types.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"
#include "tests/sound/core/tune_sound_test_support.h"
#include "tests/sound/core/tune_stream_stall_support.h"
#include "tests/sound/support/tune_test_http_server.h"
#include "tests/sound/support/tune_test_read_gate.h"

namespace tunetest {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using TUNE::Channel;
using TUNE::Sound;

// How long a read stays held once the call has begun: long enough to tell a mixer that waits for it
// from one that plays on.
constexpr milliseconds kHeld{1200};
// The longest the mixer may go without mixing a block while the read is held; a block is some tens
// of milliseconds, and a mixer that waits on the read stands still for all of kHeld.
constexpr milliseconds kMixerGapBound{500};
// A call that needs no read answers with the read still held: it is waited for that long at most
// (it takes milliseconds; a busy machine may take its time to run it).
constexpr milliseconds kAtOnce{10000};
// Output mixed before the call: the stream's refill has run, so its buffer no longer holds its start.
constexpr milliseconds kPlayedBefore{300};
// Output mixed after the call (however long the machine takes to mix it), and the run of the
// stream's frames, one after the other, that a seek must have put into the output from where it was
// asked to (a tenth of a second).
constexpr milliseconds kPlayedAfter{500};
constexpr int kRunFrames = kStallRate / 10;
// A bank of two streamed sounds (1.6 s and 0.2 s) of the same format.
const char* const kBankPath = AL_IN_BUILD("fixtures/sound_play_paths/bank_stream.tsb");

// Who holds the stream's read: the network server of the stream, or the game's file callbacks.
enum class Holder { kServer, kFileCallbacks };

// Watches the mixer from a thread of its own: the longest stretch of real time in which the
// system's sample clock stood still, no block being mixed.
class MixerWatch {
 public:
  explicit MixerWatch(const TUNE::SystemI* system)
      : mSystem(system), mThread([this] {
          uint64_t seen = mSystem->mDSPClock.load();
          Clock::time_point since = Clock::now();
          while (!mDone.load()) {
            std::this_thread::sleep_for(milliseconds(1));
            const uint64_t now = mSystem->mDSPClock.load();
            const Clock::time_point at = Clock::now();
            if (now != seen) {
              seen = now;
              since = at;
            }
            mWorst = std::max(mWorst, std::chrono::duration_cast<milliseconds>(at - since));
          }
        }) {}
  ~MixerWatch() { stop(); }
  MixerWatch(const MixerWatch&) = delete;
  MixerWatch& operator=(const MixerWatch&) = delete;
  // Ends the watch; the worst gap between two blocks seen.
  milliseconds stop() {
    mDone = true;
    if (mThread.joinable()) mThread.join();
    return mWorst;
  }

 private:
  const TUNE::SystemI* mSystem;
  std::atomic<bool> mDone{false};
  milliseconds mWorst{0};
  std::thread mThread;
};

// The output frame at which the stream's frame `first` is played followed by the `count` frames
// after it, or -1 when it never is.
int64_t runAt(const std::vector<int16_t>& out, int first, int count) {
  const std::vector<int16_t> frames = numberedFrames(first + count + 1);
  const size_t length = out.size() / 2;
  for (size_t at = 0; at + static_cast<size_t>(count) < length; ++at) {
    bool run = true;
    for (int k = 0; k <= count && run; ++k) {
      const size_t o = 2 * (at + static_cast<size_t>(k));
      const size_t f = 2 * static_cast<size_t>(first + k);
      run = out[o] == frames[f] && out[o + 1] == frames[f + 1];
    }
    if (run) return static_cast<int64_t>(at);
  }
  return -1;
}

// Whether the output frames before `end`, as many as `count`, are silent.
bool silentBefore(const std::vector<int16_t>& out, int64_t end, int64_t count) {
  if (end < count) return false;
  for (int64_t f = end - count; f < end; ++f) {
    if (out[static_cast<size_t>(2 * f)] != 0 || out[static_cast<size_t>(2 * f + 1)] != 0) return false;
  }
  return true;
}

class OwnReadHeldTest;
using Step = std::function<void(OwnReadHeldTest&)>;
struct OwnReadCall {
  std::string name;
  Holder holder;
  bool bank;       // the stream is a bank of two sounds, read through the file callbacks
  Step beforePlay;  // runs on the stream before it plays
  Step prepare;     // runs once it has played a while, before its read is held
  std::function<TUNE_RESULT(OwnReadHeldTest&)> call;
  TUNE_RESULT expected;
  bool atOnce;    // answers while the read is still held
  int playsFrom;  // the frame of the stream the output goes on from after the call, or -1
  // The output is silent for the held time before it goes on from playsFrom.
  bool silentUntilItGoesOn = false;
};

void PrintTo(const OwnReadCall& c, std::ostream* os) {
  *os << c.name;
}

class OwnReadHeldTest : public ::testing::TestWithParam<OwnReadCall> {
 public:
  TUNE::System* mHandle = nullptr;
  TUNE::SystemI* mSystem = nullptr;
  Sound* mSound = nullptr;  // the stream every call is made on, playing on mChannel
  Channel* mChannel = nullptr;
  Sound* mSubSound = nullptr;
  bool mPaused = false;  // the channel was paused before the call
  std::vector<char> mBytes = std::vector<char>(8192);

 protected:
  void SetUp() override {
    ASSERT_EQ(TUNE_System_Create(&mHandle), TUNE_OK);
    ASSERT_EQ(TUNE::System::validate(mHandle, &mSystem), TUNE_OK);
    // The writer mixes on a thread of its own, at the pace of the real clock, at the streams' rate
    // (no entry point sets the mixing rate: the test sets it before the output opens).
    ASSERT_EQ(TUNE_System_SetOutput(mHandle, TUNE_OUTPUTTYPE_WAVWRITER), TUNE_OK);
    mSystem->mOutputRate = kStallRate;
    mOutputPath = temporaryPath("own_read_held_out.wav");
  }
  void TearDown() override {
    // Whatever happened, every read goes on, so that every thread ends.
    ReadGate::instance().open();
    if (mServer) mServer->release();
    if (mHandle) {
      EXPECT_EQ(TUNE_System_Release(mHandle), TUNE_OK);
    }
    mServer.reset();
    if (!mPath.empty()) std::remove(mPath.c_str());
    std::remove(mOutputPath.c_str());
  }
  // Ends the system; what it wrote.
  std::vector<int16_t> output() {
    EXPECT_EQ(TUNE_System_Release(mHandle), TUNE_OK);
    mHandle = nullptr;
    return wavSamples(mOutputPath);
  }
  // A system whose streams are refilled by its stream thread, and the stream every call is made
  // on: a long WAV from a server that holds its connection after the start of it, or a long WAV or
  // a bank read through file callbacks whose reads the test can hold.
  void open(const OwnReadCall& c) {
    if (c.holder == Holder::kFileCallbacks) {
      ASSERT_EQ(TUNE_System_SetFileSystem(mHandle, gatedOpen, gatedClose, gatedRead, gatedSeek, nullptr,
                                          nullptr, 2048),
                TUNE_OK);
    }
    ASSERT_EQ(TUNE_System_Init(mHandle, 32, TUNE_INIT_NORMAL, mOutputPath.data()), TUNE_OK);
    std::string name;
    if (c.holder == Holder::kServer) {
      mServer = std::make_unique<TestHttpServer>(std::vector<TestHttpServer::Reply>{heldWavReply()});
      name = mServer->url("/held.wav");
    } else if (c.bank) {
      name = kBankPath;
    } else {
      mPath = temporaryPath("own_read_held.wav");
      writeWholeFile(mPath, pcm16Wav(numberedFrames(5 * kStallRate), 2, kStallRate));
      name = mPath;
    }
    mHeldName = name;
    ASSERT_EQ(TUNE_System_CreateStream(mHandle, name.c_str(), TUNE_LOOP_OFF, nullptr, &mSound), TUNE_OK);
    if (mServer) {
      ASSERT_TRUE(mServer->waitUntilHolding());
    }
  }
  // From now on the stream's reads wait (a server holds from the start).
  void hold() {
    if (!mServer) ReadGate::instance().shut(mHeldName);
  }
  void release() {
    if (mServer) {
      mServer->release();
    } else {
      ReadGate::instance().open();
    }
  }
  bool held() const { return mServer ? mServer->holding() : true; }
  // Waits until the stream's refill waits on its read: a read pending, seen many times in a row
  // (a read that still has bytes to come ends at once). False when it never did.
  bool waitUntilItsReadWaits() {
    int waitingFor = 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    while (waitingFor < 20 && Clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(10));
      int starving = 0;
      int busy = 0;
      if (TUNE_Sound_GetOpenState(mSound, nullptr, nullptr, &starving, &busy) != TUNE_OK) return false;
      waitingFor = starving || busy ? waitingFor + 1 : 0;
    }
    return waitingFor >= 20;
  }
  // Waits until the mixer has mixed that much more output, however long the machine takes to mix
  // it (bounded); false when it did not.
  bool mixes(milliseconds length) {
    const uint64_t until =
        mSystem->mDSPClock.load() + static_cast<uint64_t>(mSystem->getOutputRate()) * length.count() / 1000;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    while (mSystem->mDSPClock.load() < until && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(1));
    return mSystem->mDSPClock.load() >= until;
  }
  bool playing() {
    int answer = 0;
    return TUNE_Channel_IsPlaying(mChannel, &answer) == TUNE_OK && answer;
  }

 private:
  std::unique_ptr<TestHttpServer> mServer;
  std::string mPath;
  std::string mOutputPath;
  std::string mHeldName;
};

TEST_P(OwnReadHeldTest, TheMixerPlaysOnWhileTheCallWaitsOnTheRead) {
  const OwnReadCall& c = GetParam();
  open(c);
  ASSERT_NE(mSound, nullptr);
  if (c.beforePlay) c.beforePlay(*this);
  ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, mSound, 0, &mChannel), TUNE_OK);
  ASSERT_TRUE(mixes(kPlayedBefore)) << "the mixer did not mix";
  if (c.prepare) c.prepare(*this);
  hold();
  // A stream that plays on has its refill waiting on the read when the call comes; a stopped or
  // paused one meets the held read in the call itself.
  if (playing() && !mPaused) {
    ASSERT_TRUE(waitUntilItsReadWaits()) << "the stream's read never waited";
  }

  MixerWatch watch(mSystem);
  TUNE_RESULT result = TUNE_OK;
  bool answeredAtOnce = false;
  bool ended = false;
  Clock::duration took{};
  {
    Helper caller([&] { result = c.call(*this); });
    answeredAtOnce = c.atOnce && caller.finishes(kAtOnce) && held();
    // The read stays held for a while whatever the call does meanwhile; then it comes.
    std::this_thread::sleep_until(caller.started() + kHeld);
    release();
    ended = caller.finishes();
    if (ended) took = caller.took();
  }
  const milliseconds gap = watch.stop();
  ASSERT_TRUE(ended) << c.name << " did not end once the read came";
  EXPECT_LT(gap, kMixerGapBound) << "the mixer stood still while " << c.name << " waited";
  if (c.atOnce) {
    EXPECT_TRUE(answeredAtOnce) << c.name << " waited on the read";
  }
  EXPECT_EQ(result, c.expected) << c.name;
  RecordProperty("call_ms", std::to_string(std::chrono::duration_cast<milliseconds>(took).count()));
  RecordProperty("mixer_gap_ms", std::to_string(gap.count()));
  if (c.playsFrom < 0) return;
  ASSERT_TRUE(mixes(kPlayedAfter)) << "the mixer did not mix on after " << c.name;
  const std::vector<int16_t> out = output();
  const int64_t goesOn = runAt(out, c.playsFrom, kRunFrames);
  EXPECT_GE(goesOn, 0) << "after " << c.name << " the output never plays the stream on from frame "
                       << c.playsFrom;
  if (c.silentUntilItGoesOn && goesOn >= 0) {
    // Half the held time, the seek's wait for its read, ending a tenth of a second before the run
    // (where the stream ramps in).
    const int64_t heldFrames = kStallRate * (kHeld.count() / 2) / 1000;
    EXPECT_TRUE(silentBefore(out, goesOn - kStallRate / 10, heldFrames))
        << c.name << " played before its seek's data was there";
  }
}

// A call made with a held read of the stream's file and with its server holding: what it answers
// each way, whether it answers the server at once, and where the file's stream plays on from.
struct Answers {
  TUNE_RESULT fromFile;
  TUNE_RESULT fromServer;
  bool serverAtOnce;
  int filePlaysFrom;
};

// Seeks the stream to its third second on a thread of its own and, while that seek waits on its
// read, pauses or resumes the channel; the first failure of the two.
TUNE_RESULT pauseWhileASeekWaits(OwnReadHeldTest& t, bool pause) {
  TUNE_RESULT sought = TUNE_OK;
  std::thread seeker(
      [&] { sought = TUNE_Channel_SetPosition(t.mChannel, 3 * kStallRate, TUNE_TIMEUNIT_PCM); });
  TUNE::ChannelI* channel = nullptr;
  EXPECT_EQ(TUNE::ChannelI::validate(TUNE::Channel::handleOf(t.mChannel), &channel), TUNE_OK);
  const Clock::time_point deadline = Clock::now() + kHeld;
  while (channel && !(channel->mRealChannel[0]->mFlags & TUNE::ChannelStream::kSeeking) &&
         Clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  const TUNE_RESULT paused = TUNE_Channel_SetPaused(t.mChannel, pause ? 1 : 0);
  seeker.join();
  return sought != TUNE_OK ? sought : paused;
}

std::vector<OwnReadCall> ownReadCalls() {
  using T = OwnReadHeldTest;
  using Call = std::function<TUNE_RESULT(T&)>;
  std::vector<OwnReadCall> calls;
  // A call made both ways: a network stream cannot seek, so a call that must seek it answers 20.
  const auto both = [&calls](const std::string& name, Step prepare, Call call, Answers answers) {
    calls.push_back({name + "WhileItsFileReadIsHeld", Holder::kFileCallbacks, false, nullptr, prepare, call,
                     answers.fromFile, false, answers.filePlaysFrom});
    calls.push_back({name + "WhileItsServerHolds", Holder::kServer, false, nullptr, std::move(prepare),
                     std::move(call), answers.fromServer, answers.serverAtOnce, -1});
  };
  // A call on a bank read through the file callbacks.
  const auto bank = [&calls](const std::string& name, Step beforePlay, Call call) {
    calls.push_back({name + "WhileItsFileReadIsHeld", Holder::kFileCallbacks, true, std::move(beforePlay), nullptr,
                     std::move(call), TUNE_OK, false, -1});
  };
  // A call that moves the stream answers a network stream 20 at once. Every seek below goes to the
  // stream's third second, which the output then plays on from; what a paused or replayed stream
  // plays after the call is not followed.
  const Answers seek{TUNE_OK, TUNE_ERR_FILE_COULDNOTSEEK, true, 3 * kStallRate};
  const Answers move{TUNE_OK, TUNE_ERR_FILE_COULDNOTSEEK, true, -1};
  const Answers stop{TUNE_OK, TUNE_OK, true, -1};
  const auto stopped = [](T& t) { ASSERT_EQ(TUNE_Channel_Stop(t.mChannel), TUNE_OK); };
  const auto paused = [](T& t) {
    ASSERT_EQ(TUNE_Channel_SetPaused(t.mChannel, 1), TUNE_OK);
    t.mPaused = true;
  };
  // Entries 0, 1, 0 of the bank: 1.6 s, 0.2 s and 1.6 s. (A bank plays only as a sentence.)
  const auto sentence = [](T& t) {
    TUNE::SoundI* sound = nullptr;
    ASSERT_EQ(TUNE::SoundI::validate(t.mSound, &sound), TUNE_OK);
    const int order[] = {0, 1, 0};
    ASSERT_EQ(sound->setSubSoundSentence(order, 3), TUNE_OK);
  };

  // Seeks in every unit: the stream decodes from its new place.
  both("SetPositionInMilliseconds", nullptr,
       [](T& t) { return TUNE_Channel_SetPosition(t.mChannel, 3000, TUNE_TIMEUNIT_MS); }, seek);
  both("SetPositionInSamples", nullptr,
       [](T& t) { return TUNE_Channel_SetPosition(t.mChannel, 3 * kStallRate, TUNE_TIMEUNIT_PCM); }, seek);
  both("SetPositionInBytes", nullptr,
       [](T& t) { return TUNE_Channel_SetPosition(t.mChannel, 12 * kStallRate, TUNE_TIMEUNIT_PCMBYTES); },
       seek);
  // The WAV codec's own unit: bytes of the file's data, as they stand there.
  both("SetPositionInFileBytes", nullptr,
       [](T& t) { return TUNE_Channel_SetPosition(t.mChannel, 12 * kStallRate, TUNE_TIMEUNIT_RAWBYTES); }, seek);
  // A paused stream refills nothing: the seek's own read is the one held.
  both("SetPositionOfThePausedStream", paused,
       [](T& t) { return TUNE_Channel_SetPosition(t.mChannel, 3 * kStallRate, TUNE_TIMEUNIT_PCM); }, move);
  bank("SetPositionInSentenceEntries", sentence,
       [](T& t) { return TUNE_Channel_SetPosition(t.mChannel, 2, TUNE_TIMEUNIT_SENTENCE); });
  bank("SetPositionInMillisecondsOfASentenceEntry", sentence,
       [](T& t) { return TUNE_Channel_SetPosition(t.mChannel, 1200, TUNE_TIMEUNIT_SENTENCE_MS); });
  // Plays: a stream that played before starts over from its beginning.
  both("PlaySoundOfTheStreamStoppedBefore", stopped,
       [](T& t) { return TUNE_System_PlaySound(t.mHandle, -1, t.mSound, 0, &t.mChannel); }, move);
  both("PlaySoundOfTheStreamPlaying", nullptr,
       [](T& t) { return TUNE_System_PlaySound(t.mHandle, -1, t.mSound, 0, &t.mChannel); }, move);
  // Stops: the refill of the stream lets go first.
  both("Stop", nullptr, [](T& t) { return TUNE_Channel_Stop(t.mChannel); }, stop);
  both("Release", nullptr,
       [](T& t) {
         Sound* sound = t.mSound;
         t.mSound = nullptr;
         return TUNE_Sound_Release(sound);
       },
       stop);
  // The channel's pause never waits on the refill's read.
  both("Pause", nullptr, [](T& t) { return TUNE_Channel_SetPaused(t.mChannel, 1); }, stop);
  // A pause or a resume asked while a seek waits on its read leaves the seek be, and holds once the
  // seek has ended: paused, the voices are then paused (resumed, the stream plays on from where the
  // seek went); resumed, the stream stays silent until the seek's data is there.
  calls.push_back({"PauseWhileASeekWaitsOnItsRead", Holder::kFileCallbacks, false, nullptr, nullptr,
                   [](T& t) {
                     const TUNE_RESULT result = pauseWhileASeekWaits(t, true);
                     bool voicesPaused = false;
                     TUNE::ChannelI* channel = nullptr;
                     if (TUNE::ChannelI::validate(TUNE::Channel::handleOf(t.mChannel), &channel) != TUNE_OK ||
                         channel->mRealChannel[0]->getPaused(&voicesPaused) != TUNE_OK || !voicesPaused) {
                       ADD_FAILURE() << "the pause did not hold once the seek ended";
                     }
                     return result == TUNE_OK ? TUNE_Channel_SetPaused(t.mChannel, 0) : result;
                   },
                   TUNE_OK, false, 3 * kStallRate});
  calls.push_back({"ResumeWhileASeekWaitsOnItsRead", Holder::kFileCallbacks, false, nullptr, paused,
                   [](T& t) { return pauseWhileASeekWaits(t, false); }, TUNE_OK, false, 3 * kStallRate,
                   true});
  // The sound's own seek and read, and a switch of the bank's playing subsound: they decode with the
  // refill kept off the decoder, never under the mixer's lock. A network stream cannot seek (20),
  // and its read never waits on the server: what its refill holds has not come (56).
  both("SeekData", nullptr, [](T& t) { return TUNE_Sound_SeekData(t.mSound, 3 * kStallRate); }, move);
  both("ReadData", nullptr,
       [](T& t) {
         unsigned got = 0;
         return TUNE_Sound_ReadData(t.mSound, t.mBytes.data(), static_cast<unsigned>(t.mBytes.size()), &got);
       },
       {TUNE_OK, TUNE_ERR_NOTREADY, true, -1});
  bank("GetSubSoundOfThePlayingBank", sentence,
       [](T& t) { return TUNE_Sound_GetSubSound(t.mSound, 1, &t.mSubSound); });
  return calls;
}

INSTANTIATE_TEST_SUITE_P(Calls, OwnReadHeldTest, ::testing::ValuesIn(ownReadCalls()),
                         [](const ::testing::TestParamInfo<OwnReadCall>& info) { return info.param.name; });

// A network stream's own read while its server holds the connection after part of the file (the
// stream not playing, so that its reads are the only ones): every read answers at once, giving what
// the file holds, and answers 56 once nothing more has come. Once the server sends the rest the
// reads go on where they stopped: all of them together give what the reads of the file sent whole
// give, and what the reads of the same file from the disk give, in every format a network stream
// plays.
struct NetworkReadCase {
  const char* name;
  std::string body;  // what the server sends after its status line and empty header
  int soundType;     // the codec the stream is opened for
  // How many times the server holds, after half the file and after each 8 KB more: frames longer
  // than a block of the file are met wherever the reads come to a stop.
  int heldRuns = 1;
};

constexpr size_t kHeldRunStep = 8192;

void PrintTo(const NetworkReadCase& c, std::ostream* os) {
  *os << c.name;
}

// The longest a read may take: it never waits on the server, which holds far longer.
constexpr milliseconds kReadBound{2000};
// Reads answering 56 and giving nothing, one after the other a moment apart, after which the reads
// have taken all that came before the server held.
constexpr int kStillReads = 25;
constexpr milliseconds kRetry{2};
constexpr size_t kReadBytes = 4096;
constexpr int kMostReads = 20000;
constexpr unsigned kDecodeBufferFrames = 2048;

class NetworkStreamReadTest : public SoundSystemTest, public ::testing::WithParamInterface<NetworkReadCase> {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    start();
  }
  // One read, appended to `into`; its answer.
  TUNE_RESULT readOnce(Sound* sound, std::string* into, unsigned* got) {
    char buffer[kReadBytes];
    *got = 0;
    const Clock::time_point began = Clock::now();
    const TUNE_RESULT result = TUNE_Sound_ReadData(sound, buffer, sizeof buffer, got);
    mLongest = std::max(mLongest, std::chrono::duration_cast<milliseconds>(Clock::now() - began));
    into->append(buffer, *got);
    return result;
  }
  // Reads to the end into `into`; a read that answers 56 is made again a moment later.
  void readToEnd(Sound* sound, std::string* into) {
    for (int i = 0; i < kMostReads; ++i) {
      unsigned got = 0;
      const TUNE_RESULT result = readOnce(sound, into, &got);
      if (result == TUNE_ERR_FILE_EOF) return;
      if (result == TUNE_ERR_NOTREADY) {
        std::this_thread::sleep_for(kRetry);
      } else {
        ASSERT_EQ(result, TUNE_OK) << "after " << into->size() << " bytes";
      }
    }
    ADD_FAILURE() << "no end after " << kMostReads << " reads";
  }
  // A stream with a small decode buffer: its opening reads little of the file.
  Sound* open(const std::string& name) {
    TUNE_CREATESOUNDEXINFO info = onlyCodec(GetParam().soundType);
    info.decodebuffersize = kDecodeBufferFrames;
    Sound* sound = nullptr;
    EXPECT_EQ(TUNE_System_CreateStream(mHandle, name.c_str(), TUNE_LOOP_OFF, &info, &sound), TUNE_OK);
    return sound;
  }
  Sound* open(const TestHttpServer& server) { return open(server.url("/stream")); }

  milliseconds mLongest{0};
};

TEST_P(NetworkStreamReadTest, ReadsThroughAHeldConnectionGiveWhatTheWholeFileGives) {
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  const std::string& body = GetParam().body;
  ASSERT_GT(body.size(), 100000u);
  std::string whole;
  {
    TestHttpServer server(std::vector<std::string>{head + body});
    Sound* sound = open(server);
    ASSERT_NE(sound, nullptr);
    readToEnd(sound, &whole);
    EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  }
  ASSERT_FALSE(whole.empty());
  {
    const std::string path = temporaryPath("network_read_from_disk");
    writeWholeFile(path, std::vector<uint8_t>(body.begin(), body.end()));
    std::string fromDisk;
    Sound* sound = open(path);
    ASSERT_NE(sound, nullptr);
    readToEnd(sound, &fromDisk);
    EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
    std::remove(path.c_str());
    ASSERT_EQ(whole.size(), fromDisk.size()) << "over the network and from the disk";
    size_t differs = 0;
    while (differs < whole.size() && whole[differs] == fromDisk[differs]) ++differs;
    EXPECT_EQ(differs, whole.size()) << "the first byte that differs over the network and from the disk";
  }

  for (int run = 0; run < GetParam().heldRuns; ++run) {
    // Half the file (and more), then the connection held: the stream opens on what came.
    const size_t first = body.size() / 2 + static_cast<size_t>(run) * kHeldRunStep;
    SCOPED_TRACE("the server holds after " + std::to_string(first) + " bytes");
    mLongest = milliseconds{0};
    TestHttpServer server(
        std::vector<TestHttpServer::Reply>{{head + body.substr(0, first), false, true, body.substr(first)}});
    Sound* sound = nullptr;
    std::string read;
    bool stood = false;
    {
      Helper reader([&] {
        sound = open(server);
        int still = 0;
        for (int i = 0; sound && i < kMostReads && still < kStillReads; ++i) {
          unsigned got = 0;
          const TUNE_RESULT result = readOnce(sound, &read, &got);
          if (result == TUNE_ERR_NOTREADY && got == 0) {
            ++still;
            std::this_thread::sleep_for(kRetry);
          } else {
            still = 0;
            if (result != TUNE_OK && result != TUNE_ERR_NOTREADY) {
              ADD_FAILURE() << "a read answered " << result << " before the server sent the rest";
              break;
            }
          }
        }
      });
      stood = reader.finishes(Helper::kBound / 4) && server.holding();
      // Whatever happened, the server sends the rest now, so that every read ends.
      server.release();
    }
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(stood) << "a read waited on the server";
    EXPECT_LT(mLongest, kReadBound) << "the longest read";
    const size_t beforeTheRest = read.size();
    EXPECT_GT(beforeTheRest, 0u) << "nothing of what came was given";
    EXPECT_LT(beforeTheRest, whole.size()) << "the reads took more than came before the server held";
    readToEnd(sound, &read);
    ASSERT_EQ(read.size(), whole.size()) << beforeTheRest << " bytes came before the server held";
    size_t differs = 0;
    while (differs < read.size() && read[differs] == whole[differs]) ++differs;
    EXPECT_EQ(differs, read.size()) << "the first byte that differs; " << beforeTheRest
                                    << " bytes came before the server held";
    EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  }
}

std::string fileText(const std::string& path, size_t most = std::string::npos) {
  const std::vector<uint8_t> bytes = readWholeFile(path);
  return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(most, bytes.size())));
}

// The frames of an MPEG file with a few bytes that are no frame after every seventh frame past its
// first 16 KB: the reader finds each next frame again, stepping back over what it looked at.
std::string withDamageBetweenFrames(const std::string& mpeg) {
  const char junk[] = {0x00, 0x12, 0x34, 0x56, 0x78};
  std::string damaged;
  TUNE::MpegHeaderContext context;
  size_t at = 0;
  for (int frame = 0; at + TUNE::kMpegHeaderBytes <= mpeg.size(); ++frame) {
    TUNE::MpegFrameHeader header;
    int step = 0;
    if (TUNE::mpegCheckHeader(reinterpret_cast<const uint8_t*>(mpeg.data() + at), header, context, nullptr,
                              nullptr, &step) != TUNE_OK) {
      break;
    }
    const size_t end = std::min(mpeg.size(), at + TUNE::kMpegHeaderBytes + static_cast<size_t>(step));
    damaged.append(mpeg, at, end - at);
    if (at > 16384 && frame % 7 == 0) damaged.append(junk, sizeof junk);
    at = end;
  }
  damaged.append(mpeg, at, std::string::npos);
  return damaged;
}

std::vector<NetworkReadCase> networkReadCases() {
  const std::vector<uint8_t> wav = pcm16Wav(numberedFrames(3 * kStallRate), 2, kStallRate);
  // The first 160 KB of a long MPEG layer III file: ten seconds of frames.
  const std::string mpeg = fileText(AL_IN_BUILD("fixtures/mpeg_audio/l3_44100_long.mp3"), 160000);
  return {
      {"Wav", std::string(wav.begin(), wav.end()), TUNE::TUNE_SOUND_TYPE_WAV},
      {"Mpeg", mpeg, TUNE::TUNE_SOUND_TYPE_MPEG},
      {"MpegDamagedBetweenFrames", withDamageBetweenFrames(mpeg), TUNE::TUNE_SOUND_TYPE_MPEG},
      {"OggVorbis", fileText(AL_IN_BUILD("fixtures/sound_ogg_flac/noise_long.ogg")),
       TUNE::TUNE_SOUND_TYPE_OGGVORBIS},
      // Frames of 1,152 samples: each far shorter than a block of the file (see the FLAC codec).
      {"Flac", fileText(AL_IN_BUILD("fixtures/sound_ogg_flac/noise_small_frames.flac")),
       TUNE::TUNE_SOUND_TYPE_FLAC},
      // Frames of some 24 KB, each longer than a block of the file would be by the stream buffer's
      // setting (16 KB), the server holding at every place in one of them.
      {"FlacFramesLongerThanABlock", fileText(AL_IN_BUILD("fixtures/sound_ogg_flac/noise_large_frames.flac")),
       TUNE::TUNE_SOUND_TYPE_FLAC, 6},
  };
}

INSTANTIATE_TEST_SUITE_P(Formats, NetworkStreamReadTest, ::testing::ValuesIn(networkReadCases()),
                         [](const ::testing::TestParamInfo<NetworkReadCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tunetest
