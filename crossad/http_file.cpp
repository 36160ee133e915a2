/*
 * Turns file calls into one HTTP exchange with two phases, divided by sent_. Before it is set,
 * Write and PutByte collect the request body in data_ at position_. The first call that needs the
 * answer runs Perform, which hands that body to PerformHttpRequest and puts the answer's body in
 * its place, with position_ back at 0. From then on data_ no longer changes and writes are
 * refused. AtEnd, Tell and Fstat only look at the present state and never send.
 */
#include "crossad/http_file.h"

#include <cstring>
#include <new>

#include "crossad/http_request.h"
#include "platform/kd.h"
#include "platform/kd_file.h"
#include "standin/log_text.h"
#include "standin/url_connection.h"

namespace crossad {
namespace {

// An attribute may be missing, and adding a null pointer to a std::string is undefined.
const char* OrEmpty(const char* text) {
  return text != nullptr ? text : "";
}

std::string UserAgent() {
  return std::string("KD ") + OrEmpty(kdQueryAttribcv(KD_ATTRIB_VENDOR)) + " " +
         OrEmpty(kdQueryAttribcv(KD_ATTRIB_VERSION)) + " " + OrEmpty(kdQueryAttribcv(KD_ATTRIB_PLATFORM));
}

// Multiplies element size and count, refusing a product that overflows.
bool ByteCount(KDsize size, KDsize count, KDsize* bytes) {
  return !__builtin_mul_overflow(size, count, bytes);
}

}  // namespace

HttpFile* HttpFile::Open(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr || std::strncmp(path, "http", 4) != 0) return nullptr;
  return new (std::nothrow) HttpFile(EscapeUrl(path), std::strchr(mode, '+') != nullptr);
}

void HttpFile::Perform() {
  if (sent_) return;
  // Set before the attempt, so a failed request is not sent again by the next call.
  sent_ = true;
  HttpRequest request;
  request.url = url_;
  request.userAgent = UserAgent();
  request.post = post_;
  request.body.swap(data_);
  HttpAnswer answer;
  const bool answered = PerformHttpRequest(request, answer);
  // An answer with another status, such as 404, counts as a failure and its body is dropped.
  if (answered && answer.status == 200) {
    data_.swap(answer.body);
    position_ = 0;
    length_ = static_cast<int64_t>(data_.size());
    return;
  }
  if (answered) {
    kdLogMessagefKHR("[crossad] warning: %s %s failed: status %ld\n", post_ ? "POST" : "GET",
                     standin::logSafe(url_).c_str(), answer.status);
  } else if (answer.bodyTooLarge) {
    kdLogMessagefKHR("[crossad] warning: %s %s failed: the answer is larger than %zu bytes\n",
                     post_ ? "POST" : "GET", standin::logSafe(url_).c_str(), GetHttpLimits().maxBodyBytes);
  } else {
    kdLogMessagefKHR("[crossad] warning: %s %s failed: %s\n", post_ ? "POST" : "GET",
                     standin::logSafe(url_).c_str(),
                     answer.headerTooLarge ? standin::kAnswerHeaderTooLargeText : "no whole answer");
  }
  data_.clear();
  position_ = 0;
  length_ = 0;
  error_ = KD_EIO;
}

void HttpFile::Close() {
  Perform();
}

KDint HttpFile::Flush() {
  Perform();
  return error_;
}

KDsize HttpFile::Read(void* buffer, KDsize size, KDsize count) {
  Perform();
  KDsize wanted = 0;
  // Perform has run by now, so length_ is no longer -1 and the subtraction below cannot wrap.
  if (error_ != 0 || size == 0 || !ByteCount(size, count, &wanted) || AtEnd()) return 0;
  const uint64_t left = static_cast<uint64_t>(length_) - position_;
  const KDsize bytes = wanted < left ? wanted : static_cast<KDsize>(left);
  std::memcpy(buffer, data_.data() + position_, bytes);
  position_ += bytes;
  // Only whole elements are counted, though the position passes every byte copied: with size 4,
  // count 3 and 10 bytes left, 10 are copied and 2 is returned.
  return bytes / size;
}

KDsize HttpFile::Write(const void* buffer, KDsize size, KDsize count) {
  KDsize bytes = 0;
  if (sent_ || size == 0 || !ByteCount(size, count, &bytes)) return 0;
  uint64_t end = 0;
  // All or nothing: a write that would take the body past the limit stores no byte.
  if (__builtin_add_overflow(position_, bytes, &end) || end > GetHttpLimits().maxBodyBytes) return 0;
  if (data_.size() < end) data_.resize(end);
  std::memcpy(data_.data() + position_, buffer, bytes);
  position_ = end;
  return count;
}

KDint HttpFile::GetByte() {
  unsigned char byte = 0;
  // Read through an unsigned char, so a 0xFF byte gives 255 and not the -1 of the end.
  return Read(&byte, 1, 1) == 1 ? byte : -1;
}

KDint HttpFile::PutByte(KDint byte) {
  const unsigned char value = static_cast<unsigned char>(byte);
  return Write(&value, 1, 1) == 1 ? 0 : -1;
}

// Reads one line, keeps its "\n" and drops every "\r". One place is kept for the closing zero:
// with size 4, "ab\r\ncd" gives "ab\n" and the next call starts at "c".
char* HttpFile::Gets(char* buffer, KDsize size) {
  if (size == 0 || AtEnd()) return nullptr;
  KDsize stored = 0;
  while (stored + 1 < size) {
    const KDint byte = GetByte();
    if (byte < 0) break;
    if (byte == '\r') continue;
    buffer[stored++] = static_cast<char>(byte);
    if (byte == '\n') break;
  }
  buffer[stored] = 0;
  return buffer;
}

KDint HttpFile::Seek(KDoff offset, KDint origin) {
  // Even a seek to the start sends the request, so a body being written cannot be rewound.
  Perform();
  if (error_ != 0) return -1;
  KDoff base = 0;
  switch (origin) {
    case KD_SEEK_SET:
      base = 0;
      break;
    case KD_SEEK_CUR:
      base = static_cast<KDoff>(position_);
      break;
    case KD_SEEK_END:
      base = static_cast<KDoff>(length_);
      break;
    default:
      return -1;
  }
  KDoff target = 0;
  // The end itself is allowed: with 100 bytes, KD_SEEK_END with -10 gives 90 and with 0 gives 100,
  // while 1 is refused and leaves the position as it was.
  if (__builtin_add_overflow(base, offset, &target) || target < 0 || target > length_) return -1;
  position_ = static_cast<uint64_t>(target);
  return 0;
}

void HttpFile::Fstat(KDStat* out) const {
  out->mode = 0x8000;
  out->size = length_;
  out->mtime = 0;
}

const void* HttpFile::MapWhole(KDsize* size) {
  Perform();
  if (error_ != 0) return nullptr;
  static const unsigned char kEmpty = 0;
  *size = data_.size();
  // The data pointer of an empty vector may be null, which a caller would take for a failure.
  return data_.empty() ? &kEmpty : data_.data();
}

}  // namespace crossad
