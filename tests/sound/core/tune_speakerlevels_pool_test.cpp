/*
 * Checks a pool that hands out speaker level matrices sized by a layout given to init. The tests
 * take matrices with allocLevels, hand them back with freeLevels, and look at which pointer and
 * contents come next. Others compare the pool's reported memory with a computed size, and the
 * global memory pool's total before and after a release.
 */
#include "sound/core/tune_speakerlevels_pool.h"

#include <gtest/gtest.h>

#include "sound/core/tune_globals.h"
#include "sound/core/tune_memorytracker.h"

namespace {

using TUNE::SpeakerLevelsLayout;
using TUNE::SpeakerLevelsPool;

constexpr SpeakerLevelsLayout kStereo32 = {32, 2, 6, 3};

TEST(SpeakerLevelsPool, FreedMatrixIsTakenAgainZeroed) {
  SpeakerLevelsPool pool;
  pool.init(nullptr, kStereo32);
  float* first = nullptr;
  float* second = nullptr;
  ASSERT_EQ(pool.allocLevels(&first), TUNE_OK);
  ASSERT_EQ(pool.allocLevels(&second), TUNE_OK);
  EXPECT_NE(first, second);
  // A matrix of this layout is 2 * 6 = 12 floats; dirtying each one lets the last loop prove that
  // reuse clears them.
  for (int i = 0; i < 2 * 6; ++i) first[i] = 0.5f;
  EXPECT_EQ(pool.freeLevels(first), TUNE_OK);
  float* again = nullptr;
  ASSERT_EQ(pool.allocLevels(&again), TUNE_OK);
  EXPECT_EQ(again, first);
  for (int i = 0; i < 2 * 6; ++i) EXPECT_EQ(again[i], 0.0f) << i;
}

TEST(SpeakerLevelsPool, OneMoreThanTheChannelCountIsRefused) {
  SpeakerLevelsPool pool;
  pool.init(nullptr, kStereo32);
  float* levels = nullptr;
  for (int i = 0; i < kStereo32.channelCount; ++i) ASSERT_EQ(pool.allocLevels(&levels), TUNE_OK) << i;
  // After this refusal levels must still hold the 32nd matrix, because the free below makes room
  // through it.
  EXPECT_EQ(pool.allocLevels(&levels), TUNE_ERR_INTERNAL);
  // Handing one back makes room again.
  pool.freeLevels(levels);
  EXPECT_EQ(pool.allocLevels(&levels), TUNE_OK);
}

TEST(SpeakerLevelsPool, ForeignMatrixOrEmptyPoolChangesNothing) {
  SpeakerLevelsPool pool;
  pool.init(nullptr, kStereo32);
  float foreign[4] = {};
  EXPECT_EQ(pool.freeLevels(foreign), TUNE_OK);
  float* levels = nullptr;
  ASSERT_EQ(pool.allocLevels(&levels), TUNE_OK);
  EXPECT_EQ(pool.freeLevels(foreign), TUNE_OK);
  float* other = nullptr;
  ASSERT_EQ(pool.allocLevels(&other), TUNE_OK);
  // Had the foreign pointer freed the live entry, this allocation would have returned the same
  // matrix again.
  EXPECT_NE(other, levels);
}

TEST(SpeakerLevelsPool, ReportsItsMemoryOncePerPass) {
  SpeakerLevelsPool pool;
  // Speaker mode 7 has six rows whatever the output channel count.
  pool.init(nullptr, SpeakerLevelsLayout{4, 8, 2, SpeakerLevelsPool::kSpeakerModeSixRows});
  float* levels = nullptr;
  ASSERT_EQ(pool.allocLevels(&levels), TUNE_OK);
  ASSERT_EQ(pool.allocLevels(&levels), TUNE_OK);
  TUNE::MemoryTracker tracker;
  pool.getMemoryUsed(nullptr);
  pool.getMemoryUsed(&tracker);
  pool.getMemoryUsed(&tracker);
  // All four entries count, but only the two matrices taken do: 2 * 48 bytes of floats, with the
  // layout's 8 playing no part.
  const uint32_t expected = 4 * sizeof(SpeakerLevelsPool::Entry) + 2 * (6 * 2 * sizeof(float));
  EXPECT_EQ(TUNE::MemoryTracker::sum(&tracker, SpeakerLevelsPool::kMemoryKind, 0), expected);
  EXPECT_EQ(tracker.mTotal, expected);

  // A second query starts a new pass and counts the pool again.
  uint32_t used = 0;
  uint32_t details[TUNE::MemoryTracker::kCounterCount] = {};
  ASSERT_EQ(TUNE::getMemoryInfo(&pool, 0xFFFFFFFF, 0xFFFFFFFF, &used, details), TUNE_OK);
  EXPECT_EQ(used, expected);
  EXPECT_EQ(details[5], expected);  // kind 32 is the first group's sixth bit
}

TEST(SpeakerLevelsPool, ReleaseGivesBackAllMemory) {
  uint32_t before = 0;
  TUNE::gGlobal->mMemPool->getStats(&before, nullptr);
  {
    SpeakerLevelsPool pool;
    pool.init(nullptr, kStereo32);
    float* levels = nullptr;
    ASSERT_EQ(pool.allocLevels(&levels), TUNE_OK);
    // One matrix is still taken here, so release must free it along with the entry table.
    EXPECT_EQ(pool.release(), TUNE_OK);
    EXPECT_EQ(pool.mEntries, nullptr);
  }
  uint32_t after = 0;
  TUNE::gGlobal->mMemPool->getStats(&after, nullptr);
  EXPECT_EQ(after, before);
}

}  // namespace
