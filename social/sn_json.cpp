/*
 * Builds a quoted JSON string byte by byte.
 */
#include "social/sn_json.h"

#include <cstdio>

namespace social {

std::string SNJsonString(const std::string& text) {
  std::string out = "\"";
  // Unsigned, because UTF-8 bytes from 0x80 up could otherwise be negative and be escaped as
  // control bytes.
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace social
