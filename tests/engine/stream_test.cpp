/*
 * Checks the buffering of a stream against a device that counts its calls, and the bounds of a
 * stream over memory. The buffered stream reads ahead, so the device is usually further on than
 * the position the caller sees, and seeks, tells and length queries have to make up for the
 * difference. The tests move around inside and outside the buffer and then read, because a wrong
 * device position shows up only in the bytes that follow.
 */
#include "engine/vfs/stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A stream over an in-memory device with a small buffer, counting device
// calls, so that the buffering rules are visible.
class DeviceStream : public VFS::IStream {
 public:
  DeviceStream(std::string data, size_t bufferSize) : data_(std::move(data)), storage_(bufferSize) {
    SetStorage(storage_.data(), storage_.size(), 0);
  }
  int reads = 0;
  int seeks = 0;

 protected:
  size_t DoRead(void* bytes, size_t n) override {
    ++reads;
    // DoSeek never lets the position go beyond the data, so this subtraction cannot wrap around.
    // At the end it gives 0, which is how the device reports that nothing is left.
    size_t count = std::min(n, data_.size() - position_);
    data_.copy(static_cast<char*>(bytes), count, position_);
    position_ += count;
    return count;
  }
  int DoSeek(int64_t offset, int whence) override {
    ++seeks;
    int64_t origin = whence == 0   ? 0
                     : whence == 1 ? static_cast<int64_t>(position_)
                                   : static_cast<int64_t>(data_.size());
    int64_t target = origin + offset;
    // A target before the start fails and leaves the position as it was, while one beyond the end
    // is cut to the end and succeeds.
    if (target < 0) return 1;
    position_ = static_cast<size_t>(std::min<int64_t>(target, static_cast<int64_t>(data_.size())));
    return 0;
  }
  int64_t DoTell() override { return static_cast<int64_t>(position_); }

 private:
  std::string data_;
  size_t position_ = 0;
  std::vector<char> storage_;
};

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

// The request is larger than both the data and the buffer, so one Read has to go on past a full
// buffer.
TEST(StreamTest, ShortReadAtTheEndThenNothing) {
  DeviceStream stream(Pattern(5000), 4096);
  std::vector<char> out(10000);
  EXPECT_EQ(stream.Read(out.data(), out.size()), 5000u);
  EXPECT_EQ(std::string(out.data(), 5000), Pattern(5000));
  EXPECT_EQ(stream.Read(out.data(), 10), 0u);
  EXPECT_EQ(stream.Tell(), 5000);
}

TEST(StreamTest, LengthLeavesThePositionAlone) {
  DeviceStream stream(Pattern(100), 16);
  char bytes[10];
  ASSERT_EQ(stream.Read(bytes, 10), 10u);
  EXPECT_EQ(stream.Length(), 100);
  EXPECT_EQ(stream.Tell(), 10);
  // The buffer holds 16 bytes and 10 are used, so this read goes on at byte 10, the letter k.
  ASSERT_EQ(stream.Read(bytes, 3), 3u);
  EXPECT_EQ(std::string(bytes, 3), "klm");
}

// The first read fills the buffer with bytes 0 to 15. Seeking to 10 and then back by 5 stays
// inside it and ends at byte 5, the letter f.
TEST(StreamTest, SeeksInsideTheBufferCostNoDeviceCall) {
  DeviceStream stream(Pattern(64), 16);
  char byte = 0;
  ASSERT_EQ(stream.Read(&byte, 1), 1u);
  int seeks = stream.seeks;
  EXPECT_EQ(stream.Seek(10, 0), 0);
  EXPECT_EQ(stream.Seek(-5, 1), 0);
  EXPECT_EQ(stream.seeks, seeks);
  ASSERT_EQ(stream.Read(&byte, 1), 1u);
  EXPECT_EQ(byte, 'f');
  // Outside the buffer: one device seek, then a refill at the new place.
  EXPECT_EQ(stream.Seek(40, 0), 0);
  EXPECT_EQ(stream.seeks, seeks + 1);
  ASSERT_EQ(stream.Read(&byte, 1), 1u);
  EXPECT_EQ(byte, 'a' + 40 % 26);
  EXPECT_EQ(stream.Seek(-1, 0), 1);
  // 40 plus the one byte read: the refused seek before it moved nothing.
  EXPECT_EQ(stream.Tell(), 41);
  EXPECT_EQ(stream.Seek(-3, 2), 0);
  ASSERT_EQ(stream.Read(&byte, 1), 1u);
  EXPECT_EQ(byte, 'a' + 61 % 26);
}

TEST(StreamTest, SeekFromTheEndIntoTheBufferKeepsLaterReadsInStep) {
  DeviceStream stream(Pattern(64), 16);
  char bytes[16];
  ASSERT_EQ(stream.Seek(50, 0), 0);
  ASSERT_EQ(stream.Read(bytes, 1), 1u);  // buffers 50..63
  ASSERT_EQ(stream.Seek(-10, 2), 0);     // 54, inside the buffer
  ASSERT_EQ(stream.Read(bytes, 10), 10u);
  EXPECT_EQ(std::string(bytes, 10), Pattern(64).substr(54, 10));
  ASSERT_EQ(stream.Seek(20, 0), 0);
  ASSERT_EQ(stream.Read(bytes, 16), 16u);
  ASSERT_EQ(stream.Seek(-30, 2), 0);  // 34, inside 20..35
  // Bytes 34 and 35 come from the buffer and 36 to 39 need a refill, which is right only if the
  // device still stands at 36.
  ASSERT_EQ(stream.Read(bytes, 6), 6u);
  EXPECT_EQ(std::string(bytes, 6), Pattern(64).substr(34, 6));
}

TEST(StreamTest, MemoryStreamSeeksOnlyInsideItsData) {
  VFS::IStreamPtr stream(new VFS::MemoryStream(std::string("hello world")));
  EXPECT_EQ(stream->GetRefCount(), 1);
  EXPECT_EQ(stream->Length(), 11);
  EXPECT_EQ(stream->Seek(6, 0), 0);
  char word[5];
  ASSERT_EQ(stream->Read(word, 5), 5u);
  EXPECT_EQ(std::string(word, 5), "world");
  // The data is 11 bytes long, so 12 is refused here, not cut to the end, and so is 11 - 12 = -1.
  // Both leave the position at 11.
  EXPECT_NE(stream->Seek(12, 0), 0);
  EXPECT_NE(stream->Seek(-12, 1), 0);
  EXPECT_EQ(stream->Tell(), 11);
  EXPECT_EQ(stream->Seek(0, 0), 0);
  EXPECT_EQ(stream->Read(word, 5), 5u);
  VFS::MemoryStream empty(nullptr, 0);
  EXPECT_EQ(empty.Length(), 0);
  EXPECT_EQ(empty.Read(word, 5), 0u);
}

}  // namespace
