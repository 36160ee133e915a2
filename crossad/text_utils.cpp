/*
 * Trims, splits and escapes text for the index and address code, and builds image names for screen
 * scales. The two escaping routes differ: UrlEncode fills a caller's buffer of fixed size and may
 * stop early, while EscapeUrlName goes through PercentEscape into a string that grows as needed
 * and keeps more characters as they are.
 */
#include "crossad/text_utils.h"

#include <cstdio>
#include <cstring>

namespace crossad {
namespace {

bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool StandsInAName(unsigned char c) {
  return IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

}  // namespace

void Trim(std::string& text, const char* characters) {
  const size_t first = text.find_first_not_of(characters);
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  const size_t last = text.find_last_not_of(characters);
  text = text.substr(first, last - first + 1);
}

void UrlEncode(char* out, const char* text, size_t size) {
  if (size == 0) return;
  static const char kHex[] = "0123456789ABCDEF";
  size_t n = 0;
  // One byte is held back for the terminator. With size 5, "a b" becomes "a%20": the escape just
  // fits the three bytes left, and "b" is dropped.
  const size_t limit = size - 1;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0 && n < limit; ++p) {
    if (IsAsciiAlnum(*p)) {
      out[n++] = static_cast<char>(*p);
      continue;
    }
    // An escape cut in half makes the whole text undecodable: stop before it.
    if (limit - n < 3) break;
    out[n++] = '%';
    out[n++] = kHex[*p >> 4];
    out[n++] = kHex[*p & 15];
  }
  out[n] = 0;
}

std::string PercentEscape(const std::string& text, bool (*keep)(unsigned char)) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // A plain char may be negative for bytes above 127, and the shift would then give an index
    // outside kHex.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (keep(byte)) {
      out += c;
      continue;
    }
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

std::string EscapeUrlName(const std::string& name) {
  return PercentEscape(name, StandsInAName);
}

const char* ScaledImageName(const char* name, int scale) {
  // Here the caller gets its own pointer back, so the result lives only as long as `name` does.
  if (scale < 2) return name;
  static char buffer[1024];
  // The extension is the last "." after the last directory separator or blank.
  const char* start = name;
  for (const char* p = name; *p != 0; ++p) {
    if (*p == '/' || *p == ' ') start = p + 1;
  }
  const char* dot = std::strrchr(start, '.');
  const size_t stemLength = dot != nullptr ? static_cast<size_t>(dot - name) : std::strlen(name);
  const char* extension = dot != nullptr ? dot : "";
  // A result longer than the buffer is cut at 1023 bytes, which can cost it the extension.
  std::snprintf(buffer, sizeof(buffer), "%.*s@%dx%s", static_cast<int>(stemLength), name, scale, extension);
  return buffer;
}

void SplitTokens(std::vector<std::string>& list, const std::string& text, const char* delimiters) {
  size_t pos = 0;
  while (true) {
    // Skipping the whole run of delimiters means that no empty tokens arise, so "a  b\r\n" gives
    // just "a" and "b".
    const size_t begin = text.find_first_not_of(delimiters, pos);
    if (begin == std::string::npos) return;
    const size_t end = text.find_first_of(delimiters, begin);
    if (end == std::string::npos) {
      list.push_back(text.substr(begin));
      return;
    }
    list.push_back(text.substr(begin, end - begin));
    pos = end;
  }
}

}  // namespace crossad
