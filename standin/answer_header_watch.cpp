/*
 * Sums header bytes per answer; a line of only CR, LF and spaces marks the end, and a breach stays
 * recorded.
 */
#include "standin/answer_header_watch.h"

#include <strings.h>

#include <algorithm>

namespace standin {

bool AnswerHeaderWatch::take(const char* line, size_t bytes) {
  if (bytes >= 5 && strncasecmp(line, "HTTP/", 5) == 0) bytes_ = 0;
  ended_ = std::all_of(line, line + bytes, [](char c) { return c == '\r' || c == '\n' || c == ' '; });
  bytes_ += bytes;
  if (bytes_ > maxBytes_) tooLarge_ = true;
  return !tooLarge_;
}

}  // namespace standin
