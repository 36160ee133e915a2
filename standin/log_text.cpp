#include "standin/log_text.h"

#include <cstddef>

#include "standin/held_secrets.h"

namespace standin {
namespace {

// The length of the well-formed UTF-8 character at `at`, or 0 where it is
// cut short, overlong, a surrogate or past U+10FFFF.
size_t utf8CharLength(std::string_view text, size_t at) {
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

// The character of well-formed UTF-8 that begins at `at`.
char32_t codePointAt(std::string_view text, size_t at, size_t length) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  static const unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t code = byte(at) & kLeadBits[length];
  for (size_t i = 1; i < length; ++i) code = code << 6 | (byte(at + i) & 0x3F);
  return code;
}

// Characters that are no controls of their own and yet rule the line: the C1
// controls (U+0080 to U+009F), the line and paragraph separators, and the
// marks, embeddings, overrides and isolates that set the direction the rest
// of a line is shown in, so that a server's text could make what follows it
// read backwards.
bool rulesTheLine(char32_t code) {
  return (code >= 0x80 && code <= 0x9F) || code == 0x061C || code == 0x200E || code == 0x200F ||
         (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

void appendEscaped(std::string& out, unsigned char byte) {
  static const char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

}  // namespace

bool isUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = static_cast<unsigned char>(text[i]) < 0x80 ? 1 : utf8CharLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string logSafe(std::string_view outside) {
  // Masked before it is escaped, so that a value stands as it was held.
  const std::string masked = maskHeldSecrets(outside);
  const std::string_view text = masked;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      out += "\\\\";
      ++i;
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
    } else if (const size_t length = c >= 0x80 ? utf8CharLength(text, i) : 0;
               length != 0 && !rulesTheLine(codePointAt(text, i, length))) {
      out.append(text, i, length);
      i += length;
    } else if (length != 0) {
      // Each byte of the character, so that the line shows which it was.
      for (size_t end = i + length; i < end; ++i) appendEscaped(out, static_cast<unsigned char>(text[i]));
    } else {
      appendEscaped(out, c);
      ++i;
    }
  }
  return out;
}

}  // namespace standin
