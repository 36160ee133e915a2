// The wavetable unit over samples made in the test: float ramps, whose value is their frame index,
// make every position visible in the output; a 16-bit sine checks the resampled signal.
#include "sound/dsp/tune_dsp_wavetable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "sound/core/tune_pluginfactory.h"
#include "sound/core/tune_sample.h"
#include "sound/dsp/tune_resample_kernels.h"
#include "tests/sound/dsp/dsp_test_units.h"

namespace TUNE::test {
namespace {

constexpr double kPi = 3.14159265358979323846;
// About three steps of a 16-bit sample, since one step is 1 / 32768 or roughly 3.05e-5.
constexpr double kSineTolerance = 1e-4;
constexpr int kGuard = 4;  // frames a sample keeps after its end for interpolation

// Hangs one wavetable unit under a root unit and reads what the root mixes. The sample and the
// playback record belong to the fixture and the unit only points at them, so a test can change
// loop settings or data between calls. The usual order is sample, loop settings, play(), an
// optional setPosition(), then mixBlocks().
class WaveTableTest : public DSPGraphTest {
 protected:
  void SetUp() override {
    DSPGraphTest::SetUp();
    // With this rate play(44100.0f) advances one sample frame per output frame, so a ramp comes
    // out as its own frame numbers.
    mGraph.mPlaybackOutputRate = 44100;
    mRoot = makeRoot();
  }
  // play() queues a connection that names mUnit, so the requests are run before the unit is
  // released. A test that did not call play() leaves mUnit null.
  void TearDown() override {
    mGraph.flushDSPConnectionRequests(true);
    if (mUnit) mUnit->releaseInternal(true, false);
    DSPGraphTest::TearDown();
  }

  // A float ramp sample of `frames` frames (value = frame index), mono.
  void makeRamp(uint32_t frames) {
    // The guard frames stay 0 and are not counted in the length given to setSample(). The ramp
    // values are whole numbers far below 2^24, which a float holds exactly, so tests can compare
    // with ASSERT_EQ.
    mFloats.assign(frames + kGuard, 0.0f);
    for (uint32_t i = 0; i < frames; ++i) mFloats[i] = static_cast<float>(i);
    setSample(mFloats.data(), frames, kResampleFormatFloat);
  }
  // Only the pointer is stored: the caller's buffer must live until the last block is mixed, and
  // must be set again if it moves.
  void setSample(void* data, uint32_t frames, int format) {
    mSample.mData = static_cast<unsigned char*>(data);
    mSample.mLength = frames;
    mSample.mChannels = 1;
    mSample.mFormat = format;
  }

  // Builds the unit in zeroed memory, describes it, attaches sound and playback record, and queues
  // it as an input of the root. The frequency comes last because setFrequency() looks at the
  // playback record's loop mode when it chooses the direction.
  DSPWaveTable* play(float frequency) {
    void* memory = TUNE_DSP_CALLOC(sizeof(DSPWaveTable), kMemoryKindUnits);
    mUnit = new (memory) DSPWaveTable();
    mUnit->mSystem = &mGraph;
    TUNE_DSP_DESCRIPTION_EX description = plainDescription(kDSPCategoryWaveTable);
    description.mSize = sizeof(DSPWaveTable);
    // getFinished() compares the tick of this watched unit with the tick at which the sound ended.
    description.mWatch = mRoot;
    EXPECT_EQ(mUnit->setDescription(&description), 0);
    mUnit->mSound = &mSample;
    mUnit->mChannel = &mPlayback;
    // Set after setDescription(), because a successful description leaves a unit without the
    // active flag.
    mUnit->setFlags(kDSPFlagActive);
    EXPECT_EQ(mRoot->addInput(mUnit, nullptr), 0);
    mUnit->setFrequency(frequency);
    return mUnit;
  }

