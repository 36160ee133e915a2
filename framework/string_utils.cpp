/*
 * Holds the text helpers as free functions that share no state and work byte by byte. Both number
 * parsers walk the text once, set the result to 0 first and store a value only when the whole text
 * has passed, so a caller may read it even after a false answer. LogException makes the message
 * fit for one log line before it is written.
 */
#include "framework/string_utils.h"

#include <cstdarg>

#include "framework/log.h"
#include "platform/kd_string.h"
#include "standin/log_text.h"

namespace Stage {

namespace {
constexpr int kFormatBufferSize = 1024;

bool IsSpace(char c) {
  return charIsSpace(static_cast<unsigned char>(c)) != 0;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string StringToUpper(const std::string& text) {
  std::string result(text);
  // The byte goes in as unsigned, so that one above 0x7F does not become a negative number where
  // char is signed.
  for (char& c : result) c = static_cast<char>(charToUpper(static_cast<unsigned char>(c)));
  return result;
}

std::string Trim(const std::string& text) {
  size_t begin = 0;
  while (begin < text.size() && IsSpace(text[begin])) ++begin;
  size_t end = text.size();
  while (end > begin && IsSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string StrFormat(const char* format, ...) {
  char buffer[kFormatBufferSize];
  va_list args;
  va_start(args, format);
  int n = kdVsnprintfKHR(buffer, sizeof buffer, format, args);
  va_end(args);
  // A negative count means that formatting failed: the buffer is then not read and the result is
  // empty.
  if (n < 0) return std::string();
  return std::string(buffer);
}

bool StringToInt(const std::string& text, int* out) {
  *out = 0;
  if (text.empty()) return false;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '-') {
    negative = true;
    i = 1;
  }
  // Wrapping arithmetic: the parser makes no overflow test, but must not be undefined either.
  unsigned value = 0;
  bool hex = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    // The x counts only at index 1 while the value is still 0: 0x1F goes 0, 1, then 1 * 16 + 15 =
    // 31, while 1x2 fails.
    if (!hex && (c == 'x' || c == 'X') && i == 1 && value == 0) {
      hex = true;
      continue;
    }
    const int digit = hex ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) return false;
    value = value * (hex ? 16u : 10u) + static_cast<unsigned>(digit);
  }
  *out = static_cast<int>(negative ? 0u - value : value);
  return true;
}

bool StringToDouble(const std::string& text, double* out) {
  *out = 0.0;
  if (text.empty()) return false;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '-') {
    negative = true;
    i = 1;
  }
  double value = 0.0;
  double weight = 1.0;
  bool fraction = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !fraction) {
      fraction = true;
      continue;
    }
    if (c < '0' || c > '9') {
      *out = 0.0;
      return false;
    }
    if (fraction) {
      // For 1.25 this adds 2 * 0.1 and then 5 * 0.01 to 1.
      weight /= 10.0;
      value += (c - '0') * weight;
    } else {
      value = value * 10.0 + (c - '0');
    }
  }
  *out = negative ? -value : value;
  return true;
}

void LogException(const std::exception& error) {
  Log("error: %s\n", standin::logSafe(error.what()).c_str());
}

}  // namespace Stage
