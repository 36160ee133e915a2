// The file layer: logical seek and tell, start offsets, short reads, descrambling, the memory,
// null and user-callback kinds, and double-buffered reads through the file thread, of files that can
// seek and of files that cannot.
#include "sound/core/tune_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_file_kinds.h"
#include "sound/core/tune_file_thread.h"
#include "tests/sound/core/tune_sound_test_support.h"

namespace {

using TUNE::File;

template <typename Kind>
Kind* makeFile(uint32_t blockSize) {
  auto* file = new (TUNE_MEMORY_CALLOC(sizeof(Kind), 0x100)) Kind();
  file->init(nullptr, 0, blockSize);
  return file;
}

void closeFile(File* file) {
  EXPECT_EQ(file->close(), TUNE_OK);
  File::destroy(file);
}

std::vector<uint8_t> pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mBytes = pattern(1000);
    mPath = tunetest::temporaryPath("file1000.bin");
    tunetest::writeWholeFile(mPath, mBytes);
  }
  void TearDown() override { std::remove(mPath.c_str()); }

  File* openDisk(uint32_t length = 0, uint32_t blockSize = 64, const char* key = nullptr) {
    auto* file = makeFile<TUNE::DiskFile>(blockSize);
    EXPECT_EQ(file->open(mPath.c_str(), length, false, key), TUNE_OK);
    return file;
  }

  std::vector<uint8_t> mBytes;
  std::string mPath;
};

TEST_F(FileTest, SeekOriginsAndTheEnd) {
  File* file = openDisk();
  EXPECT_EQ(file->seek(0, 3), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(file->seek(5000, 0), TUNE_OK);
  uint32_t position = 0;
  file->tell(&position);
  EXPECT_EQ(position, 1000u);
  uint8_t buffer[16];
  uint32_t items = 99;
  EXPECT_EQ(file->read(buffer, 1, 16, &items), TUNE_ERR_FILE_EOF);
  EXPECT_EQ(items, 0u);

  // A read across the end delivers the bytes up to it.
  ASSERT_EQ(file->seek(-10, 2), TUNE_OK);
  EXPECT_EQ(file->read(buffer, 2, 8, &items), TUNE_ERR_FILE_EOF);
  EXPECT_EQ(items, 5u);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 10), std::vector<uint8_t>(mBytes.end() - 10, mBytes.end()));

  ASSERT_EQ(file->seek(-300, 1), TUNE_OK);
  file->tell(&position);
  EXPECT_EQ(position, 700u);
  closeFile(file);
}

TEST_F(FileTest, StartOffsetMovesPositionZeroAndCutsTheLength) {
  File* whole = openDisk(0);
  ASSERT_EQ(whole->setStartOffset(100), TUNE_OK);
  uint32_t size = 0;
  whole->getSize(&size);
  EXPECT_EQ(size, 900u);
  ASSERT_EQ(whole->seek(0, 0), TUNE_OK);
  uint32_t position = 99;
  whole->tell(&position);
  EXPECT_EQ(position, 0u);
  uint8_t byte = 0;
  ASSERT_EQ(whole->getByte(&byte), TUNE_OK);
  EXPECT_EQ(byte, mBytes[100]);
  closeFile(whole);

  File* part = openDisk(500);
  ASSERT_EQ(part->setStartOffset(100), TUNE_OK);
  part->getSize(&size);
  EXPECT_EQ(size, 500u);
  closeFile(part);
}

TEST_F(FileTest, BlockAndDirectReadsGiveTheFileBytes) {
  // Block sizes that make small reads buffered and large reads go straight to the caller.
  for (uint32_t blockSize : {0u, 16u, 64u, 333u, 2048u}) {
    File* file = openDisk(0, blockSize);
    std::vector<uint8_t> all;
    for (uint32_t step : {1u, 7u, 130u, 3u, 500u, 1000u}) {
      std::vector<uint8_t> buffer(step);
      uint32_t items = 0;
      const TUNE_RESULT result = file->read(buffer.data(), 1, step, &items);
      EXPECT_TRUE(result == TUNE_OK || result == TUNE_ERR_FILE_EOF);
      all.insert(all.end(), buffer.begin(), buffer.begin() + items);
    }
    EXPECT_EQ(all, mBytes) << "block size " << blockSize;
    // Backwards again: the block under the position is read anew.
    ASSERT_EQ(file->seek(10, 0), TUNE_OK);
    uint8_t byte = 0;
    ASSERT_EQ(file->getByte(&byte), TUNE_OK);
    EXPECT_EQ(byte, mBytes[10]) << "block size " << blockSize;
    closeFile(file);
  }
}

