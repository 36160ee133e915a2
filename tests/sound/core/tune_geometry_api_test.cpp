// Geometry through the public entry points: occlusion queries that follow an object's polygons,
// position, rotation and scale; the refusals of bad arguments; objects that go with their system;
// and a 3-D sound heard through the mixer, turned down by a wall put between it and the listener
// and up again when the wall moves away or is released, or muffled by the lowpass the wall or the
// sound's bearing closes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

#include "sound/core/tune.h"
#include "sound/core/tune_sound_types.h"
#include "sound/core/tune_channel_software.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dspi.h"
#include "sound/dsp/tune_dsp_fft.h"
#include "tests/sound/core/tune_sound_test_support.h"
#include "tests/sound/support/tune_test_clock.h"

namespace tunetest {
namespace {

using TUNE::Channel;
using TUNE::Geometry;
using TUNE::Sound;

constexpr float kTolerance = 1e-4f;

// A square of side 2 * half in the plane z = at of the object's space, its front towards +z.
std::vector<TUNE_VECTOR> square(float half, float at) {
  return {{-half, -half, at}, {half, -half, at}, {half, half, at}, {-half, half, at}};
}

class GeometryApiTest : public SoundSystemTest {
 protected:
  // Direct and reverb occlusion between two points.
  std::pair<float, float> occlusion(TUNE_VECTOR from, TUNE_VECTOR to) {
    float direct = -1, reverb = -1;
    EXPECT_EQ(TUNE_System_GetGeometryOcclusion(mHandle, &from, &to, &direct, &reverb), TUNE_OK);
    return {direct, reverb};
  }
  int addPolygon(Geometry* geometry, float direct, float reverb, const std::vector<TUNE_VECTOR>& vertices) {
    int index = -1;
    EXPECT_EQ(TUNE_Geometry_AddPolygon(geometry, direct, reverb, 0, static_cast<int>(vertices.size()),
                                       vertices.data(), &index),
              TUNE_OK);
    return index;
  }
};

TEST_F(GeometryApiTest, OcclusionFollowsThePolygonsAndThePlacementOfTheObject) {
  start();
  EXPECT_EQ(occlusion({0, 0, 0}, {0, 0, 10}), std::make_pair(0.0f, 0.0f));
  Geometry* geometry = nullptr;
  ASSERT_EQ(TUNE_System_CreateGeometry(mHandle, 2, 8, &geometry), TUNE_OK);
  EXPECT_EQ(addPolygon(geometry, 0.5f, 0.25f, square(2, 5)), 0);
  EXPECT_EQ(addPolygon(geometry, 0.5f, 0.25f, square(2, 6)), 1);

  // Both walls lie between the listener (behind them) and the sound; from in front nothing blocks.
  auto [direct, reverb] = occlusion({0, 0, 0}, {0, 0, 10});
  EXPECT_NEAR(direct, 0.75f, kTolerance);
  EXPECT_NEAR(reverb, 1 - 0.75f * 0.75f, kTolerance);
  EXPECT_EQ(occlusion({0, 0, 10}, {0, 0, 0}).first, 0.0f);
  ASSERT_EQ(TUNE_Geometry_SetPolygonAttributes(geometry, 1, 0, 0, 0), TUNE_OK);
  EXPECT_NEAR(occlusion({0, 0, 0}, {0, 0, 10}).first, 0.5f, kTolerance);
  // Double-sided, the wall blocks from both sides.
  ASSERT_EQ(TUNE_Geometry_SetPolygonAttributes(geometry, 1, 0.5f, 0.25f, 1), TUNE_OK);
  EXPECT_NEAR(occlusion({0, 0, 10}, {0, 0, 0}).first, 0.5f, kTolerance);
  ASSERT_EQ(TUNE_Geometry_SetPolygonAttributes(geometry, 1, 0, 0, 0), TUNE_OK);

  const TUNE_VECTOR moved{20, 0, 0};
  ASSERT_EQ(TUNE_Geometry_SetPosition(geometry, &moved), TUNE_OK);
  EXPECT_EQ(occlusion({0, 0, 0}, {0, 0, 10}).first, 0.0f);
  EXPECT_NEAR(occlusion({20, 0, 0}, {20, 0, 10}).first, 0.5f, kTolerance);

  // Turned so that the object's +z runs along the world's +x: the wall stands at x = 25.
  const TUNE_VECTOR forward{1, 0, 0}, up{0, 1, 0};
  ASSERT_EQ(TUNE_Geometry_SetRotation(geometry, &forward, &up), TUNE_OK);
  EXPECT_EQ(occlusion({20, 0, 0}, {20, 0, 10}).first, 0.0f);
  EXPECT_NEAR(occlusion({21, 0, 0}, {30, 0, 0}).first, 0.5f, kTolerance);
  // Stretched three times along its own z: the wall moves out to x = 35 and grows no wider.
  const TUNE_VECTOR stretch{1, 1, 3};
  ASSERT_EQ(TUNE_Geometry_SetScale(geometry, &stretch), TUNE_OK);
  EXPECT_EQ(occlusion({21, 0, 0}, {30, 0, 0}).first, 0.0f);
  EXPECT_NEAR(occlusion({21, 0, 0}, {40, 0, 0}).first, 0.5f, kTolerance);
  EXPECT_EQ(occlusion({21, 0, 2.5f}, {40, 0, 2.5f}).first, 0.0f);
  // A vertex moved out of the plane leaves a polygon that no longer spans the line's crossing.
  const TUNE_VECTOR corner{-2, -2, 50};
  ASSERT_EQ(TUNE_Geometry_SetPolygonVertex(geometry, 0, 0, &corner), TUNE_OK);
  EXPECT_EQ(occlusion({21, 0, 0}, {40, 0, 0}).first, 0.0f);

  ASSERT_EQ(TUNE_Geometry_Release(geometry), TUNE_OK);
  EXPECT_EQ(occlusion({21, 0, 0}, {200, 0, 0}), std::make_pair(0.0f, 0.0f));
  EXPECT_EQ(TUNE_Geometry_Release(geometry), TUNE_ERR_INVALID_HANDLE);
}

// Two walls far apart make the index split; changing either wall afterwards keeps both found.
TEST_F(GeometryApiTest, AWallChangedAfterTheIndexSplitKeepsEveryWallInPlace) {
  start();
  Geometry* geometry = nullptr;
  ASSERT_EQ(TUNE_System_CreateGeometry(mHandle, 2, 8, &geometry), TUNE_OK);
  std::vector<TUNE_VECTOR> far = square(2, 4);
  for (TUNE_VECTOR& vertex : far) vertex.x += 100;
  addPolygon(geometry, 0.5f, 0.5f, square(2, 4));
  addPolygon(geometry, 0.25f, 0.25f, far);
  EXPECT_NEAR(occlusion({0, 0, 0}, {0, 0, 10}).first, 0.5f, kTolerance);
  EXPECT_NEAR(occlusion({100, 0, 0}, {100, 0, 10}).first, 0.25f, kTolerance);
  for (const int polygon : {1, 0, 1}) {
    SCOPED_TRACE(polygon);
    const float x = polygon == 1 ? 97.0f : -3.0f;
    const TUNE_VECTOR corner{x, -3, 4};
    ASSERT_EQ(TUNE_Geometry_SetPolygonVertex(geometry, polygon, 0, &corner), TUNE_OK);
    EXPECT_NEAR(occlusion({0, 0, 0}, {0, 0, 10}).first, 0.5f, kTolerance);
    EXPECT_NEAR(occlusion({100, 0, 0}, {100, 0, 10}).first, 0.25f, kTolerance);
  }
  ASSERT_EQ(TUNE_Geometry_Release(geometry), TUNE_OK);
}

TEST_F(GeometryApiTest, WithItsInitFlagTheStrongestPolygonAloneCounts) {
  ASSERT_EQ(TUNE_System_Init(mHandle, 8, TUNE_INIT_GEOMETRY_STRONGEST, nullptr), TUNE_OK);
  Geometry* geometry = nullptr;
  ASSERT_EQ(TUNE_System_CreateGeometry(mHandle, 3, 12, &geometry), TUNE_OK);
  addPolygon(geometry, 0.5f, 0.5f, square(2, 4));
  addPolygon(geometry, 0.5f, 0.25f, square(2, 5));
  addPolygon(geometry, 0.25f, 0.75f, square(2, 6));
  // 0.5 twice and 0.25: the first 0.5 stands, the tie goes to the one blocking more reverb.
  const auto [direct, reverb] = occlusion({0, 0, 0}, {0, 0, 10});
  EXPECT_NEAR(direct, 0.5f, kTolerance);
  EXPECT_NEAR(reverb, 0.5f, kTolerance);
}

TEST_F(GeometryApiTest, BadArgumentsAreRefusedWithTheirResults) {
  Geometry* geometry = nullptr;
  EXPECT_EQ(TUNE_System_CreateGeometry(mHandle, 1, 4, &geometry), TUNE_ERR_UNINITIALIZED);
  start();
  EXPECT_EQ(TUNE_System_CreateGeometry(nullptr, 1, 4, &geometry), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(TUNE_System_CreateGeometry(mHandle, 1, 4, nullptr), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(TUNE_System_CreateGeometry(mHandle, -1, 4, &geometry), TUNE_ERR_INVALID_PARAM);
  ASSERT_EQ(TUNE_System_CreateGeometry(mHandle, 1, 4, &geometry), TUNE_OK);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<TUNE_VECTOR> wall = square(1, 1);
  const std::vector<TUNE_VECTOR> badWall = {{0, 0, 0}, {1, 0, 0}, {nan, 1, 0}};
  const std::vector<TUNE_VECTOR> bigWall = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 2, 0}};
  const TUNE_VECTOR unitX{1, 0, 0}, unitY{0, 1, 0}, half{0.5f, 0, 0}, slanted{0.6f, 0.8f, 0}, flat{1, 0, 1};
  const TUNE_VECTOR notFinite{inf, 0, 0}, zeroScale{1, 0, 1};
  const struct {
    const char* name;
    TUNE_RESULT result;
    TUNE_RESULT expected;
  } kCases[] = {
      {"occlusion above 1", TUNE_Geometry_AddPolygon(geometry, 1.5f, 0, 0, 4, wall.data(), nullptr),
       TUNE_ERR_INVALID_PARAM},
      {"occlusion that is no number", TUNE_Geometry_AddPolygon(geometry, nan, 0, 0, 4, wall.data(), nullptr),
       TUNE_ERR_INVALID_FLOAT},
      {"a vertex that is no number", TUNE_Geometry_AddPolygon(geometry, 1, 1, 0, 3, badWall.data(), nullptr),
       TUNE_ERR_INVALID_FLOAT},
      {"more vertices than made for", TUNE_Geometry_AddPolygon(geometry, 1, 1, 0, 5, bigWall.data(), nullptr),
       TUNE_ERR_INVALID_PARAM},
      {"vertices missing", TUNE_Geometry_AddPolygon(geometry, 1, 1, 0, 4, nullptr, nullptr), TUNE_ERR_INVALID_PARAM},
      {"a null object", TUNE_Geometry_AddPolygon(nullptr, 1, 1, 0, 4, wall.data(), nullptr), TUNE_ERR_INVALID_PARAM},
      {"no such polygon", TUNE_Geometry_SetPolygonVertex(geometry, 0, 0, &unitX), TUNE_ERR_INVALID_PARAM},
      {"no such polygon's attributes", TUNE_Geometry_SetPolygonAttributes(geometry, 3, 0, 0, 0),
       TUNE_ERR_INVALID_PARAM},
      {"a position that is no number", TUNE_Geometry_SetPosition(geometry, &notFinite), TUNE_ERR_INVALID_FLOAT},
      {"a forward axis of length 0.5", TUNE_Geometry_SetRotation(geometry, &half, &unitY), TUNE_ERR_INVALID_VECTOR},
      {"axes not at right angles", TUNE_Geometry_SetRotation(geometry, &slanted, &unitY), TUNE_ERR_INVALID_VECTOR},
      {"an up axis not of unit length", TUNE_Geometry_SetRotation(geometry, &unitX, &flat), TUNE_ERR_INVALID_VECTOR},
      {"a scale of 0", TUNE_Geometry_SetScale(geometry, &zeroScale), TUNE_ERR_INVALID_PARAM},
      {"a null scale", TUNE_Geometry_SetScale(geometry, nullptr), TUNE_ERR_INVALID_PARAM},
      {"a query point that is no number",
       TUNE_System_GetGeometryOcclusion(mHandle, &unitX, &notFinite, nullptr, nullptr), TUNE_ERR_INVALID_FLOAT},
      {"a query without points", TUNE_System_GetGeometryOcclusion(mHandle, nullptr, &unitX, nullptr, nullptr),
       TUNE_ERR_INVALID_PARAM},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.result, c.expected) << c.name;
  // None of them changed anything: the one polygon still fits.
  EXPECT_EQ(TUNE_Geometry_AddPolygon(geometry, 1, 1, 0, 4, wall.data(), nullptr), TUNE_OK);
  EXPECT_EQ(occlusion({0, 0, 0}, {0, 0, 2}).first, 1.0f);
}

TEST_F(GeometryApiTest, ObjectsGoWithTheirSystem) {
  start();
  Geometry* geometry = nullptr;
  ASSERT_EQ(TUNE_System_CreateGeometry(mHandle, 1, 4, &geometry), TUNE_OK);
  ASSERT_EQ(TUNE_System_Release(mHandle), TUNE_OK);
  mHandle = nullptr;
  const TUNE_VECTOR position{1, 2, 3};
  EXPECT_EQ(TUNE_Geometry_SetPosition(geometry, &position), TUNE_ERR_INVALID_HANDLE);
  EXPECT_EQ(TUNE_Geometry_Release(geometry), TUNE_ERR_INVALID_HANDLE);
}

// What the occlusion callback of the playing channel saw last.
struct OcclusionSeen {
  int calls = 0;
  float direct = -1;
  float reverb = -1;
};
OcclusionSeen gSeen;

TUNE_RESULT recordOcclusion(Channel*, int type, void* direct, void* reverb) {
  if (type == 3) {
    ++gSeen.calls;
    gSeen.direct = *static_cast<float*>(direct);
    gSeen.reverb = *static_cast<float*>(reverb);
  }
  return TUNE_OK;
}

// A looping 3-D sound of constant level, two units in front of the listener, mixed one block per
// update by the non-real-time WAV writer; the geometry thread answers between updates.
class OccludedSoundTest : public WavWriterTest {
 protected:
  static constexpr int kRate = 24000;
  static constexpr int kBlock = 1024;
  // The occlusion fades over 500 ms: 12 blocks and one more to settle.
  static constexpr int kFadeBlocks = 13;

