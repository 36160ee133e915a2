// The network profiler against a viewer on 127.0.0.1: subscriptions and their packet rate,
// cancelling, packet contents, oversize and broken requests, and viewers that leave.
#include "sound/core/tune_profile.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sound/codecs/tune_codec.h"
#include "sound/core/tune.h"
#include "sound/core/tune_globals.h"
#include "sound/core/tune_sound_types.h"
#include "sound/core/tune_system.h"
#include "tests/sound/core/tune_sound_test_support.h"
#include "tests/sound/support/tune_test_clock.h"

namespace {

using TUNE::Profiler;
using tunetest::TestClock;

constexpr uint32_t kStepMs = 50;

uint32_t le32(const uint8_t* b) {
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// A port that was free a moment ago.
unsigned short freePort() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  return ntohs(address.sin_port);
}

struct Packet {
  uint32_t time;
  uint8_t type;
  uint8_t version;
  std::vector<uint8_t> bytes;
};

// A viewer: connects, sends requests and collects the packets that came, without waiting.
class Viewer {
 public:
  explicit Viewer(unsigned short port) {
    mSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    mConnected = connect(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Viewer() { leave(); }
  void leave() {
    if (mSocket >= 0) close(mSocket);
    mSocket = -1;
  }
  bool connected() const { return mConnected; }
  void send(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(::send(mSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  void subscribe(uint8_t type, uint32_t intervalMs) {
    std::vector<uint8_t> request(Profiler::kRequestSize, 0);
    Profiler::writeHeader(request.data(), Profiler::kRequestSize, Profiler::kRequest, 0, 0);
    request[12] = type;
    for (int i = 0; i < 4; ++i) request[14 + i] = static_cast<uint8_t>(intervalMs >> (8 * i));
    send(request);
  }
  // Everything that arrived; false once the profiler closed the connection.
  bool collect() {
    for (;;) {
      uint8_t chunk[4096];
      pollfd entry{mSocket, POLLIN, 0};
      if (poll(&entry, 1, 20) <= 0) break;
      const ssize_t got = recv(mSocket, chunk, sizeof chunk, 0);
      if (got <= 0) return false;
      mPending.insert(mPending.end(), chunk, chunk + got);
    }
    while (mPending.size() >= Profiler::kHeaderSize && mPending.size() >= le32(mPending.data())) {
      const uint32_t size = le32(mPending.data());
      if (size < Profiler::kHeaderSize) return false;
      packets.push_back({le32(mPending.data() + 4), mPending[8], mPending[10],
                         std::vector<uint8_t>(mPending.begin(), mPending.begin() + size)});
      mPending.erase(mPending.begin(), mPending.begin() + size);
    }
    return true;
  }
  std::vector<Packet> ofType(uint8_t type) const {
    std::vector<Packet> found;
    for (const Packet& p : packets) {
      if (p.type == type) found.push_back(p);
    }
    return found;
  }

  std::vector<Packet> packets;

 private:
  int mSocket = -1;
  bool mConnected = false;
  std::vector<uint8_t> mPending;
};

class ProfilerTest : public tunetest::SoundSystemTest {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    start();
    mPort = freePort();
    ASSERT_EQ(Profiler::create(mPort, &mProfiler), TUNE_OK);
  }
  void TearDown() override {
    if (mProfiler) mProfiler->release();
    SoundSystemTest::TearDown();
  }
  // Profiler updates of 50 ms each, the clock moving alongside.
  void run(int steps, Viewer* viewer = nullptr) {
    for (int i = 0; i < steps; ++i) {
      mClock.advanceMs(kStepMs);
      ASSERT_EQ(mProfiler->update(mSystem, kStepMs), TUNE_OK);
      if (viewer) viewer->collect();
    }
  }

  TestClock mClock{TestClock::Mode::kAutomatic};
  Profiler* mProfiler = nullptr;
  unsigned short mPort = 0;
};

TEST_F(ProfilerTest, ASubscriptionGetsAtMostOnePacketPerInterval) {
  Viewer viewer(mPort);
  ASSERT_TRUE(viewer.connected());
  run(1);  // accepts the viewer
  viewer.subscribe(Profiler::kCPU, 100);
  run(40, &viewer);  // two seconds
  const std::vector<Packet> cpu = viewer.ofType(Profiler::kCPU);
  ASSERT_GE(cpu.size(), 8u);
  EXPECT_LE(cpu.size(), 2000u / 100u);
  for (size_t i = 1; i < cpu.size(); ++i) EXPECT_GT(cpu[i].time - cpu[i - 1].time, 100u) << i;
  EXPECT_EQ(cpu[0].bytes.size(), 28u);
  EXPECT_EQ(cpu[0].version, 1);
  EXPECT_TRUE(viewer.ofType(Profiler::kDSP).empty()) << "only what was asked for";
}

TEST_F(ProfilerTest, EachModuleSendsItsPacketOfItsSize) {
  // Meters of four different values, which the CPU packet sends in its own order.
  mSystem->mMixerTimeStamp.mUsage = 1.5f;
  mSystem->mStreamTimeStamp.mUsage = 2.5f;
  mSystem->mGeometryTimeStamp.mUsage = 3.5f;
  mSystem->mUpdateTimeStamp.mUsage = 4.5f;
  Viewer viewer(mPort);
  run(1);
  for (uint8_t type : {Profiler::kCPU, Profiler::kDSP, Profiler::kChannels, Profiler::kCodecs}) {
    viewer.subscribe(type, 10);
  }
  run(10, &viewer);
  const std::vector<Packet> cpu = viewer.ofType(Profiler::kCPU);
  ASSERT_FALSE(cpu.empty());
  ASSERT_EQ(cpu[0].bytes.size(), 28u);
  float meters[4] = {};
  std::memcpy(meters, cpu[0].bytes.data() + 12, sizeof meters);
  EXPECT_EQ(meters[0], 1.5f) << "mixer";
  EXPECT_EQ(meters[1], 2.5f) << "stream";
  EXPECT_EQ(meters[2], 4.5f) << "update";
  EXPECT_EQ(meters[3], 3.5f) << "geometry";
  const std::vector<Packet> dsp = viewer.ofType(Profiler::kDSP);
  ASSERT_FALSE(dsp.empty());
  // At least the soundcard unit, whose record comes first with no parent.
  ASSERT_GE(dsp[0].bytes.size(), 17u + 61u);
  EXPECT_EQ((dsp[0].bytes.size() - 17) % 61, 0u);
  EXPECT_EQ(dsp[0].version, 2);
  EXPECT_EQ(le32(dsp[0].bytes.data() + 17 + 4), 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(dsp[0].bytes.data() + 17 + 8), "TUNE SoundCard Unit");
  const std::vector<Packet> channels = viewer.ofType(Profiler::kChannels);
  ASSERT_FALSE(channels.empty());
  ASSERT_EQ(channels[0].bytes.size(), 36u);
  EXPECT_EQ(le32(channels[0].bytes.data() + 12 + 20), 32u) << "the virtual channels given to init";
  const std::vector<Packet> codecs = viewer.ofType(Profiler::kCodecs);
  ASSERT_FALSE(codecs.empty());
  EXPECT_EQ(codecs[0].bytes.size(), 44u);
}

TEST_F(ProfilerTest, AnIntervalOfZeroCancelsTheSubscription) {
  Viewer viewer(mPort);
  run(1);
  viewer.subscribe(Profiler::kCPU, 10);
  run(4, &viewer);
  ASSERT_FALSE(viewer.ofType(Profiler::kCPU).empty());
  viewer.subscribe(Profiler::kCPU, 0);
  run(2, &viewer);
  const size_t before = viewer.ofType(Profiler::kCPU).size();
  run(10, &viewer);
  EXPECT_EQ(viewer.ofType(Profiler::kCPU).size(), before);
  // Cancelling what was never asked for subscribes to nothing.
  viewer.subscribe(Profiler::kChannels, 0);
  run(10, &viewer);
  EXPECT_TRUE(viewer.ofType(Profiler::kChannels).empty());
}

TEST_F(ProfilerTest, ViewersThatLeaveOrSendBadPacketsAreDropped) {
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } kCases[] = {
      {"an oversize size field", {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a size below the header", {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a request of the wrong size", {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 100, 0, 0, 0, 0, 0}},
      {"a short header before leaving", {18, 0, 0}},
  };
  for (const auto& c : kCases) {
    Viewer viewer(mPort);
    run(1);
    ASSERT_EQ(mProfiler->clientCount(), 1) << c.what;
    viewer.send(c.bytes);
    if (c.bytes.size() < Profiler::kHeaderSize) viewer.leave();
    run(1);
    EXPECT_EQ(mProfiler->clientCount(), 0) << c.what;
  }
  // A packet of another type is read and ignored; the viewer stays.
  Viewer viewer(mPort);
  run(1);
  std::vector<uint8_t> other(30, 0);
  Profiler::writeHeader(other.data(), 30, 7, 0, 0);
  viewer.send(other);
  run(1);
  EXPECT_EQ(mProfiler->clientCount(), 1);
  viewer.leave();
  run(1);
  EXPECT_EQ(mProfiler->clientCount(), 0);
}

TEST_F(ProfilerTest, ItListensOnTheLoopbackAddressOnly) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(mProfiler->listeningSocket(), reinterpret_cast<sockaddr*>(&address), &length), 0);
  EXPECT_EQ(ntohl(address.sin_addr.s_addr), INADDR_LOOPBACK);
  EXPECT_EQ(ntohs(address.sin_port), mPort);
}

TEST(TuneProfilerInSystem, TheProfileInitFlagStartsItAndTheLastSystemsReleaseStopsIt) {
  TestClock clock(TestClock::Mode::kAutomatic);
  TUNE::System* handle = nullptr;
  ASSERT_EQ(TUNE_System_Create(&handle), TUNE_OK);
  ASSERT_EQ(TUNE_System_SetOutput(handle, TUNE_OUTPUTTYPE_NOSOUND_NRT), TUNE_OK);
  ASSERT_EQ(TUNE_System_Init(handle, 8, TUNE_INIT_STREAMS_IN_UPDATE | TUNE_INIT_PROFILE, nullptr), TUNE_OK);
  if (!TUNE::gGlobal->mProfiler) {
    TUNE_System_Release(handle);
    GTEST_SKIP() << "the profiler's port is taken on this machine";
  }
  Viewer viewer(9264);  // the port a viewer looks for when it is given none
  ASSERT_TRUE(viewer.connected());
  for (int i = 0; i < 8; ++i) {
    clock.advanceMs(kStepMs);
    ASSERT_EQ(TUNE_System_Update(handle), TUNE_OK);
    if (i == 1) viewer.subscribe(Profiler::kChannels, 10);
    viewer.collect();
  }
  EXPECT_FALSE(viewer.ofType(Profiler::kChannels).empty());
  EXPECT_EQ(TUNE_System_Release(handle), TUNE_OK);
  EXPECT_EQ(TUNE::gGlobal->mProfiler, nullptr);
}

// A profiler on a free port that has accepted its one viewer, subscribed to packets of one type.
struct WatchedProfiler {
  Profiler* profiler = nullptr;
  std::unique_ptr<Viewer> viewer;
};

void watchProfiler(TUNE::SystemI* system, uint8_t type, WatchedProfiler& watched) {
  const unsigned short port = freePort();
  ASSERT_EQ(Profiler::create(port, &watched.profiler), TUNE_OK);
  watched.viewer = std::make_unique<Viewer>(port);
  ASSERT_TRUE(watched.viewer->connected());
  ASSERT_EQ(watched.profiler->update(system, kStepMs), TUNE_OK);  // accepts the viewer
  watched.viewer->subscribe(type, 10);
}

// The codec packet of a system just initialised with the given codec pool sizes: the units in use
// and the units of the MPEG pool, then of the ADPCM pool. A pool given no size is made by the first
// open of a compressed sample instead.
TEST(TuneProfilerInSystem, TheCodecPoolsGivenASizeAreFilledAtInit) {
  TestClock clock(TestClock::Mode::kAutomatic);
  struct Case {
    uint32_t mpeg;
    uint32_t adpcm;
  };
  for (const Case& c : {Case{0, 0}, Case{3, 5}}) {
    SCOPED_TRACE(testing::Message() << c.mpeg << " MPEG and " << c.adpcm << " ADPCM units");
    TUNE::System* handle = nullptr;
    ASSERT_EQ(TUNE_System_Create(&handle), TUNE_OK);
    ASSERT_EQ(TUNE_System_SetOutput(handle, TUNE_OUTPUTTYPE_NOSOUND_NRT), TUNE_OK);
    TUNE::SystemI* system = nullptr;
    ASSERT_EQ(TUNE::System::validate(handle, &system), TUNE_OK);
    // No entry point sets the sizes: the test sets them before init.
    system->mMPEGCodecUnits = static_cast<int>(c.mpeg);
    system->mADPCMCodecUnits = static_cast<int>(c.adpcm);
    ASSERT_EQ(TUNE_System_Init(handle, 8, TUNE_INIT_STREAMS_IN_UPDATE, nullptr), TUNE_OK);

    WatchedProfiler watched;
    ASSERT_NO_FATAL_FAILURE(watchProfiler(system, Profiler::kCodecs, watched));
    Profiler* profiler = watched.profiler;
    Viewer& viewer = *watched.viewer;
    for (int i = 0; i < 4; ++i) {
      clock.advanceMs(kStepMs);
      ASSERT_EQ(profiler->update(system, kStepMs), TUNE_OK);
      viewer.collect();
    }
    const std::vector<Packet> codecs = viewer.ofType(Profiler::kCodecs);
    ASSERT_FALSE(codecs.empty());
    const uint8_t* pools = codecs.back().bytes.data() + Profiler::kHeaderSize;
    EXPECT_EQ(le32(pools), 0u);
    EXPECT_EQ(le32(pools + 4), c.mpeg);
    EXPECT_EQ(le32(pools + 8), 0u);
    EXPECT_EQ(le32(pools + 12), c.adpcm);
    EXPECT_EQ(profiler->release(), TUNE_OK);
    EXPECT_EQ(TUNE_System_Release(handle), TUNE_OK);
  }
}

// The DSP graph as a viewer sees it while a compressed sample plays: one record of 61 bytes per
// unit, each name in its place, and the microseconds each unit's own work on the last block took
// (the clock moves on at every reading, so that every span the mixer times lasts): the soundcard
// unit's (its own part of the read, then the conversion into the output) and the codec unit's
// (the decoding); and each unit's depth below the root.
TEST(TuneProfilerInSystem, TheDspRecordsCarryEachUnitsOwnProcessingTime) {
  constexpr uint32_t kFixed = 17;
  constexpr uint32_t kRecord = 61;
  TestClock clock(TestClock::Mode::kAutomatic);
  clock.setTickUs(3);
  const std::string output = tunetest::temporaryPath("profile_dsp_times.wav");
  TUNE::System* handle = nullptr;
  ASSERT_EQ(TUNE_System_Create(&handle), TUNE_OK);
  ASSERT_EQ(TUNE_System_SetOutput(handle, TUNE_OUTPUTTYPE_WAVWRITER_NRT), TUNE_OK);
  ASSERT_EQ(TUNE_System_Init(handle, 8, TUNE_INIT_PROFILE, const_cast<char*>(output.c_str())), TUNE_OK);
  TUNE::SystemI* system = nullptr;
  ASSERT_EQ(TUNE::System::validate(handle, &system), TUNE_OK);
  TUNE_CREATESOUNDEXINFO mpeg = tunetest::onlyCodec(TUNE::TUNE_SOUND_TYPE_MPEG);
  TUNE::Sound* sound = nullptr;
  ASSERT_EQ(TUNE_System_CreateSound(handle, AL_IN_BUILD("fixtures/sound_play_paths/cbr_info.mp3"),
                                    TUNE_CREATECOMPRESSEDSAMPLE | TUNE_LOOP_NORMAL, &mpeg, &sound),
            TUNE_OK);
  TUNE::Channel* channel = nullptr;
  ASSERT_EQ(TUNE_System_PlaySound(handle, -1, sound, 0, &channel), TUNE_OK);

  WatchedProfiler watched;
  ASSERT_NO_FATAL_FAILURE(watchProfiler(system, Profiler::kDSP, watched));
  Profiler* profiler = watched.profiler;
  Viewer& viewer = *watched.viewer;
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(TUNE_System_Update(handle), TUNE_OK);  // one block into the file
    clock.advanceMs(kStepMs);
    ASSERT_EQ(profiler->update(system, kStepMs), TUNE_OK);
    viewer.collect();
  }
  const std::vector<Packet> dsp = viewer.ofType(Profiler::kDSP);
  ASSERT_FALSE(dsp.empty());
  const std::vector<uint8_t>& packet = dsp.back().bytes;
  ASSERT_EQ((packet.size() - kFixed) % kRecord, 0u);
  std::map<std::string, uint16_t> times;  // by unit name
  std::set<std::string> names;
  std::map<uint32_t, int> levels;  // by unit identity
  for (size_t at = kFixed; at < packet.size(); at += kRecord) {
    const std::string name(reinterpret_cast<const char*>(packet.data() + at + 8),
                           strnlen(reinterpret_cast<const char*>(packet.data() + at + 8), 32));
    names.insert(name);
    times[name] = static_cast<uint16_t>(packet[at + 58] | packet[at + 59] << 8);
    // The last byte is the unit's depth below the root: its parent's, which the walk sent before
    // it, and one.
    const uint32_t parent = le32(packet.data() + at + 4);
    int expected = 0;
    if (parent != 0) {
      ASSERT_EQ(levels.count(parent), 1u) << name << "'s parent comes before it";
      expected = levels[parent] + 1;
    }
    EXPECT_EQ(packet[at + 60], expected) << name << "'s tree level";
    levels[le32(packet.data() + at)] = packet[at + 60];
  }
  EXPECT_EQ(levels.size(), 5u);
  // Each name where a record's name belongs: the units from the root down to the codec unit.
  EXPECT_EQ(names, (std::set<std::string>{"TUNE SoundCard Unit", "TUNE ChannelGroup Target Unit",
                                          "ChannelGroup:TUNE master group", "TUNE Channel DSPHead Unit",
                                          "TUNE DSP Codec"}));
  ASSERT_EQ(times.count("TUNE SoundCard Unit"), 1u);
  ASSERT_EQ(times.count("TUNE DSP Codec"), 1u) << "the compressed sample plays through a codec unit";
  EXPECT_GT(times["TUNE SoundCard Unit"], 0);
  // A unit that only passes its input on times two spans of its own (one clock reading each); the
  // codec unit's read has as many, and its decoding comes on top of them.
  ASSERT_EQ(times.count("TUNE ChannelGroup Target Unit"), 1u);
  EXPECT_GT(times["TUNE DSP Codec"], times["TUNE ChannelGroup Target Unit"]);

  EXPECT_EQ(profiler->release(), TUNE_OK);
  EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  EXPECT_EQ(TUNE_System_Release(handle), TUNE_OK);
  std::remove(output.c_str());
}

}  // namespace