  // Mixes the root block by block and appends a copy of each mono block, so the result holds
  // blocks * kBlock frames unless a mix yields no buffer.
  std::vector<float> mixBlocks(int blocks) {
    std::vector<float> all;
    for (int b = 0; b < blocks; ++b) {
      float* out = nullptr;
      int channels = 0;
      EXPECT_EQ(mix(mRoot, &out, &channels), 0);
      if (!out) return all;
      EXPECT_EQ(channels, 1);
      all.insert(all.end(), out, out + kBlock);
      mRoot->mTick = mTick;  // the root stands for the soundcard unit the wavetable watches
    }
    return all;
  }

  DSPFilter* mRoot = nullptr;
  // Null until play() has run; TearDown() releases it.
  DSPWaveTable* mUnit = nullptr;
  SampleSoftware mSample;
  ChannelPlaybackRecord mPlayback;
  // Backs mSample.mData after makeRamp(), so it must not be resized while blocks are still to be
  // mixed.
  std::vector<float> mFloats;
};

class WaveTableSineTest : public WaveTableTest, public ::testing::WithParamInterface<int> {};

// Plays one second of a 1 kHz tone at 44100 / 24000 = 1.8375 frames per output frame and compares
// it with the same interpolation done in double. The last output frame, at most 23999, lies near
// source frame 44098.2, so sine[i + 1] is still real data.
TEST_P(WaveTableSineTest, Sine44100To24000MatchesDoubleReference) {
  constexpr int kFrames = 44100;
  std::vector<int16_t> sine(kFrames + kGuard);
  for (int n = 0; n < kFrames; ++n) {
    // A peak of 32000 stays below 32767, so the rounded value fits in 16 bits.
    sine[n] = static_cast<int16_t>(std::lround(32000.0 * std::sin(2.0 * kPi * 1000.0 * n / 44100.0)));
  }
  setSample(sine.data(), kFrames, kResampleFormatPCM16);
  // Set before play(), so that the step read from the unit below belongs to this rate.
  mGraph.mPlaybackOutputRate = 24000;
  mGraph.mResampleMethod = GetParam();
  DSPWaveTable* unit = play(44100.0f);
  const uint64_t step = unit->mStep;
  const std::vector<float> out = mixBlocks(24000 / kBlock);
  double worst = 0.0;
  for (size_t n = 0; n < out.size(); ++n) {
    // Positions are 32.32 fixed point: the high half is the frame, the low half the fraction. At n
    // = 2 the position is 3.675, so i = 3 and f = 0.675.
    const uint64_t position = step * n;
    const uint64_t i = position >> 32;
    double expected = sine[i] / 32768.0;
    // Without interpolation the fraction is dropped, so the expected value is frame i itself and
    // not the nearest frame.
    if (GetParam() != kResampleMethodNone) {
      const double f = static_cast<double>(static_cast<uint32_t>(position)) / 4294967296.0;
      expected = expected * (1.0 - f) + sine[i + 1] / 32768.0 * f;
    }
    worst = std::fmax(worst, std::fabs(out[n] - expected));
  }
  EXPECT_LT(worst, kSineTolerance);
}

INSTANTIATE_TEST_SUITE_P(Methods, WaveTableSineTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 0 ? "none" : "linear");
                         });

// The sign of the frequency goes into mDirection and its size into mStep, so -44100 gives a step
// of exactly one frame and direction 1.
TEST_F(WaveTableTest, NegativeFrequencyPlaysBackwardAtStepOne) {
  makeRamp(1000);
  DSPWaveTable* unit = play(-44100.0f);
  EXPECT_EQ(unit->mStep, kResampleOne);
  EXPECT_EQ(unit->mDirection, 1);
  // Backward playback needs frames below the start position; 900 leaves more than a block of them.
  ASSERT_EQ(unit->setPosition(900, false), 0);
  const std::vector<float> out = mixBlocks(1);
  for (int n = 0; n < kBlock; ++n) ASSERT_EQ(out[n], 900.0f - n) << n;
}