TEST_F(FileTest, TypedReadersAndByteSwapping) {
  File* file = openDisk();
  int word = 0;
  unsigned int dword = 0;
  ASSERT_EQ(file->seek(2, 0), TUNE_OK);
  ASSERT_EQ(file->getWord(&word), TUNE_OK);
  EXPECT_EQ(word, static_cast<int16_t>(mBytes[2] | mBytes[3] << 8));
  file->setFlag(File::kSwapBytes);
  ASSERT_EQ(file->getDword(&dword), TUNE_OK);
  EXPECT_EQ(dword, static_cast<uint32_t>(mBytes[4]) << 24 | mBytes[5] << 16 | mBytes[6] << 8 | mBytes[7]);
  EXPECT_EQ(file->getByte(static_cast<int*>(nullptr)), TUNE_OK);
  closeFile(file);
}

TEST_F(FileTest, ThreeByteKeyGivesTheSameBytesOneByOneOrAtOnce) {
  File* single = openDisk(0, 64, "k\x9b!");
  File* whole = openDisk(0, 64, "k\x9b!");
  std::vector<uint8_t> oneByOne(7);
  for (uint8_t& byte : oneByOne) ASSERT_EQ(single->getByte(&byte), TUNE_OK);
  std::vector<uint8_t> atOnce(7);
  ASSERT_EQ(whole->read(atOnce.data(), 1, 7, nullptr), TUNE_OK);
  EXPECT_EQ(oneByOne, atOnce);
  EXPECT_NE(atOnce, std::vector<uint8_t>(mBytes.begin(), mBytes.begin() + 7));
  // Position 4 restarts at key byte 1: it reads what the single reads gave for byte 4.
  ASSERT_EQ(whole->seek(4, 0), TUNE_OK);
  EXPECT_EQ(whole->mKeyIndex, 1u);
  uint8_t byte = 0;
  ASSERT_EQ(whole->getByte(&byte), TUNE_OK);
  EXPECT_EQ(byte, oneByOne[4]);
  closeFile(single);
  closeFile(whole);
}

TEST_F(FileTest, DoubleBufferHalvesFollowTheMinimumSize) {
  File* small = openDisk(0, 2048);
  ASSERT_EQ(small->enableDoubleBuffer(100, nullptr), TUNE_OK);
  EXPECT_EQ(small->mBlockSize, 2048u);
  EXPECT_EQ(small->mBufferSize, 4096u);
  File* large = openDisk(0, 2048);
  ASSERT_EQ(large->enableDoubleBuffer(5000, nullptr), TUNE_OK);
  EXPECT_EQ(large->mBlockSize, 4096u);
  // Two files share the one local file thread; closing one leaves it running for the other.
  EXPECT_EQ(small->mFileThread, large->mFileThread);
  closeFile(small);
  ASSERT_NE(large->mFileThread, nullptr);
  EXPECT_TRUE(large->mFileThread->mRunning.load());
  closeFile(large);
}

// User callbacks whose seek cannot move: the file opens and turns non-seekable.
TUNE_RESULT refusingSeek(void*, unsigned, void*) {
  return TUNE_ERR_FILE_COULDNOTSEEK;
}

// A file read through the game's callbacks, whose seek moves or cannot.
TUNE::UserFile* gameFile(uint32_t blockSize, bool seekable) {
  auto* file = makeFile<TUNE::UserFile>(blockSize);
  file->mOpen = tunetest::gameOpen;
  file->mClose = tunetest::gameClose;
  file->mRead = tunetest::gameRead;
  file->mSeek = seekable ? tunetest::gameSeek : refusingSeek;
  return file;
}

