/*
 * Serves reads from a window of buffered bytes and turns to the device operations when the window
 * is used up or a seek leaves it. base_ is the stream position of begin_, and begin_ <= read_ <=
 * end_ <= storageEnd_ holds throughout, so Tell() is exact wherever read_ stands. Read drains the
 * window and has Refill replace it; the device must then stand at the window's end, which is why
 * Seek empties the window when it moves the device elsewhere.
 */
#include "engine/vfs/io_buffer.h"

#include <algorithm>
#include <cstring>

size_t IOBuffer::Read(void* bytes, size_t n) {
  char* out = static_cast<char*>(bytes);
  size_t total = 0;
  while (total < n) {
    if (read_ == end_ && Refill() == 0) break;
    size_t count = std::min(n - total, static_cast<size_t>(end_ - read_));
    std::memcpy(out + total, read_, count);
    read_ += count;
    total += count;
  }
  return total;
}

size_t IOBuffer::Refill() {
  if (read_ != end_ || begin_ == storageEnd_) return 0;
  size_t count = DoRead(begin_, static_cast<size_t>(storageEnd_ - begin_));
  // Returning before the pointers change keeps the last window at the end of the stream, so a seek
  // back into it still needs no device read.
  if (count == 0) return 0;
  count = std::min(count, static_cast<size_t>(storageEnd_ - begin_));
  // The old window's length must be added before end_ is replaced: after 4096 bytes at base_ 0,
  // the new window starts at 4096.
  base_ += end_ - begin_;
  read_ = begin_;
  end_ = begin_ + count;
  return count;
}

int IOBuffer::Seek(int64_t offset, int whence) {
  int64_t target = 0;
  if (whence == kFromEnd) {
    int result = DoSeek(offset, kFromEnd);
    if (result != 0) return result;
    target = DoTell();
    int64_t bufferedEnd = base_ + (end_ - begin_);
    // Inside the buffered data only the read pointer moves; the device goes
    // back to where that data ends, so that the next refill continues there.
    if (target >= base_ && target <= bufferedEnd && DoSeek(bufferedEnd, kFromStart) == 0) {
      read_ = begin_ + (target - base_);
    } else {
      read_ = end_ = begin_;
      base_ = target;
    }
    return 0;
  }
  if (whence == kFromStart) {
    if (offset < 0) return 1;
    target = offset;
  } else if (whence == kFromCurrent) {
    if (__builtin_add_overflow(Tell(), offset, &target)) return 1;
  } else {
    return 1;
  }
  // A target at the very end of the window also counts as inside: read_ meets end_ and the next
  // read refills.
  if (target >= base_ && target <= base_ + (end_ - begin_)) {
    read_ = begin_ + (target - base_);
    return 0;
  }
  int result = DoSeek(target, kFromStart);
  if (result != 0) return result;
  base_ = DoTell();
  read_ = end_ = begin_;
  return 0;
}

int64_t IOBuffer::Length() {
  int64_t position = Tell();
  if (Seek(0, kFromEnd) != 0) return -1;
  int64_t length = Tell();
  Seek(position, kFromStart);
  return length;
}

size_t IOBuffer::DoRead(void*, size_t) {
  return 0;
}

int IOBuffer::DoSeek(int64_t offset, int whence) {
  int64_t origin = 0;
  switch (whence) {
    case kFromStart:
      origin = base_;
      break;
    case kFromCurrent:
      origin = Tell();
      break;
    case kFromEnd:
      origin = base_ + (end_ - begin_);
      break;
    default:
      return 1;
  }
  int64_t target = 0;
  if (__builtin_add_overflow(origin, offset, &target)) return 1;
  if (target < base_ || target > base_ + (end_ - begin_)) return 1;
  read_ = begin_ + (target - base_);
  return 0;
}

int64_t IOBuffer::DoTell() {
  return Tell();
}

void IOBuffer::SetStorage(char* storage, size_t capacity, size_t valid) {
  begin_ = read_ = storage;
  end_ = storage + std::min(valid, capacity);
  storageEnd_ = storage + capacity;
  base_ = 0;
}
