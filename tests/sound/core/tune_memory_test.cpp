/*
 * Checks the global memory pool through its allocation macros, then a reference-counted shared
 * block and the per-kind memory tracker. The pool puts an 8-byte header in front of a block and
 * counts it with the size, in one of two totals chosen by a flag in the block's kind. The pool is
 * shared by the whole process, so tests take a snapshot of the totals first and compare against it
 * instead of expecting absolute numbers. A test that swaps the pool's callbacks has to put them
 * back for the same reason.
 */
#include "sound/core/tune_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_memorytracker.h"

namespace {

using TUNE::kMemoryKindSecondClass;
using TUNE::MemoryTracker;

// Bytes in use at one moment, headers included, for the two classes of memory.
struct Counts {
  uint32_t first;
  uint32_t second;
};

Counts counts() {
  Counts c{};
  // The second argument would receive the peak; null skips it.
  TUNE::gGlobal->mMemPool->getStats(&c.first, nullptr);
  TUNE::gGlobal->mMemPool->getSecondClassStats(&c.second, nullptr);
  return c;
}

TEST(MemPool, AllocationCountsSizePlusHeaderAndFreeGivesItBack) {
  const Counts before = counts();
  void* block = TUNE_MEMORY_ALLOC(100, TUNE::kMemoryKindNormal);
  ASSERT_NE(block, nullptr);
  // 100 bytes asked for plus the 8-byte header make 108.
  EXPECT_EQ(counts().first, before.first + 108);
  EXPECT_EQ(counts().second, before.second);
  TUNE_MEMORY_FREE(block);
  EXPECT_EQ(counts().first, before.first);
}

TEST(MemPool, PeakFollowsTheHighestUse) {
  uint32_t current = 0;
  uint32_t peakBefore = 0;
  TUNE::gGlobal->mMemPool->getStats(&current, &peakBefore);
  void* block = TUNE_MEMORY_ALLOC(1u << 20, TUNE::kMemoryKindNormal);
  ASSERT_NE(block, nullptr);
  TUNE_MEMORY_FREE(block);
  uint32_t peak = 0;
  TUNE::gGlobal->mMemPool->getStats(nullptr, &peak);
  // The block is already freed, so this also shows that the peak doesn't fall with the use. It is
  // a lower bound because an earlier test may have pushed the peak higher.
  EXPECT_GE(peak, current + (1u << 20) + 8);
  EXPECT_GE(peak, peakBefore);
}

TEST(MemPool, SecondClassKindLeavesTheStatisticsAlone) {
  const Counts before = counts();
  // The class flag is combined with another kind bit, and the flag alone must decide which total
  // moves. Freeing passes no kind, so the class has to be remembered with the block.
  void* block = TUNE_MEMORY_ALLOC(100, kMemoryKindSecondClass | 0x2);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(counts().first, before.first);
  EXPECT_EQ(counts().second, before.second + 108);
  TUNE_MEMORY_FREE(block);
  EXPECT_EQ(counts().first, before.first);
  EXPECT_EQ(counts().second, before.second);
}

TEST(MemPool, ReallocKeepsEachBlockInItsOwnClass) {
  const Counts before = counts();
  auto* normal = static_cast<unsigned char*>(TUNE_MEMORY_ALLOC(100, TUNE::kMemoryKindNormal));
  auto* second = static_cast<unsigned char*>(TUNE_MEMORY_ALLOC(50, kMemoryKindSecondClass));
  ASSERT_NE(normal, nullptr);
  ASSERT_NE(second, nullptr);
  std::memset(normal, 0x5A, 100);
  std::memset(second, 0xA5, 50);

  // One block grows and the other shrinks, and neither call names a class. The totals must become
  // 300 + 8 = 308 and 20 + 8 = 28, each in the class the block started in.
  normal = static_cast<unsigned char*>(TUNE_MEMORY_REALLOC(normal, 300));
  second = static_cast<unsigned char*>(TUNE_MEMORY_REALLOC(second, 20));
  ASSERT_NE(normal, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(counts().first, before.first + 308);
  EXPECT_EQ(counts().second, before.second + 28);
  // Byte 99 is the last of the old contents, and byte 19 the last that survives the shrink.
  EXPECT_EQ(normal[99], 0x5A);
  EXPECT_EQ(second[19], 0xA5);

  TUNE_MEMORY_FREE(normal);
  TUNE_MEMORY_FREE(second);
  EXPECT_EQ(counts().first, before.first);
  EXPECT_EQ(counts().second, before.second);
}

TEST(MemPool, ReallocOfNullAllocatesWithKindZero) {
  const Counts before = counts();
  void* block = TUNE_MEMORY_REALLOC(nullptr, 10);
  ASSERT_NE(block, nullptr);
  // Starts as all ones, so the zero expected below must really come from the header.
  uint32_t kind = 0xFFFFFFFF;
  // The kind occupies the last four bytes of the header, directly before the pointer handed out.
  std::memcpy(&kind, static_cast<unsigned char*>(block) - 4, sizeof kind);
  EXPECT_EQ(kind, 0u);
  EXPECT_EQ(counts().first, before.first + 18);
  TUNE_MEMORY_FREE(block);
}

TEST(MemPool, CallocClears) {
  auto* block = static_cast<unsigned char*>(TUNE_MEMORY_CALLOC(64, TUNE::kMemoryKindNormal));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0) << i;
  TUNE_MEMORY_FREE(block);
}

// An allocator that has run dry, installed for one test.
class MemPoolOutOfMemory : public ::testing::Test {
 protected:
  // Replaces only the allocate and reallocate callbacks; blocks can still be freed. The lambdas
  // capture nothing, which lets them convert to plain function pointers.
  void SetUp() override {
    pool_ = TUNE::gGlobal->mMemPool;
    saved_ = pool_->mAlloc;
    savedRealloc_ = pool_->mRealloc;
    pool_->mAlloc = [](unsigned int, unsigned int) -> void* { return nullptr; };
    pool_->mRealloc = [](void*, unsigned int, unsigned int) -> void* { return nullptr; };
  }
  void TearDown() override {
    pool_->mAlloc = saved_;
    pool_->mRealloc = savedRealloc_;
  }
  TUNE::MemPool* pool_ = nullptr;
  TUNE::MemoryAllocCallback saved_ = nullptr;
  TUNE::MemoryReallocCallback savedRealloc_ = nullptr;
};

TEST_F(MemPoolOutOfMemory, AllocGivesNullAndCountsNothing) {
  const Counts before = counts();
  EXPECT_EQ(TUNE_MEMORY_ALLOC(100, TUNE::kMemoryKindNormal), nullptr);
  EXPECT_EQ(counts().first, before.first);
}

TEST_F(MemPoolOutOfMemory, FailedReallocKeepsTheBlockCounted) {
  // Allocation works again for the first block while reallocation still fails.
  pool_->mAlloc = saved_;
  void* block = TUNE_MEMORY_ALLOC(100, TUNE::kMemoryKindNormal);
  ASSERT_NE(block, nullptr);
  // Taken after the allocation, so the 108 bytes are part of it. The failed call must leave the
  // old block valid and counted, and the final free then brings the total to 108 below this
  // snapshot.
  const Counts before = counts();
  EXPECT_EQ(TUNE_MEMORY_REALLOC(block, 1000), nullptr);
  EXPECT_EQ(counts().first, before.first);
  TUNE_MEMORY_FREE(block);
  EXPECT_EQ(counts().first, before.first - 108);
}

TEST(MemPool, ThreadsAllocatingAtOnceLeaveTheCountsRight) {
  const Counts before = counts();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop goes on changing it. Odd threads use
    // the second class and even ones the first, so both totals are updated concurrently; a lost
    // update would leave a difference after the joins.
    threads.emplace_back([t] {
      for (int i = 0; i < 500; ++i) {
        void* block = TUNE_MEMORY_ALLOC(16 + i, (t % 2) ? kMemoryKindSecondClass : TUNE::kMemoryKindNormal);
        block = TUNE_MEMORY_REALLOC(block, 32 + i);
        TUNE_MEMORY_FREE(block);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counts().first, before.first);
  EXPECT_EQ(counts().second, before.second);
}

TEST(MemPool, HugeRequestIsRefusedInsteadOfWrapping) {
  // With the header added, the size would wrap in 32 bits: 0xFFFFFFFC + 8 = 4. A tiny block would
  // then pass for a huge one.
  EXPECT_EQ(TUNE_MEMORY_ALLOC(0xFFFFFFFCu, TUNE::kMemoryKindNormal), nullptr);
}

TEST(SharedBlock, AllocatesOnFirstReferenceAndFreesWithTheLast) {
  TUNE::SharedBlock shared;
  const Counts before = counts();
  void* first = shared.acquire(16384, __FILE__, __LINE__);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(shared.acquire(16384, __FILE__, __LINE__), first);
  EXPECT_EQ(shared.mRefCount, 2);
  // Two references, but the 16384 bytes and the header are counted once.
  EXPECT_EQ(counts().first, before.first + 16384 + 8);
  shared.release(__FILE__, __LINE__);
  EXPECT_EQ(shared.mBlock, first);
  shared.release(__FILE__, __LINE__);
  EXPECT_EQ(shared.mBlock, nullptr);
  EXPECT_EQ(counts().first, before.first);
}

TEST(MemoryTracker, AddsSingleBitKindsToTheirCounterAndTheTotal) {
  MemoryTracker tracker;
  MemoryTracker::add(&tracker, false, 0x1, 10);
  MemoryTracker::add(&tracker, false, 0x200000, 20);
  MemoryTracker::add(&tracker, true, 0x1, 30);
  MemoryTracker::add(&tracker, true, 0x2000000, 40);
  // Bit n of the first group goes to counter n, so 0x200000 (bit 21) lands in 21. The second group
  // starts at 22: 0x1 lands there and 0x2000000 (bit 25) in 22 + 25 = 47.
  EXPECT_EQ(tracker.mCounters[0], 10u);
  EXPECT_EQ(tracker.mCounters[21], 20u);
  EXPECT_EQ(tracker.mCounters[22], 30u);
  EXPECT_EQ(tracker.mCounters[47], 40u);
  EXPECT_EQ(tracker.mTotal, 100u);
  // Every second-group bit asked for, yet 0x2000000 stays out of the sum.
  EXPECT_EQ(MemoryTracker::sum(&tracker, 0xFFFFFFFF, 0xFFFFFFFF), 60u);
  EXPECT_EQ(MemoryTracker::sum(&tracker, 0x1, 0), 10u);
  MemoryTracker::clear(&tracker);
  EXPECT_EQ(tracker.mTotal, 0u);
  EXPECT_EQ(MemoryTracker::sum(&tracker, 0xFFFFFFFF, 0xFFFFFFFF), 0u);
}

TEST(MemoryTracker, IgnoresKindsThatAreNotOneListedBit) {
  MemoryTracker tracker;
  // Two bits at once, then none: neither names a single counter, so nothing is added, not even to
  // the total. The null tracker below is ignored as well.
  MemoryTracker::add(&tracker, false, 3, 10);
  MemoryTracker::add(&tracker, false, 0, 10);
  MemoryTracker::add(&tracker, false, 0x400000, 10);  // past the first group
  MemoryTracker::add(&tracker, true, 0x4000000, 10);  // past the second group
  MemoryTracker::add(nullptr, false, 1, 10);
  EXPECT_EQ(tracker.mTotal, 0u);
}

}  // namespace