// In a bidirectional loop the direction belongs to the loop's turns, so a new positive frequency
// must not flip a run that is heading back. In a normal loop the same call sets the direction
// forward again.
TEST_F(WaveTableTest, PositiveFrequencyKeepsDirectionOfABidirectionalLoop) {
  makeRamp(1000);
  mPlayback.mLoopMode = ChannelPlaybackRecord::kLoopBidirectional;
  mPlayback.mLoopLength = 1000;
  DSPWaveTable* unit = play(-44100.0f);
  unit->setFrequency(22050.0f);
  EXPECT_EQ(unit->mDirection, 1);
  mPlayback.mLoopMode = ChannelPlaybackRecord::kLoopNormal;
  unit->setFrequency(22050.0f);
  EXPECT_EQ(unit->mDirection, 0);
}

// The 300 frames end inside the second block, and the rest of that block must be zeros.
// getFinished() then answers true for either of two reasons: the finished flag is set, or the
// watched unit's tick has passed mFinishTick.
TEST_F(WaveTableTest, OneShotEndingMidBlockZeroesTheRestAndFinishesAfterTheNextTick) {
  makeRamp(300);
  DSPWaveTable* unit = play(44100.0f);
  std::vector<float> out = mixBlocks(2);
  for (int n = 0; n < 300; ++n) ASSERT_EQ(out[n], static_cast<float>(n)) << n;
  for (int n = 300; n < 2 * kBlock; ++n) ASSERT_EQ(out[n], 0.0f) << n;
  EXPECT_TRUE(unit->hasFlags(kDSPFlagFinished));
  EXPECT_EQ(unit->mFinishTick, mTick);
  bool finished = false;
  mRoot->mTick = mTick;  // the watch has run the block in which the sound ended, no later one
  ASSERT_EQ(unit->getFinished(&finished), 0);
  EXPECT_TRUE(finished);  // the flag still stands from that block
  // With the flag gone only the ticks decide. The watch still stands at mFinishTick, so the answer
  // is false until it moves one tick on.
  unit->clearFlags(kDSPFlagFinished);
  ASSERT_EQ(unit->getFinished(&finished), 0);
  EXPECT_FALSE(finished);
  mRoot->mTick = mTick + 1;
  ASSERT_EQ(unit->getFinished(&finished), 0);
  EXPECT_TRUE(finished);
}

// Each wrap uses up one count. Frames 0..149 play first, then 50..149, then 50..199, because with
// the count at 0 the loop end at 150 no longer holds: 150 + 100 + 150 = 400 frames.
TEST_F(WaveTableTest, LoopCountTwoWrapsTwiceThenPlaysToTheEnd) {
  makeRamp(200);
  mPlayback.mLoopMode = ChannelPlaybackRecord::kLoopNormal;
  mPlayback.mLoopStart = 50;
  mPlayback.mLoopLength = 100;  // loop end 150
  mPlayback.mLoopCount = 2;
  play(44100.0f);
  const std::vector<float> out = mixBlocks(3);
  std::vector<float> expected;
  for (int i = 0; i < 150; ++i) expected.push_back(i);
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 50; i < (pass == 0 ? 150 : 200); ++i) expected.push_back(i);
  }
  ASSERT_EQ(expected.size(), 400u);
  for (size_t n = 0; n < expected.size(); ++n) ASSERT_EQ(out[n], expected[n]) << n;
  for (size_t n = expected.size(); n < out.size(); ++n) ASSERT_EQ(out[n], 0.0f) << n;
  EXPECT_EQ(mPlayback.mLoopCount, 0);
}

