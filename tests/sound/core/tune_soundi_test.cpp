// The sound object's rules: defaults, lengths, loop points and their guard frames, sync points,
// sound groups, stream loops and positions.
#include "sound/core/tune_soundi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_sample.h"
#include "sound/core/tune_soundgroupi.h"
#include "sound/core/tune_stream.h"
#include "sound/core/tune_system.h"
#include "tests/sound/core/tune_sound_test_support.h"

namespace {

using TUNE::SampleSoftware;
using TUNE::SoundI;
using TUNE::Stream;

// The folder ends in a slash because the tests append bare file names to it.
const std::string kFolder = AL_IN_BUILD("fixtures/sound_wav/");

// Adds a one-call opening of a fixture to the started system; tests that need other files or
// creation flags call start() and create their sounds themselves.
class SoundObjectTest : public tunetest::SoundSystemTest {
 protected:
  // Starts the system on each call, so a test calls it once and makes further sounds through
  // mSystem. A failed creation is only recorded here, as ASSERT cannot be used in a function that
  // returns a value, so the caller has to check the pointer.
  SoundI* open(const std::string& name, uint32_t mode) {
    start();
    SoundI* sound = nullptr;
    EXPECT_EQ(mSystem->createSound((kFolder + name).c_str(), TUNE_SOFTWARE_MIX | mode, nullptr, &sound),
              TUNE_OK);
    return sound;
  }
};

TEST_F(SoundObjectTest, SettersClampAndRefuse) {
  SoundI* sound = open("pcm16_mono.wav", 0);
  ASSERT_NE(sound, nullptr);
  // Out-of-range defaults are accepted and clamped, not refused: volume 2 becomes 1, pan -3
  // becomes -1 and priority 300 becomes 256.
  ASSERT_EQ(sound->setDefaults(22050.0f, 2.0f, -3.0f, 300), TUNE_OK);
  float volume = 0, pan = 0;
  int priority = 0;
  sound->getDefaults(nullptr, &volume, &pan, &priority);
  EXPECT_EQ(volume, 1.0f);
  EXPECT_EQ(pan, -1.0f);
  EXPECT_EQ(priority, 256);
  // Unlike the defaults, a minimum distance above the maximum is an error and is not put right.
  EXPECT_EQ(sound->set3DMinMaxDistance(5.0f, 1.0f), TUNE_ERR_INVALID_PARAM);
  ASSERT_EQ(sound->set3DConeSettings(-10.0f, 400.0f, 1.5f), TUNE_OK);
  float inside = 1, outside = 1, outsideVolume = 0;
  sound->get3DConeSettings(&inside, &outside, &outsideVolume);
  EXPECT_EQ(inside, 0.0f);
  EXPECT_EQ(outside, 360.0f);
  EXPECT_EQ(outsideVolume, 1.0f);
  // Three points of three floats, the distance first: 0, 10 and 10. Passing all three is refused
  // because the distance does not rise from the second to the third; passing two leaves 0 and 10,
  // which is accepted.
  const float flat[] = {0, 1, 0, 10, 0.5f, 0, 10, 0, 0};
  EXPECT_EQ(sound->set3DCustomRolloff(flat, 3), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(sound->set3DCustomRolloff(flat, 2), TUNE_OK);
  EXPECT_EQ(sound->set3DCustomRolloff(flat, -1), TUNE_ERR_INVALID_PARAM);
  TUNE_TAG tag{};
  EXPECT_EQ(sound->getTag(nullptr, 0, &tag), TUNE_ERR_TAGNOTFOUND);
  EXPECT_EQ(sound->setLoopCount(-2), TUNE_ERR_INVALID_PARAM);
  // The second argument is the unit of the start. 3 is refused here with TUNE_ERR_FORMAT, whereas
  // addSyncPoint refuses the same unit with TUNE_ERR_INVALID_PARAM.
  EXPECT_EQ(sound->setLoopPoints(0, 3, 10, TUNE_TIMEUNIT_PCM), TUNE_ERR_FORMAT);

  uint32_t length = 0;
  sound->setDefaults(44100.0f, 1, 0, 128);
  ASSERT_EQ(sound->getLength(&length, TUNE_TIMEUNIT_PCM), TUNE_OK);
  EXPECT_EQ(length, 16538u);
  // In milliseconds, truncated (375.01 at 44.1 kHz, 516.81 at 32 kHz), by the whole frequency (at
  // 16538.5 Hz, 16538).
  for (const auto& [frequency, ms] :
       {std::pair{32000.0f, 516u}, std::pair{16538.5f, 1000u}, std::pair{44100.0f, 375u}}) {
    // The length in samples stays 16538 while the frequency changes, so only the conversion is
    // tested. At 16538.5 Hz the whole frequency gives 16538 * 1000 / 16538 = 1000; dividing by the
    // unrounded one would give 999.97, truncated to 999.
    sound->setDefaults(frequency, 1, 0, 128);
    sound->getLength(&length, TUNE_TIMEUNIT_MS);
    EXPECT_EQ(length, ms) << frequency;
  }
  sound->getLength(&length, TUNE_TIMEUNIT_PCMBYTES);
  EXPECT_EQ(length, 16538u * 2);

  // Loop points: 0 to 0 means the whole sound; a start after the end is refused.
  uint32_t start = 1, end = 1;
  // Both variables begin at 1, so the 0 read back as the start must have been written by
  // getLoopPoints.
  ASSERT_EQ(sound->setLoopPoints(0, TUNE_TIMEUNIT_PCM, 0, TUNE_TIMEUNIT_PCM), TUNE_OK);
  sound->getLoopPoints(&start, TUNE_TIMEUNIT_PCM, &end, TUNE_TIMEUNIT_PCM);
  EXPECT_EQ(start, 0u);
  // The loop end is inclusive: the last of 16538 samples is number 16537.
  EXPECT_EQ(end, 16537u);
  EXPECT_EQ(sound->setLoopPoints(500, TUNE_TIMEUNIT_PCM, 400, TUNE_TIMEUNIT_PCM), TUNE_ERR_INVALID_PARAM);
  // Equal points are refused too, 0 to 0 being the one pair with a meaning of its own.
  EXPECT_EQ(sound->setLoopPoints(300, TUNE_TIMEUNIT_PCM, 300, TUNE_TIMEUNIT_PCM), TUNE_ERR_INVALID_PARAM);
  sound->getLoopPoints(&start, TUNE_TIMEUNIT_PCM, &end, TUNE_TIMEUNIT_PCM);
  EXPECT_EQ(start, 0u);  // a refused region leaves the one before
  EXPECT_EQ(end, 16537u);

  // A second release through the object itself (still alive here) is refused.
  EXPECT_EQ(sound->release(false), TUNE_OK);
  EXPECT_EQ(sound->release(false), TUNE_ERR_INVALID_HANDLE);
  // release(false) left the object's memory in place, so the test must destroy the object and then
  // free its memory through the sound allocator.
  sound->~SoundI();
  TUNE_MEMORY_FREE(sound);
}

// A sample kept compressed answers in PCM bytes what its decoded 16-bit data takes: two bytes a
// sample and channel, whatever its coding packs them in. For IMA ADPCM, whose length is exact, that
// is what the same file loaded decoded answers.
TEST_F(SoundObjectTest, ACompressedSampleCountsItsPCMBytesAsDecoded16Bit) {
  start();
  const struct {
    std::string path;
    bool exactLength;
  } table[] = {{kFolder + "ima_stereo.wav", true},
               {kFolder + "ima_mono.wav", true},
               {AL_IN_BUILD("fixtures/mpeg_audio/l2_44100_stereo_crc.mp2"), false}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.path);
    SoundI* compressed = nullptr;
    ASSERT_EQ(mSystem->createSound(row.path.c_str(), TUNE_SOFTWARE_MIX | TUNE_CREATECOMPRESSEDSAMPLE, nullptr,
                                   &compressed),
              TUNE_OK);
    // Without this check, a sound that was quietly loaded decoded would pass the byte count below
    // and prove nothing about compressed samples.
    ASSERT_TRUE(compressed->mMode & TUNE_CREATECOMPRESSEDSAMPLE);
    int channels = 0;
    ASSERT_EQ(compressed->getFormat(nullptr, nullptr, &channels, nullptr), TUNE_OK);
    uint32_t samples = 0, bytes = 0;
    ASSERT_EQ(compressed->getLength(&samples, TUNE_TIMEUNIT_PCM), TUNE_OK);
    ASSERT_EQ(compressed->getLength(&bytes, TUNE_TIMEUNIT_PCMBYTES), TUNE_OK);
    EXPECT_GT(samples, 0u);
    // For a stereo file, 1000 samples must answer 1000 * 2 * 2 = 4000 bytes.
    EXPECT_EQ(bytes, samples * 2u * static_cast<uint32_t>(channels));
    if (row.exactLength) {
      SoundI* decoded = nullptr;
      ASSERT_EQ(mSystem->createSound(row.path.c_str(), TUNE_SOFTWARE_MIX, nullptr, &decoded), TUNE_OK);
      uint32_t decodedBytes = 0;
      ASSERT_EQ(decoded->getLength(&decodedBytes, TUNE_TIMEUNIT_PCMBYTES), TUNE_OK);
      EXPECT_EQ(bytes, decodedBytes);
      EXPECT_EQ(decoded->release(), TUNE_OK);
    }
    EXPECT_EQ(compressed->release(), TUNE_OK);
  }
}

TEST_F(SoundObjectTest, EndlessLengthInMilliseconds) {
  SoundI* sound = open("pcm16_mono.wav", 0);
  ASSERT_NE(sound, nullptr);
  const uint32_t length = sound->mLength;
  // The endless marker is not a real count of samples, so the conversion has to hand it through
  // unchanged instead of scaling it by the frequency.
  sound->mLength = SoundI::kEndless;
  uint32_t ms = 0;
  sound->getLength(&ms, TUNE_TIMEUNIT_MS);
  EXPECT_EQ(ms, SoundI::kEndless);
  // The true length goes back before the release, so that the sound is not torn down with the
  // marker in place.
  sound->mLength = length;
  EXPECT_EQ(sound->release(), TUNE_OK);
}

TEST_F(SoundObjectTest, NormalLoopGuardFramesRepeatTheLoopStartUntilLoopingStops) {
  SoundI* sound = open("pcm16_stereo.wav", 0);
  ASSERT_NE(sound, nullptr);
  auto* sample = static_cast<SampleSoftware*>(sound);
  const uint32_t frame = 4;
  // Frames 200 to 203, bytes 800 to 815 at four bytes a stereo 16-bit frame, are copied before
  // looping is set up, because the guard frames will overwrite them.
  std::vector<uint8_t> original(sample->mData + 200 * frame, sample->mData + 204 * frame);
  ASSERT_EQ(sound->setMode(TUNE_LOOP_NORMAL), TUNE_OK);
  ASSERT_EQ(sound->setLoopPoints(100, TUNE_TIMEUNIT_PCM, 199, TUNE_TIMEUNIT_PCM), TUNE_OK);
  // The loop's last frame is 199, so the guard begins at 200, and its four frames must equal
  // frames 100 to 103.
  EXPECT_EQ(std::memcmp(sample->mData + 200 * frame, sample->mData + 100 * frame, 4 * frame), 0);
  ASSERT_EQ(sound->setMode(TUNE_LOOP_OFF), TUNE_OK);
  // Turning the loop off must bring back the overwritten audio; otherwise the sound played
  // straight through would repeat four frames of the loop start.
  EXPECT_EQ(std::vector<uint8_t>(sample->mData + 200 * frame, sample->mData + 204 * frame), original);

  // A lock that wraps returns the end and the start of the data.
  void* first = nullptr;
  void* second = nullptr;
  uint32_t firstLength = 0, secondLength = 0;
  // The lock starts 40 bytes before the end and asks for 100: 40 fit in the first part, and the
  // other 60 come from the start of the data.
  ASSERT_EQ(sample->lock(sample->mLengthBytes - 40, 100, &first, &second, &firstLength, &secondLength),
            TUNE_OK);
  EXPECT_EQ(firstLength, 40u);
  EXPECT_EQ(secondLength, 60u);
  EXPECT_EQ(second, sample->mData);
  sample->unlock(first, second, firstLength, secondLength);
  EXPECT_EQ(sound->release(), TUNE_OK);
}

TEST_F(SoundObjectTest, SyncPointsKeepOrderAndOwner) {
  SoundI* sound = open("pcm16_mono.wav", 0);
  SoundI* other = nullptr;
  ASSERT_EQ(mSystem->createSound((kFolder + "pcm8_mono.wav").c_str(), TUNE_SOFTWARE_MIX, nullptr, &other),
            TUNE_OK);
  TUNE::SyncPoint* a = nullptr;
  TUNE::SyncPoint* b = nullptr;
  TUNE::SyncPoint* c = nullptr;
  ASSERT_EQ(sound->addSyncPoint(50, TUNE_TIMEUNIT_PCM, "a", &a), TUNE_OK);
  ASSERT_EQ(sound->addSyncPoint(50, TUNE_TIMEUNIT_PCM, "b", &b), TUNE_OK);
  // Added last but placed earliest, and without a name: the list is sorted by offset, and points
  // at the same offset keep the order they were added in, which gives c, a, b.
  ASSERT_EQ(sound->addSyncPoint(10, TUNE_TIMEUNIT_PCM, nullptr, &c), TUNE_OK);
  EXPECT_EQ(sound->addSyncPoint(10, 3, nullptr, nullptr), TUNE_ERR_INVALID_PARAM);
  TUNE::SyncPoint* order[3] = {};
  for (int i = 0; i < 3; ++i) sound->getSyncPoint(i, &order[i]);
  EXPECT_EQ(order[0], c);
  EXPECT_EQ(order[1], a);
  EXPECT_EQ(order[2], b);
  // A point can be deleted only through the sound that holds it; the refusal must leave it in
  // place, as the next line deletes it through its owner.
  EXPECT_EQ(other->deleteSyncPoint(a), TUNE_ERR_INVALID_SYNCPOINT);
  EXPECT_EQ(sound->deleteSyncPoint(a), TUNE_OK);
  int count = 0;
  sound->getNumSyncPoints(&count);
  // Three points less one: the add with the bad unit left nothing behind.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(sound->release(), TUNE_OK);
  EXPECT_EQ(other->release(), TUNE_OK);
}

TEST_F(SoundObjectTest, ReleasedGroupHandsItsSoundsToTheMasterGroup) {
  SoundI* sound = open("pcm16_mono.wav", 0);
  TUNE::SoundGroupI* group = nullptr;
  ASSERT_EQ(mSystem->createSoundGroup("effects", &group), TUNE_OK);
  ASSERT_EQ(sound->setSoundGroup(group), TUNE_OK);
  TUNE::SoundGroupI* now = nullptr;
  sound->getSoundGroup(&now);
  EXPECT_EQ(now, group);
  // The group is released while the sound is still in it, so the sound must be moved, or it would
  // keep pointing at a group that is gone.
  ASSERT_EQ(group->release(), TUNE_OK);
  sound->getSoundGroup(&now);
  EXPECT_EQ(now, mSystem->mMasterSoundGroup);
  EXPECT_EQ(sound->release(), TUNE_OK);
}

TEST_F(SoundObjectTest, StreamWithLoopCountTwoPlaysTheLoopThreeTimes) {
  start();
  SoundI* sound = nullptr;
  ASSERT_EQ(mSystem->createStream((kFolder + "loop_cues.wav").c_str(), TUNE_SOFTWARE_MIX, nullptr, &sound),
            TUNE_OK);
  auto* stream = static_cast<Stream*>(sound);
  EXPECT_EQ(stream->setPosition(8000, TUNE_TIMEUNIT_PCM), TUNE_ERR_INVALID_POSITION);
  // The loop count is set before the rewind and the fill, so that the buffer is filled from the
  // start with the new count in force.
  ASSERT_EQ(stream->setLoopCount(2), TUNE_OK);
  ASSERT_EQ(stream->setPosition(0, TUNE_TIMEUNIT_PCM), TUNE_OK);
  ASSERT_EQ(stream->initialFill(), TUNE_OK);
  const std::vector<uint8_t> pcm = tunetest::readWholeFile(kFolder + "loop_cues.wav.s16");
  // Samples 0 to 2999, two bytes each: the lead-in and the first pass of the loop, which runs from
  // sample 1000 to 2999.
  std::vector<uint8_t> expected(pcm.begin(), pcm.begin() + 3000 * 2);
  expected.insert(expected.end(), pcm.begin() + 1000 * 2, pcm.begin() + 3000 * 2);
  // The third pass runs on past the loop end to the end of the file. In all, two extra passes of
  // 2000 samples add 8000 bytes to the file's own data.
  expected.insert(expected.end(), pcm.begin() + 1000 * 2, pcm.end());
  std::vector<uint8_t> played = tunetest::playStream(stream);
  ASSERT_GE(played.size(), expected.size());
  // playStream goes on for a whole buffer after the end, so the surplus must be silence before it
  // is cut off for the comparison.
  for (size_t i = expected.size(); i < played.size(); ++i) ASSERT_EQ(played[i], 0) << i;
  played.resize(expected.size());
  EXPECT_TRUE(played == expected);
  EXPECT_EQ(sound->release(), TUNE_OK);
}

}  // namespace
