// The connection pool and the history buffer pool.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_connection.h"
#include "sound/dsp/tune_dsp_connectionpool.h"
#include "sound/dsp/tune_historybuffer_pool.h"

namespace TUNE::test {
namespace {

// Checks how the two pools hand out, take back and refuse storage. The connection pool grows by
// whole blocks of connections up to a limit, while the history buffer pool has a fixed number of
// blocks, searches them for a free run and turns to the memory pool when a request cannot fit.
// Each test opens its own pool and closes it at the end. This constant is in bytes, so float
// counts divide it by 4.
constexpr int kBlock = HistoryBufferPool::kBlockBytes;

TEST(DSPConnectionPool, GrowsInBlocksUpToItsLimit) {
  DSPConnectionPool pool;
  ASSERT_EQ(pool.init(nullptr, 0, 2, 2), 0);
  EXPECT_EQ(pool.connectionsPerBlock(), 128);
  EXPECT_EQ(pool.blockCount(), 1);
  std::vector<DSPConnectionI*> taken;
  DSPConnectionI* connection = nullptr;
  for (int i = 0; i < 128; ++i) {
    ASSERT_EQ(pool.alloc(&connection, false), 0);
    taken.push_back(connection);
  }
  EXPECT_EQ(pool.blockCount(), 1);
  ASSERT_EQ(pool.alloc(&connection, false), 0);
  EXPECT_EQ(pool.blockCount(), 2);

  int result = 0;
  // The bound of 16384 requests only keeps the loop finite; it is meant to end at the first
  // refusal, which must come with exactly kMaxBlocks blocks in place.
  for (int i = 0; i < 128 * 128 && result == 0; ++i) result = pool.alloc(&connection, false);
  EXPECT_EQ(result, TUNE_ERR_INTERNAL);
  EXPECT_EQ(pool.blockCount(), DSPConnectionPool::kMaxBlocks);
  pool.close();
}

TEST(DSPConnectionPool, FreedConnectionIsHandedOutNext) {
  DSPConnectionPool pool;
  ASSERT_EQ(pool.init(nullptr, 200, 2, 6), 0);
  // The requested count is rounded up to a multiple of 128: 200 gives 256, and 0 in the test above
  // gives 128.
  EXPECT_EQ(pool.connectionsPerBlock(), 256);
  DSPConnectionI *first = nullptr, *second = nullptr, *again = nullptr;
  pool.alloc(&first, false);
  pool.alloc(&second, false);
  EXPECT_NE(first, second);
  EXPECT_EQ(pool.free(first, false), 0);
  pool.alloc(&again, false);
  EXPECT_EQ(again, first);
  // Each connection owns level rows sized for the pool's channel counts.
  EXPECT_EQ(again->mMaxOutputLevels, 2);
  EXPECT_EQ(again->mMaxInputLevels, 6);
  // Writes the last cell of the 2 by 6 level table, so rows sized too small would be overrun here.
  again->mLevel[1][5] = 1.0f;
  EXPECT_EQ(pool.alloc(nullptr, false), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(pool.free(nullptr, false), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(pool.init(nullptr, -1, 2, 2), TUNE_ERR_INVALID_PARAM);
  pool.close();
}

TEST(HistoryBufferPool, FirstFitRunsAndReuse) {
  HistoryBufferPool pool;
  ASSERT_EQ(pool.init(2, 2), 0);
  ASSERT_EQ(pool.numBlocks(), 4);
  float *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
  ASSERT_EQ(pool.alloc(&a, 1), 0);
  ASSERT_EQ(pool.alloc(&b, 1), 0);
  EXPECT_EQ(a, pool.blockAddress(0));
  EXPECT_EQ(b, pool.blockAddress(1));
  ASSERT_EQ(pool.free(a), 0);
  // Block 0 is free again but block 1 is still taken, so a run of two first fits at block 2. The
  // single block asked for next goes back into the gap at 0.
  ASSERT_EQ(pool.alloc(&c, 2), 0);
  EXPECT_EQ(c, pool.blockAddress(2));
  ASSERT_EQ(pool.alloc(&d, 1), 0);
  EXPECT_EQ(d, pool.blockAddress(0));
  // Only the first block of a run frees it.
  EXPECT_EQ(pool.free(pool.blockAddress(3)), TUNE_ERR_INTERNAL);
  EXPECT_EQ(pool.free(c), 0);
  pool.close();
}

TEST(HistoryBufferPool, BuffersArriveCleared) {
  HistoryBufferPool pool;
  ASSERT_EQ(pool.init(1, 1), 0);
  float* buffer = nullptr;
  ASSERT_EQ(pool.alloc(&buffer, 1), 0);
  // Dirties the pool's only block, so the zeros read after the second alloc must come from
  // clearing and not from fresh memory.
  std::memset(buffer, 0x7f, kBlock);
  pool.free(buffer);
  ASSERT_EQ(pool.alloc(&buffer, 1), 0);
  for (int i = 0; i < kBlock / 4; ++i) ASSERT_EQ(buffer[i], 0.0f) << i;
  pool.free(buffer);
  pool.close();
}

TEST(HistoryBufferPool, RequestsThePoolCannotHoldComeFromTheMemoryPool) {
  // A count of 0 gives a pool with no blocks and a count of 1 gives two, so a run of three fits in
  // neither.
  for (int count : {0, 1}) {
    HistoryBufferPool pool;
    ASSERT_EQ(pool.init(count, 2), 0);
    float* buffer = nullptr;
    ASSERT_EQ(pool.alloc(&buffer, 3), 0);
    EXPECT_FALSE(pool.contains(buffer));
    buffer[3 * kBlock / 4 - 1] = 1.0f;  // the whole request is usable
    EXPECT_EQ(buffer[0], 0.0f);
    // The same free takes back a buffer that lies outside the pool's own blocks.
    EXPECT_EQ(pool.free(buffer), 0);
    EXPECT_EQ(pool.alloc(nullptr, 1), TUNE_ERR_INVALID_PARAM);
    EXPECT_EQ(pool.alloc(&buffer, 0), TUNE_ERR_INVALID_PARAM);
    pool.close();
  }
}

}  // namespace
}  // namespace TUNE::test
