#include "framework/string_utils.h"

#include <cstdarg>

#include "framework/log.h"
#include "platform/kd_string.h"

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
  if (n < 0) return std::string();
  return std::string(buffer);
}

namespace {

// The length of the well-formed UTF-8 character that starts at `at` (2 to
// 4 bytes), or 0: overlong forms, surrogates and code points past U+10FFFF
// are not well-formed.
size_t Utf8CharLength(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string EscapeUnprintable(const std::string& text, bool keepLineBreaks) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c >= 0x20 && c < 0x7F) || (keepLineBreaks && (c == '\n' || c == '\r'))) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (c >= 0x80) {
      if (const size_t length = Utf8CharLength(text, i)) {
        out.append(text, i, length);
        i += length;
        continue;
      }
    }
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
    ++i;
  }
  return out;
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
  Log("error: %s\n", error.what());
}

}  // namespace Stage
