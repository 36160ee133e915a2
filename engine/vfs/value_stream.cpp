/*
 * Parses numbers, flags and words from a text stream that the caller owns. The list readers share
 * one pattern: Match steps over optional brackets, commas and blanks, a value is extracted, and
 * the loop ends at the wanted count, the end of the text or the first failure. AtEnd and the peeks
 * before each read keep the end of the text from counting as an error.
 */
#include "engine/vfs/value_stream.h"

#include <cctype>
#include <string>

namespace VFS {

namespace {

constexpr char kFirstIntSeparator[] = " ) ( ,";
constexpr char kFirstFloatSeparator[] = " ) ( ";
constexpr char kNextSeparator[] = " , ";
constexpr float kDegreesToRadians = 0.017453292f;

bool IsBlank(int c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

bool ValueInpTxt::AtEnd() {
  return !*input_ || input_->peek() == std::char_traits<char>::eof();
}

bool ValueInpTxt::Match(const char* pattern) {
  // With " ) ( " and the text " (1", the blank is skipped, the absent ')' is passed over, '(' is
  // taken and the stream stands at '1'.
  for (const char* p = pattern; *p != '\0'; ++p) {
    if (!*input_) break;
    if (*p == ' ') {
      while (IsBlank(input_->peek())) input_->get();
      continue;
    }
    // Peek first: reading past the end would mark the text as failed.
    int c = input_->peek();
    if (c == std::char_traits<char>::eof()) break;
    if (c == static_cast<unsigned char>(*p)) input_->get();
  }
  return true;
}

bool ValueInpTxt::Token(char* buffer, size_t capacity) {
  if (AtEnd()) return false;
  while (IsBlank(input_->peek())) input_->get();
  // With no room even for the NUL, only the leading blanks are consumed.
  if (capacity == 0) return true;
  size_t length = 0;
  for (;;) {
    int c = input_->peek();
    if (c == std::char_traits<char>::eof() || IsBlank(c) || c == ',') break;
    // One byte stays reserved for the NUL: a capacity of 4 takes words of up to 3 characters.
    if (length + 1 >= capacity) {
      // Too long for the caller's buffer: refuse the word rather than cut it.
      buffer[0] = '\0';
      input_->setstate(std::ios::failbit);
      return false;
    }
    buffer[length++] = static_cast<char>(input_->get());
  }
  buffer[length] = '\0';
  return true;
}

size_t ValueInpTxt::Raw(void* bytes, size_t n) {
  input_->read(static_cast<char*>(bytes), static_cast<std::streamsize>(n));
  return static_cast<size_t>(input_->gcount());
}

template <class T>
size_t ValueInpTxt::Numbers(T* values, size_t n) {
  size_t taken = 0;
  while (taken < n && !AtEnd()) {
    Match(taken == 0 ? kFirstIntSeparator : kNextSeparator);
    T value{};
    // A failed conversion leaves the caller's entry as it was, though the item is counted below.
    if (*input_ >> value) values[taken] = value;
    ++taken;
    if (!*input_) break;
  }
  return taken;
}

size_t ValueInpTxt::UInt16s(uint16_t* values, size_t n) {
  return Numbers(values, n);
}
size_t ValueInpTxt::Ints(int32_t* values, size_t n) {
  return Numbers(values, n);
}
size_t ValueInpTxt::UInt32s(uint32_t* values, size_t n) {
  return Numbers(values, n);
}

size_t ValueInpTxt::Floats(float* values, size_t n) {
  size_t taken = 0;
  while (taken < n && !AtEnd()) {
    Match(taken == 0 ? kFirstFloatSeparator : kNextSeparator);
    float value = 0.0f;
    if (*input_ >> value) {
      // A 'd' after the number, blanks allowed between, marks degrees.
      while (IsBlank(input_->peek())) input_->get();
      if (input_->peek() == 'd') {
        input_->get();
        // "90d" gives 90 * 0.017453292, about 1.5708.
        value *= kDegreesToRadians;
      }
      values[taken] = value;
    }
    ++taken;
    if (input_->fail()) break;
  }
  return taken;
}

size_t ValueInpTxt::Bools(bool* values, size_t n) {
  size_t taken = 0;
  while (taken < n && !AtEnd()) {
    Match(taken == 0 ? kFirstFloatSeparator : kNextSeparator);
    int c = input_->peek();
    bool value = false;
    if (std::isalpha(static_cast<unsigned char>(c))) {
      if (*input_ >> std::boolalpha >> value) values[taken] = value;
      *input_ >> std::noboolalpha;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      unsigned long number = 0;
      // Any nonzero number is true, so "2" reads as true.
      if (*input_ >> number) values[taken] = number != 0;
    } else {
      // Neither a letter nor a digit, or the end of the text: the list ends without counting an
      // item.
      break;
    }
    ++taken;
    if (!*input_) break;
  }
  return taken;
}

}  // namespace VFS
