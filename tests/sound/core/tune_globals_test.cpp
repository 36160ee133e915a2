/*
 * Checks the one global object the library shares: its state before a system exists, and the
 * reference count whose return to zero frees the shared locks. The tests use the same global, so
 * each must leave the count at zero.
 */
#include "sound/core/tune_globals.h"

#include <gtest/gtest.h>

#include "sound/core/tune_os_misc.h"

namespace {

TEST(TuneGlobal, IsReadyBeforeAnySystemExists) {
  ASSERT_NE(TUNE::gGlobal, nullptr);
  ASSERT_NE(TUNE::gGlobal->mMemPool, nullptr);
  ASSERT_NE(TUNE::gGlobal->mSystemHead, nullptr);
  EXPECT_TRUE(TUNE::gGlobal->mSystemHead->isEmpty());
  EXPECT_EQ(TUNE::gGlobal->mAllocKindMask, 0xFFFFFFFFu);
}

TEST(TuneGlobal, ReleasingOnceMoreThanReferencedIsAnInternalError) {
  ASSERT_EQ(TUNE::gSystemReferences, 0);
  EXPECT_EQ(TUNE::gGlobal->release(), TUNE_ERR_INTERNAL);
  // The refused release leaves the count at zero rather than -1, so the two references below still
  // pair with exactly two releases.
  EXPECT_EQ(TUNE::gSystemReferences, 0);

  EXPECT_EQ(TUNE::gGlobal->addSystemReference(), TUNE_OK);
  EXPECT_EQ(TUNE::gGlobal->addSystemReference(), TUNE_OK);
  EXPECT_EQ(TUNE::gGlobal->release(), TUNE_OK);
  EXPECT_EQ(TUNE::gGlobal->release(), TUNE_OK);
  EXPECT_EQ(TUNE::gGlobal->release(), TUNE_ERR_INTERNAL);
}

TEST(TuneGlobal, LastReleaseFreesTheLibraryWideLocks) {
  ASSERT_EQ(TUNE_OS_CriticalSection_Create(&TUNE::gGlobal->mCrit, false), TUNE_OK);
  ASSERT_EQ(TUNE_OS_CriticalSection_Create(&TUNE::gSystemCrit, false), TUNE_OK);
  // Read after both locks exist, so the later drop shows their memory returning to the pool.
  uint32_t before = 0;
  TUNE::gGlobal->mMemPool->getStats(&before, nullptr);
  // Takes the count from 0 to 1, making the next release the last.
  TUNE::gGlobal->addSystemReference();
  EXPECT_EQ(TUNE::gGlobal->release(), TUNE_OK);
  EXPECT_EQ(TUNE::gGlobal->mCrit, nullptr);
  EXPECT_EQ(TUNE::gSystemCrit, nullptr);
  uint32_t after = 0;
  TUNE::gGlobal->mMemPool->getStats(&after, nullptr);
  EXPECT_LT(after, before);
}

}  // namespace