// The region is 10..19 with its end at 20. The turn reads frame 20 once and runs down to 11, then
// the other turn reads 10 and runs up to 19, so a full round takes 20 frames.
TEST_F(WaveTableTest, BidirectionalLoopTurnsAtBothEnds) {
  makeRamp(100);
  mPlayback.mLoopMode = ChannelPlaybackRecord::kLoopBidirectional;
  mPlayback.mLoopStart = 10;
  mPlayback.mLoopLength = 10;
  play(44100.0f);
  const std::vector<float> out = mixBlocks(1);
  std::vector<float> expected;
  for (int i = 0; i < 20; ++i) expected.push_back(i);
  // Whole rounds may overshoot the block; only the first kBlock values are compared.
  while (expected.size() < static_cast<size_t>(kBlock)) {
    for (int i = 20; i > 10; --i) expected.push_back(i);
    for (int i = 10; i < 20; ++i) expected.push_back(i);
  }
  for (int n = 0; n < kBlock; ++n) ASSERT_EQ(out[n], expected[n]) << n;
}

// A step of many frames overshoots the end of a short bidirectional loop by more than the frames
// kept after the sample: the run back reads inside the sample, not past its guard.
TEST_F(WaveTableTest, BidirectionalLoopTurnsInsideTheSampleAfterAStepOfManyFrames) {
  makeRamp(5);
  mPlayback.mLoopMode = ChannelPlaybackRecord::kLoopBidirectional;
  mPlayback.mLoopStart = 0;
  mPlayback.mLoopLength = 5;
  // A step of 22.28 frames is larger than the 5 sample frames and 4 guard frames together. The
  // check is on the range only: the ramp holds 0 to 4.
  play(44100.0f * 22.28f);
  for (float v : mixBlocks(2)) {
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 4.0f);
  }
}

// The loop starts at frame 100, where the 100 frames of data end, so no turn can yield a frame.
// The mix must still return, with a silent block and the unit finished.
TEST_F(WaveTableTest, LoopPastTheDataEndsInsteadOfSpinning) {
  makeRamp(100);
  mPlayback.mLoopMode = ChannelPlaybackRecord::kLoopBidirectional;
  mPlayback.mLoopStart = 100;
  mPlayback.mLoopLength = 50;
  DSPWaveTable* unit = play(44100.0f);
  ASSERT_EQ(unit->setPosition(100, false), 0);
  const std::vector<float> out = mixBlocks(1);
  ASSERT_EQ(out.size(), static_cast<size_t>(kBlock));
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_TRUE(unit->hasFlags(kDSPFlagFinished));
}

// Start and end times count output frames on the graph's clock, not sample frames: output 100
// plays ramp frame 0 and output 199 plays frame 99. The 1000-frame ramp is far from over, so the
// unit finishes because of mEndTime.
TEST_F(WaveTableTest, ScheduledStartAndEnd) {
  makeRamp(1000);
  DSPWaveTable* unit = play(44100.0f);
  unit->mStartTime = 100;  // the graph's sample clock stands at 0
  unit->mEndTime = 200;
  const std::vector<float> out = mixBlocks(1);
  for (int n = 0; n < 100; ++n) ASSERT_EQ(out[n], 0.0f) << n;
  for (int n = 100; n < 200; ++n) ASSERT_EQ(out[n], static_cast<float>(n - 100)) << n;
  for (int n = 200; n < kBlock; ++n) ASSERT_EQ(out[n], 0.0f) << n;
  EXPECT_TRUE(unit->hasFlags(kDSPFlagFinished));
}

// A pause takes effect inside the block, after 10 frames. It clears the active flag and also its
// own time, so the same pause does not strike again after a restart.
TEST_F(WaveTableTest, ScheduledPauseStopsTheUnit) {
  makeRamp(1000);
  DSPWaveTable* unit = play(44100.0f);
  unit->mPauseTime = 10;
  const std::vector<float> out = mixBlocks(1);
  for (int n = 0; n < 10; ++n) ASSERT_EQ(out[n], static_cast<float>(n)) << n;
  for (int n = 10; n < kBlock; ++n) ASSERT_EQ(out[n], 0.0f) << n;
  EXPECT_FALSE(unit->hasFlags(kDSPFlagActive));
  EXPECT_EQ(unit->mPauseTime, 0u);
}