// Reads through the file thread, a moment apart so that the thread has filled the other half before
// the reader leaves its own, give the bytes a single-buffered read gives: from a file that can seek
// (which may read a half again) and from one that cannot (a stream whose device gives each byte
// once: the buffer must hold both halves for it).
TEST(FileDoubleBuffer, ReadsThroughTheFileThreadEqualSingleBufferedOnes) {
  const std::vector<uint8_t> bytes = pattern(300000);
  const std::string path = tunetest::temporaryPath("double.bin");
  tunetest::writeWholeFile(path, bytes);
  auto readAll = [&](bool doubleBuffered, bool seekable) {
    auto* file = gameFile(2048, seekable);
    EXPECT_EQ(file->open(path.c_str(), 0, false, nullptr), TUNE_OK);
    EXPECT_EQ(file->hasFlag(File::kSeekable), seekable);
    std::vector<uint8_t> first(3000);
    EXPECT_EQ(file->read(first.data(), 1, 3000, nullptr), TUNE_OK);
    if (doubleBuffered) {
      EXPECT_EQ(file->enableDoubleBuffer(16384, nullptr), TUNE_OK);
    }
    std::vector<uint8_t> all(first);
    std::vector<uint8_t> chunk(1500);
    for (int i = 0; i < 10000; ++i) {
      uint32_t items = 0;
      const TUNE_RESULT result = file->read(chunk.data(), 1, static_cast<uint32_t>(chunk.size()), &items);
      all.insert(all.end(), chunk.begin(), chunk.begin() + items);
      if (result != TUNE_OK) break;
      if (doubleBuffered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    closeFile(file);
    return all;
  };
  const std::vector<uint8_t> single = readAll(false, true);
  EXPECT_EQ(single, bytes);
  for (const bool seekable : {true, false}) {
    SCOPED_TRACE(seekable ? "a file that can seek" : "a file that cannot seek");
    const std::vector<uint8_t> doubled = readAll(true, seekable);
    size_t differs = 0;
    while (differs < std::min(doubled.size(), single.size()) && doubled[differs] == single[differs]) ++differs;
    EXPECT_EQ(doubled.size(), single.size());
    EXPECT_EQ(differs, single.size()) << "the first byte that differs";
  }
  std::remove(path.c_str());
}

// Seeks on a double-buffered file that cannot seek (a network stream, whose device gives each byte
// once), whose buffer turned double on the block it held then (its second, at 2,048: not where a
// double buffer of two 16 KB halves would begin), with the reads in that block or at its end. A
// seek within the bytes the buffer holds, back by the little a reader steps back (a frame reader
// that looks ahead at the next header) or more, or forward into the block the device gives next,
// reads the file's bytes there, and the reads after it go on in step; a seek to bytes the buffer
// no longer holds, or beyond the next block, answers 20.
struct HeldSeekCase {
  const char* name;
  uint32_t doubledAt;  // where the reads stood when the buffer turned double
  uint32_t readTo;     // where the reads have gone before the seek
  uint32_t target;
  TUNE_RESULT expected;
};

void PrintTo(const HeldSeekCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr uint32_t kKept = 2048;   // the block the single buffer held: 2,048 to 4,096
constexpr uint32_t kHalf = 16384;  // a half of the double buffer

const HeldSeekCase kHeldSeeks[] = {
    {"ThreeBytesBackInTheKeptBlock", 3000, 3000, 2997, TUNE_OK},
    {"ThreeBytesBackWhenTheBufferTurnedDoubleAtTheKeptBlocksEnd", 4096, 4096, 4093, TUNE_OK},
    {"ToTheFirstByteKept", 3000, 3000, kKept, TUNE_OK},
    {"ToWhereTheReadsStand", 3000, 3000, 3000, TUNE_OK},
    {"ForwardWithinTheFirstHalf", 3000, 3000, 12000, TUNE_OK},
    {"ForwardIntoTheNextBlock", 3000, 3000, kKept + kHalf + 100, TUNE_OK},
    {"ThreeBytesBackAcrossTheEndOfTheFirstHalf", 3000, kKept + kHalf + 1, kKept + kHalf - 2, TUNE_OK},
    {"AFramesLengthBackAcrossTheEndOfTheSecondHalf", 3000, kKept + 2 * kHalf + 100, kKept + 2 * kHalf - 1700,
     TUNE_OK},
    {"ThreeBytesBackOnceTheBufferTurnedTwice", 3000, kKept + 4 * kHalf + 5000, kKept + 4 * kHalf + 4997,
     TUNE_OK},
    {"BeforeTheFirstByteKept", 3000, 3000, kKept - 1, TUNE_ERR_FILE_COULDNOTSEEK},
    {"BackToBytesTheBufferNoLongerHolds", 3000, kKept + 4 * kHalf + 5000, kKept + 3 * kHalf + 100,
     TUNE_ERR_FILE_COULDNOTSEEK},
    {"BeyondTheNextBlock", 3000, 3000, kKept + 3 * kHalf, TUNE_ERR_FILE_COULDNOTSEEK},
};

class HeldSeekTest : public ::testing::TestWithParam<HeldSeekCase> {};

TEST_P(HeldSeekTest, ASeekWithinTheBufferReadsTheBytesThere) {
  const HeldSeekCase& c = GetParam();
  const std::vector<uint8_t> bytes = pattern(200000);
  const std::string path = tunetest::temporaryPath("held_seek.bin");
  tunetest::writeWholeFile(path, bytes);
  auto* file = gameFile(2048, false);
  ASSERT_EQ(file->open(path.c_str(), 0, false, nullptr), TUNE_OK);
  ASSERT_FALSE(file->hasFlag(File::kSeekable));
  // Reads up to `to`, the file thread's fills done between reads, each read checked.
  const auto readTo = [&](uint32_t to) {
    uint32_t at = 0;
    ASSERT_EQ(file->tell(&at), TUNE_OK);
    std::vector<uint8_t> chunk(1000);
    while (at < to) {
      const uint32_t want = std::min<uint32_t>(1000, to - at);
      uint32_t items = 0;
      ASSERT_EQ(file->read(chunk.data(), 1, want, &items), TUNE_OK) << "at " << at;
      ASSERT_EQ(items, want);
      ASSERT_TRUE(std::equal(chunk.begin(), chunk.begin() + want, bytes.begin() + at)) << "a read at " << at;
      at += want;
      while (file->mPendingFills.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  readTo(c.doubledAt);
  ASSERT_EQ(file->enableDoubleBuffer(kHalf, nullptr), TUNE_OK);
  ASSERT_EQ(file->mBlockSize, kHalf);
  readTo(c.readTo);

  EXPECT_EQ(file->seek(c.target, 0), c.expected);
  if (c.expected == TUNE_OK) {
    uint32_t at = 0;
    ASSERT_EQ(file->tell(&at), TUNE_OK);
    EXPECT_EQ(at, c.target);
    // The bytes at the target, and those of two halves after them.
    readTo(c.target + 2 * kHalf + 500);
  }
  closeFile(file);
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Seeks, HeldSeekTest, ::testing::ValuesIn(kHeldSeeks),
                         [](const ::testing::TestParamInfo<HeldSeekCase>& info) { return info.param.name; });

TEST(MemoryFile, ReadNearTheEndOfA100ByteBlock) {
  const std::vector<uint8_t> block = pattern(100);
  auto* file = makeFile<TUNE::MemoryFile>(0);
  ASSERT_EQ(file->open(block.data(), 100, false, nullptr), TUNE_OK);
  EXPECT_FALSE(file->hasFlag(File::kKeepName));
  ASSERT_EQ(file->seek(95, 0), TUNE_OK);
  uint8_t buffer[10] = {};
  uint32_t items = 0;
  EXPECT_EQ(file->read(buffer, 1, 10, &items), TUNE_ERR_FILE_EOF);
  EXPECT_EQ(items, 5u);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 5), std::vector<uint8_t>(block.end() - 5, block.end()));
  EXPECT_EQ(file->read(nullptr, 1, 1, &items), TUNE_ERR_INVALID_PARAM);
  ASSERT_EQ(file->seek(0, 0), TUNE_OK);
  EXPECT_EQ(file->read(buffer, 1, 10, &items), TUNE_OK);
  EXPECT_EQ(buffer[9], block[9]);
  closeFile(file);
}

TEST(NullFile, CountsWithoutCopyingAndRefusesPastItsLength) {
  auto* file = makeFile<TUNE::NullFile>(0);
  ASSERT_EQ(file->open(nullptr, 100, false, nullptr), TUNE_OK);
  uint8_t buffer[64] = {0x5A};
  uint32_t bytesRead = 0;
  EXPECT_EQ(file->reallyRead(buffer, 64, &bytesRead), TUNE_OK);
  EXPECT_EQ(bytesRead, 64u);
  EXPECT_EQ(buffer[0], 0x5A);
  EXPECT_EQ(file->reallyRead(buffer, 64, &bytesRead), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(bytesRead, 36u);
  closeFile(file);
}

int gAsyncReads = 0;
int gSeeksAfterOpen = 0;
TUNE_RESULT countingSeek(void*, unsigned, void*) {
  ++gSeeksAfterOpen;
  return TUNE_OK;
}
TUNE_RESULT immediateAsyncRead(TUNE_ASYNCREADINFO* info, void* userData) {
  ++gAsyncReads;
  const auto* source = static_cast<const std::vector<uint8_t>*>(userData);
  const uint32_t left =
      info->offset < source->size() ? static_cast<uint32_t>(source->size()) - info->offset : 0;
  info->bytesread = std::min(left, info->sizebytes);
  std::memcpy(info->buffer, source->data() + info->offset, info->bytesread);
  info->result = info->bytesread < info->sizebytes ? TUNE_ERR_FILE_EOF : TUNE_OK;
  return TUNE_OK;
}
std::vector<uint8_t> gAsyncSource;
TUNE_RESULT asyncOpen(const char*, int, unsigned* size, void** handle, void** userData) {
  *size = static_cast<unsigned>(gAsyncSource.size());
  *handle = &gAsyncSource;
  *userData = &gAsyncSource;
  return TUNE_OK;
}
TUNE_RESULT noClose(void*, void*) {
  return TUNE_OK;
}

TEST_F(FileTest, UserFileWithAFailingSeekOpensAsNonSeekable) {
  auto* file = gameFile(64, false);
  ASSERT_EQ(file->open(mPath.c_str(), 0, false, nullptr), TUNE_OK);
  EXPECT_FALSE(file->hasFlag(File::kSeekable));
  EXPECT_EQ(file->seek(64, 0), TUNE_ERR_FILE_COULDNOTSEEK);
  uint8_t buffer[10];
  EXPECT_EQ(file->read(buffer, 1, 10, nullptr), TUNE_OK);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 10),
            std::vector<uint8_t>(mBytes.begin(), mBytes.begin() + 10));
  closeFile(file);

  auto* missing = gameFile(64, true);
  EXPECT_EQ(missing->open("/no/such/file.wav", 0, false, nullptr), TUNE_ERR_FILE_NOTFOUND);
  File::destroy(missing);
}

TEST(UserFile, AsyncReadCallbackServesReadsAndSeekIsNeverCalled) {
  gAsyncSource = pattern(5000);
  gAsyncReads = gSeeksAfterOpen = 0;
  auto* file = makeFile<TUNE::UserFile>(512);
  file->mOpen = asyncOpen;
  file->mClose = noClose;
  file->mSeek = countingSeek;
  file->mAsyncRead = immediateAsyncRead;
  ASSERT_EQ(file->open("any", 0, false, nullptr), TUNE_OK);
  std::vector<uint8_t> all(5000);
  ASSERT_EQ(file->seek(1234, 0), TUNE_OK);
  ASSERT_EQ(file->read(all.data(), 1, 100, nullptr), TUNE_OK);
  EXPECT_EQ(std::vector<uint8_t>(all.begin(), all.begin() + 100),
            std::vector<uint8_t>(gAsyncSource.begin() + 1234, gAsyncSource.begin() + 1334));
  EXPECT_GT(gAsyncReads, 0);
  EXPECT_EQ(gSeeksAfterOpen, 0);
  closeFile(file);
}

}  // namespace