  void SetUp() override { begin(TUNE_INIT_STREAMS_IN_UPDATE, std::vector<int16_t>(kRate, 8000)); }
  void begin(unsigned flags, const std::vector<int16_t>& samples) {
    WavWriterTest::SetUp();
    gSeen = OcclusionSeen{};
    mSystem->mOutputRate = kRate;
    ASSERT_EQ(TUNE_System_Init(mHandle, 32, flags, mOutputPath.data()), TUNE_OK);
    mWav = pcm16Wav(samples, 1, kRate);
    TUNE_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof info;
    info.length = static_cast<unsigned>(mWav.size());
    ASSERT_EQ(TUNE_System_CreateSound(mHandle, reinterpret_cast<const char*>(mWav.data()),
                                      TUNE_OPENFROMMEMORY | TUNE_3D | TUNE_LOOP_NORMAL, &info, &mSound),
              TUNE_OK);
    ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, mSound, 1, &mChannel), TUNE_OK);
    ASSERT_EQ(TUNE_Channel_SetCallback(mChannel, recordOcclusion), TUNE_OK);
    const TUNE_VECTOR ahead{0, 0, 2};
    ASSERT_EQ(TUNE_Channel_Set3DAttributes(mChannel, &ahead, nullptr), TUNE_OK);
    ASSERT_EQ(TUNE_Channel_SetPaused(mChannel, 0), TUNE_OK);
  }
  void TearDown() override {
    mClock.setMode(TestClock::Mode::kAutomatic);
    WavWriterTest::TearDown();
  }
  // Ends the system and reads what it mixed. The geometry thread sleeps on the test's clock and
  // must not wait for a clock nobody moves while it closes.
  std::vector<int16_t> finish() {
    mClock.setMode(TestClock::Mode::kAutomatic);
    return output();
  }
  void update() {
    mClock.advanceUs(1000000ull * kBlock / kRate);
    ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
    ++mBlocks;
  }
  // Updates until the channel's occlusion target is `direct` (bounded), then until it faded there;
  // the block mixed last.
  int settleAt(float direct) {
    for (int i = 0; i < 5000 && !(gSeen.calls > 0 && std::fabs(gSeen.direct - direct) < kTolerance); ++i) {
      update();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_NEAR(gSeen.direct, direct, kTolerance);
    for (int i = 0; i < kFadeBlocks; ++i) update();
    return mBlocks - 1;
  }
  // The loudest sample of a mixed block.
  static int peak(const std::vector<int16_t>& out, int block) {
    int loudest = 0;
    for (size_t i = static_cast<size_t>(block) * kBlock * 2; i < static_cast<size_t>(block + 1) * kBlock * 2; ++i) {
      if (i < out.size()) loudest = std::max(loudest, std::abs(static_cast<int>(out[i])));
    }
    return loudest;
  }

  TestClock mClock{TestClock::Mode::kManual};
  std::vector<uint8_t> mWav;
  Sound* mSound = nullptr;
  Channel* mChannel = nullptr;
  int mBlocks = 0;
};

TEST_F(OccludedSoundTest, AWallBetweenListenerAndSoundTurnsItDownUntilItMovesOrGoes) {
  for (int i = 0; i < kFadeBlocks; ++i) update();
  const int clear = mBlocks - 1;

  Geometry* wall = nullptr;
  ASSERT_EQ(TUNE_System_CreateGeometry(mHandle, 1, 4, &wall), TUNE_OK);
  const std::vector<TUNE_VECTOR> vertices = square(1, 1);
  ASSERT_EQ(TUNE_Geometry_AddPolygon(wall, 0.5f, 0.75f, 0, 4, vertices.data(), nullptr), TUNE_OK);
  const int halfHeard = settleAt(0.5f);
  EXPECT_NEAR(gSeen.reverb, 0.75f, kTolerance);

  ASSERT_EQ(TUNE_Geometry_SetPolygonAttributes(wall, 0, 1.0f, 1.0f, 0), TUNE_OK);
  const int blocked = settleAt(1.0f);

  const TUNE_VECTOR aside{5, 0, 0};
  ASSERT_EQ(TUNE_Geometry_SetPosition(wall, &aside), TUNE_OK);
  const int movedAway = settleAt(0.0f);

  const TUNE_VECTOR back{0, 0, 0};
  ASSERT_EQ(TUNE_Geometry_SetPosition(wall, &back), TUNE_OK);
  const int blockedAgain = settleAt(1.0f);

  // A sound that ignores geometry is heard through the wall, and blocked again once it stops ignoring it.
  ASSERT_EQ(TUNE_Channel_SetMode(mChannel, TUNE_3D_IGNOREGEOMETRY), TUNE_OK);
  for (int i = 0; i < kFadeBlocks; ++i) update();
  const int ignoring = mBlocks - 1;
  ASSERT_EQ(TUNE_Channel_SetMode(mChannel, TUNE_3D), TUNE_OK);
  gSeen.direct = -1;
  const int blockedOnceMore = settleAt(1.0f);

  ASSERT_EQ(TUNE_Geometry_Release(wall), TUNE_OK);
  const int released = settleAt(0.0f);

  const std::vector<int16_t> out = finish();
  const int level = peak(out, clear);
  ASSERT_GT(level, 1000);
  EXPECT_NEAR(peak(out, halfHeard), level / 2, level / 100);
  EXPECT_EQ(peak(out, blocked), 0);
  EXPECT_EQ(peak(out, movedAway), level);
  EXPECT_EQ(peak(out, blockedAgain), 0);
  EXPECT_EQ(peak(out, ignoring), level);
  EXPECT_EQ(peak(out, blockedOnceMore), 0);
  EXPECT_EQ(peak(out, released), level);
}

// With the occlusion lowpass, the same wall muffles the sound instead: its highs go, its lows stay
// as loud as before. The sound is two tones on bins of the spectrum, looping seamlessly.
class MuffledSoundTest : public OccludedSoundTest {
 protected:
  static constexpr int kValues = 1024;  // spectrum values, of 2048 frames
  static constexpr int kLowBin = 16;    // 187.5 Hz
  static constexpr int kHighBin = 512;  // 6000 Hz

