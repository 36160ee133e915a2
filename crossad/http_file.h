// A file opened on the "http" mount: one HTTP request, sent at the first
// operation that needs its answer, whose whole body is then served from
// memory. Only status 200 counts as success; anything else is KD_EIO.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/kd_file.h"

namespace crossad {

class HttpFile {
 public:
  // Null unless the path begins with "http". A mode containing "+" makes a
  // POST whose body is what gets written before the request is sent.
  static HttpFile* Open(const char* path, const char* mode);

  // Performs the request when not yet done; the caller deletes the record.
  void Close();
  KDint Flush();
  KDsize Read(void* buffer, KDsize size, KDsize count);
  KDsize Write(const void* buffer, KDsize size, KDsize count);
  KDint GetByte();
  KDint PutByte(KDint byte);
  char* Gets(char* buffer, KDsize size);
  bool AtEnd() const { return length_ != -1 && position_ >= static_cast<uint64_t>(length_); }
  KDint Error() const { return error_; }
  void ClearError() { error_ = 0; }
  KDint Seek(KDoff offset, KDint origin);
  KDoff Tell() const { return static_cast<KDoff>(position_); }
  void Fstat(KDStat* out) const;
  const void* MapWhole(KDsize* size);

 private:
  HttpFile(std::string url, bool post) : url_(std::move(url)), post_(post) {}
  void Perform();

  KDint error_ = 0;
  std::string url_;
  bool post_;
  bool sent_ = false;
  std::vector<unsigned char> data_;  // request body before sending, answer body after
  uint64_t position_ = 0;
  int64_t length_ = -1;  // -1 until performed, 0 after a failure
};

}  // namespace crossad