// Position 9999 is cut to the length 500, one past the last frame. A value of -1 in mNewPosition
// means that no seek is waiting, which is the state reset() restores.
TEST_F(WaveTableTest, SetPositionClampsAndNeedsASound) {
  makeRamp(500);
  DSPWaveTable* unit = play(44100.0f);
  ASSERT_EQ(unit->setPosition(9999, false), 0);
  EXPECT_EQ(unit->mNewPosition, 500);
  unit->reset();
  EXPECT_EQ(unit->mNewPosition, -1);
  unit->mSound = nullptr;
  EXPECT_EQ(unit->setPosition(1, false), 37);
}

TEST_F(WaveTableTest, MissingDataGivesSilenceAndFinished) {
  makeRamp(500);
  DSPWaveTable* unit = play(44100.0f);
  // The pointer is removed after play(), so the mix itself must cope with it: the block keeps its
  // full length, filled with zeros.
  mSample.mData = nullptr;
  const std::vector<float> out = mixBlocks(1);
  ASSERT_EQ(out.size(), static_cast<size_t>(kBlock));
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_TRUE(unit->hasFlags(kDSPFlagFinished));
}

TEST(PlaybackUnitFactory, MakesTheWavetableAndResamplerClasses) {
  PluginFactory* factory = nullptr;
  ASSERT_EQ(PluginFactory::create(&factory), TUNE_OK);
  TUNE_DSP_DESCRIPTION_EX description = plainDescription(kDSPCategoryWaveTable);
  DSPI* unit = nullptr;
  ASSERT_EQ(factory->createDSP(&description, &unit), TUNE_OK);
  EXPECT_NE(dynamic_cast<DSPWaveTable*>(unit), nullptr);
  // The size in the unit's own description must cover the whole derived class.
  EXPECT_GE(unit->mDescription.mSize, static_cast<int>(sizeof(DSPWaveTable)));
  unit->releaseInternal(true, false);
  // The resampler sizes its ring from the system's mixer: without a system it is not made.
  description = plainDescription(kDSPCategoryResampler);
  unit = nullptr;
  EXPECT_EQ(factory->createDSP(&description, &unit), TUNE_ERR_UNINITIALIZED);
  EXPECT_EQ(unit, nullptr);
  factory->release();
}

// A sentence of three float ramps (entry e holds 1000 * (e + 1) + frame) played back to back.
class WaveTableSentenceTest : public WaveTableTest {
 protected:
  // Builds one subsound per length, then a sentence that plays them in `order`, whose values are
  // indexes into `lengths`. With lengths {100, 150, 50} and order {2, 0, 1} the entries are 50,
  // 100 and 150 frames long, 300 in total. Steps of 1000 keep the parts apart as long as none
  // exceeds 1000 frames.
  void makeSentence(const std::vector<uint32_t>& lengths, const std::vector<int>& order) {
    mParts.resize(lengths.size());
    mSubs.clear();
    for (size_t p = 0; p < lengths.size(); ++p) {
      mParts[p].assign(lengths[p] + kGuard, 0.0f);
      for (uint32_t i = 0; i < lengths[p]; ++i) mParts[p][i] = static_cast<float>(1000 * (p + 1) + i);
      auto sub = std::make_unique<SampleSoftware>();
      sub->mData = reinterpret_cast<unsigned char*>(mParts[p].data());
      sub->mLength = lengths[p];
      sub->mChannels = 1;
      sub->mFormat = kResampleFormatFloat;
      mSubs.push_back(std::move(sub));
    }
    // The raw pointers and their data() addresses are taken only once the vectors are full, since
    // growth would move the arrays.
    mTable.clear();
    for (auto& sub : mSubs) mTable.push_back(sub.get());
    mEntries.clear();
    uint32_t total = 0;
    for (int index : order) {
      mEntries.push_back({index, lengths[index]});
      total += lengths[index];
    }
    // The sample itself needs a data pointer that is not null, though the frames heard come from
    // the subsounds. Its length is the sum of the entries, so positions count over the whole
    // sentence.
    static float nothing[1] = {0.0f};
    setSample(nothing, total, kResampleFormatFloat);
    mSample.mSubSounds = mTable.data();
    mSample.mNumSubSounds = static_cast<int>(mTable.size());
    mSample.mSentence = mEntries.data();
    mSample.mSentenceLength = static_cast<int>(mEntries.size());
  }
  // The vectors in this class are destroyed before mSample, a member of the base class, so its
  // pointers into them are cleared first.
  void TearDown() override {
    mSample.mSubSounds = nullptr;
    mSample.mNumSubSounds = 0;
    mSample.mSentence = nullptr;
    mSample.mSentenceLength = 0;
    WaveTableTest::TearDown();
  }
  // What the sentence holds, once through.
  std::vector<float> expected() const {
    std::vector<float> out;
    for (const SoundI::SentenceEntry& e : mEntries) {
      out.insert(out.end(), mParts[e.index].begin(), mParts[e.index].begin() + e.length);
    }
    return out;
  }