  void SetUp() override { beginTones(TUNE_INIT_STREAMS_IN_UPDATE | TUNE_INIT_OCCLUSION_LOWPASS); }
  void beginTones(unsigned flags) {
    std::vector<int16_t> tones(2 * kValues * 12);
    for (size_t f = 0; f < tones.size(); ++f) {
      const double t = 2.0 * 3.14159265358979323846 * static_cast<double>(f) / (2 * kValues);
      tones[f] = static_cast<int16_t>(std::lround(6000.0 * (std::sin(kLowBin * t) + std::sin(kHighBin * t))));
    }
    begin(flags, tones);
  }
  // The magnitudes of the two tones in the last mixed frames of the left speaker.
  std::pair<float, float> tones() {
    std::vector<float> values(kValues);
    EXPECT_EQ(mSystem->getSpectrum(values.data(), kValues, 0, TUNE::kFFTWindowRectangle), TUNE_OK);
    return {values[kLowBin], values[kHighBin]};
  }
};

TEST_F(MuffledSoundTest, AWallInTheWayTakesTheHighsAndLeavesTheLows) {
  tones();  // the mix's history starts here
  for (int i = 0; i < kFadeBlocks; ++i) update();
  const auto [low, high] = tones();
  ASSERT_GT(low, 0.0f);
  EXPECT_NEAR(high / low, 1.0f, 0.05f);

  Geometry* wall = nullptr;
  ASSERT_EQ(TUNE_System_CreateGeometry(mHandle, 1, 4, &wall), TUNE_OK);
  const std::vector<TUNE_VECTOR> vertices = square(1, 1);
  // Three quarters blocked: a cut-off of 22050 x 0.25^2 Hz, about 1.4 kHz.
  ASSERT_EQ(TUNE_Geometry_AddPolygon(wall, 0.75f, 0.0f, 0, 4, vertices.data(), nullptr), TUNE_OK);
  settleAt(0.75f);
  const auto [mutedLow, mutedHigh] = tones();
  EXPECT_NEAR(mutedLow / low, 1.0f, 0.05f);
  EXPECT_LT(mutedHigh / low, 0.1f);

  ASSERT_EQ(TUNE_Geometry_Release(wall), TUNE_OK);
  settleAt(0.0f);
  const auto [openLow, openHigh] = tones();
  EXPECT_NEAR(openHigh / openLow, 1.0f, 0.05f);
  finish();
}

// With the angle lowpass, the bearing of a sound muffles it: behind the listener (180 degrees, past
// half the outside angle of 360) the lowpass closes to the outside cut-off, 4000 Hz, and takes the
// high tone; to the side (90 degrees, within half the inside angle of 180) it is bypassed.
class AngleMuffledSoundTest : public MuffledSoundTest {
 protected:
  void SetUp() override { beginTones(TUNE_INIT_STREAMS_IN_UPDATE | TUNE_INIT_ANGLE_LOWPASS); }
  // Moves the sound and mixes until the lowpass has settled; the two tones heard there.
  std::pair<float, float> heardAt(TUNE_VECTOR at) {
    EXPECT_EQ(TUNE_Channel_Set3DAttributes(mChannel, &at, nullptr), TUNE_OK);
    for (int i = 0; i < 3; ++i) update();
    return tones();
  }
  TUNE::DSPI* lowpass() {
    TUNE::ChannelI* channel = nullptr;
    EXPECT_EQ(TUNE::ChannelI::validate(Channel::handleOf(mChannel), &channel), TUNE_OK);
    return channel ? static_cast<TUNE::ChannelSoftware*>(channel->mRealChannel[0])->mDSPLowPass : nullptr;
  }
};

TEST_F(AngleMuffledSoundTest, BehindTheListenerTheHighsGoAndToTheSideTheyStay) {
  tones();  // the mix's history starts here
  const struct {
    const char* where;
    TUNE_VECTOR at;
    bool muffled;
  } kPlaces[] = {{"ahead", {0, 0, 2}, false}, {"behind", {0, 0, -2}, true}, {"to the left", {-2, 0, 0}, false}};
  for (const auto& place : kPlaces) {
    const auto [low, high] = heardAt(place.at);
    ASSERT_GT(low, 0.0f) << place.where;
    TUNE::DSPI* unit = lowpass();
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->hasFlags(TUNE::kDSPFlagBypass), !place.muffled) << place.where;
    if (place.muffled) {
      float cutoff = 0;
      ASSERT_EQ(unit->getParameter(0, &cutoff, nullptr, 0), TUNE_OK);
      EXPECT_FLOAT_EQ(cutoff, 4000.0f);
      EXPECT_LT(high / low, 0.3f) << place.where;
    } else {
      EXPECT_NEAR(high / low, 1.0f, 0.05f) << place.where;
    }
  }
  finish();
}

}  // namespace
}  // namespace tunetest
