// Buffered reading over a device. The derived stream supplies storage and
// the device operations; reads and seeks inside the buffered data cost no
// device call. Positions are 64-bit so that no file size is cut.
#pragma once

#include <cstddef>
#include <cstdint>

class IOBuffer {
 public:
  enum Whence : int { kFromStart = 0, kFromCurrent = 1, kFromEnd = 2 };

  IOBuffer() = default;
  IOBuffer(const IOBuffer&) = delete;
  IOBuffer& operator=(const IOBuffer&) = delete;
  virtual ~IOBuffer() = default;

  // Copies up to n bytes; a short count means the end of the stream (read
  // errors are not told apart from it).
  size_t Read(void* bytes, size_t n);
  // Refills an used-up buffer from the device; the count now buffered.
  size_t Refill();
  // 0 on success; non-zero on failure, leaving the position unchanged.
  int Seek(int64_t offset, int whence);
  // The logical position of the stream.
  int64_t Tell() const { return base_ + (read_ - begin_); }
  // The stream's length, measured by seeking to the end and back.
  int64_t Length();

 protected:
  // Device operations. The base is a buffer without a device: it reads
  // nothing and seeks only inside the valid data.
  virtual size_t DoRead(void* bytes, size_t n);
  virtual int DoSeek(int64_t offset, int whence);
  virtual int64_t DoTell();

  // Storage of capacity bytes, of which the first valid bytes hold data.
  void SetStorage(char* storage, size_t capacity, size_t valid);

 private:
  int64_t base_ = 0;
  char* begin_ = nullptr;
  char* read_ = nullptr;
  char* end_ = nullptr;
  char* storageEnd_ = nullptr;
};

// The input stream base.
class InpBuf : public IOBuffer {
 public:
  ~InpBuf() override = default;
};