  // The value the sentence holds at frame `frame` of the whole sentence.
  float valueAt(uint32_t frame) const {
    // Takes off the length of each entry passed. With entries of 50, 100 and 150 frames in the
    // order {2, 0, 1}, frame 120 becomes frame 70 of part 0, value 1070. A frame past the end
    // gives 0.
    for (const SoundI::SentenceEntry& e : mEntries) {
      if (frame < e.length) return mParts[e.index][frame];
      frame -= e.length;
    }
    return 0.0f;
  }
  // The values at the sentence frames listed, then silence up to `total` frames.
  std::vector<float> framesThenSilence(const std::vector<uint32_t>& frames, size_t total) const {
    std::vector<float> out;
    for (uint32_t f : frames) out.push_back(valueAt(f));
    // Pads with zeros, or cuts the list if it is longer than `total`.
    out.resize(total, 0.0f);
    return out;
  }
  static void addRange(std::vector<uint32_t>* frames, uint32_t from, uint32_t to) {  // from..to inclusive
    if (from <= to) {
      for (uint32_t f = from; f <= to; ++f) frames->push_back(f);
    } else {
      // The test is f + 1 > to because f is unsigned: with to = 0, f wraps after 0, f + 1 becomes
      // 0 and the loop stops, where f >= to would hold forever.
      for (uint32_t f = from; f + 1 > to; --f) frames->push_back(f);
    }
  }

  std::vector<std::vector<float>> mParts;
  std::vector<std::unique_ptr<SampleSoftware>> mSubs;
  // Borrowed pointers to the samples that mSubs owns, in the array form mSample.mSubSounds takes.
  std::vector<SoundI*> mTable;
  std::vector<SoundI::SentenceEntry> mEntries;
};

TEST_F(WaveTableSentenceTest, EntriesPlayBackToBackThenEnd) {
  makeSentence({300, 200, 100}, {2, 0, 1});
  play(44100.0f);
  const std::vector<float> out = mixBlocks(3);
  const std::vector<float> want = expected();
  ASSERT_EQ(want.size(), 600u);
  ASSERT_GE(out.size(), 768u);
  EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 600), want);
  EXPECT_EQ(std::vector<float>(out.begin() + 600, out.begin() + 768), std::vector<float>(168, 0.0f));
  EXPECT_TRUE(mUnit->hasFlags(kDSPFlagFinished));
}

