// The header of an HTTP answer as a transfer hands it on, a line at a time:
// its size, counted afresh for each answer a redirect brings, against a
// bound. Kept by each transfer that reads answers from the network.
#pragma once

#include <cstddef>

namespace standin {

class AnswerHeaderWatch {
 public:
  explicit AnswerHeaderWatch(size_t maxBytes) : maxBytes_(maxBytes) {}

  // Takes one line of the header (a status line starts the next answer's).
  // False once the header has run past the bound: the transfer is to end.
  bool take(const char* line, size_t bytes);

  // Whether a transfer that failed failed on this header's size: past the
  // bound, or (`outOfMemory`) on one line longer than the transfer holds,
  // which it reports as memory run out after the header began and before
  // its blank line came.
  bool tooLarge(bool outOfMemory) const { return tooLarge_ || (outOfMemory && bytes_ > 0 && !ended_); }

 private:
  size_t maxBytes_;
  size_t bytes_ = 0;
  bool ended_ = false;
  bool tooLarge_ = false;
};

}  // namespace standin