// No loop region is set on the channel here: the sample's own loop mode makes the whole 300-frame
// sentence repeat, and a count of -1 keeps it going, so the unit is not finished.
TEST_F(WaveTableSentenceTest, ALoopingSoundStartsAgainAtTheFirstEntry) {
  makeSentence({100, 150, 50}, {0, 1, 2});
  mSample.mMode = TUNE_LOOP_NORMAL;
  mPlayback.mLoopMode = ChannelPlaybackRecord::kLoopNormal;
  mPlayback.mLoopCount = -1;
  play(44100.0f);
  const std::vector<float> out = mixBlocks(3);
  const std::vector<float> once = expected();
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], once[i % once.size()]) << "frame " << i;
  EXPECT_FALSE(mUnit->hasFlags(kDSPFlagFinished));
}

// The channel's own loop region lies in frames of the whole sentence and may span entries: 50..199
// covers the end of the first entry and the start of the second.
TEST_F(WaveTableSentenceTest, TheChannelsLoopRegionSpansEntries) {
  // Frames 0..199 and then 50..299 make 450 frames before silence. Frame 199 lies in the second
  // entry, at its frame 99, so it reads 2099.
  makeSentence({100, 150, 50}, {0, 1, 2});
  mPlayback.mLoopMode = ChannelPlaybackRecord::kLoopNormal;
  mPlayback.mLoopStart = 50;
  mPlayback.mLoopLength = 150;
  mPlayback.mLoopCount = 1;
  play(44100.0f);
  const std::vector<float> out = mixBlocks(3);
  std::vector<uint32_t> frames;
  addRange(&frames, 0, 199);
  addRange(&frames, 50, 299);  // once round the loop, then on to the end
  EXPECT_EQ(out, framesThenSilence(frames, out.size()));
  EXPECT_EQ(mPlayback.mLoopCount, 0);
  EXPECT_TRUE(mUnit->hasFlags(kDSPFlagFinished));
}

// Backward playback crosses the entries from the last to the first; each entry's first frame is
// the end point of its run, as frame 0 is for a plain sample. A seek picks the entry that holds
// the position.
TEST_F(WaveTableSentenceTest, BackwardPlaybackCrossesTheEntries) {
  makeSentence({100, 150, 50}, {2, 0, 1});  // entries of 50, 100 and 150 frames
  DSPWaveTable* unit = play(-44100.0f);
  ASSERT_EQ(unit->setPosition(299, false), 0);
  const std::vector<float> out = mixBlocks(2);
  std::vector<uint32_t> frames;
  // The entries start at frames 0, 50 and 150, and these three frames are left out: 149 + 99 + 49
  // = 297 frames sound.
  addRange(&frames, 299, 151);
  addRange(&frames, 149, 51);
  addRange(&frames, 49, 1);
  EXPECT_EQ(out, framesThenSilence(frames, out.size()));
  EXPECT_EQ(mPlayback.mSentenceIndex, 0);
  EXPECT_TRUE(unit->hasFlags(kDSPFlagFinished));
}

// A bidirectional loop region inside one entry turns at both of its ends.
TEST_F(WaveTableSentenceTest, ABidirectionalLoopRegionTurnsInsideAnEntry) {
  // The second entry covers 100..249, so the region 120..149 and its end frame 150 lie within it.
  // After the lead-in from 110, each round down and up takes 60 frames.
  makeSentence({100, 150, 50}, {0, 1, 2});
  mPlayback.mLoopMode = ChannelPlaybackRecord::kLoopBidirectional;
  mPlayback.mLoopStart = 120;
  mPlayback.mLoopLength = 30;
  DSPWaveTable* unit = play(44100.0f);
  ASSERT_EQ(unit->setPosition(110, false), 0);
  const std::vector<float> out = mixBlocks(1);
  std::vector<uint32_t> frames;
  addRange(&frames, 110, 149);
  while (frames.size() < out.size()) {
    addRange(&frames, 150, 121);
    addRange(&frames, 120, 149);
  }
  frames.resize(out.size());
  ASSERT_EQ(frames.size(), out.size());
  EXPECT_EQ(out, framesThenSilence(frames, out.size()));
  EXPECT_FALSE(unit->hasFlags(kDSPFlagFinished));
}

}  // namespace
}  // namespace TUNE::test
