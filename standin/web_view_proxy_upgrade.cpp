/*
 * Two checks on raw bytes, one for each direction of a connection: whether a client's request asks
 * for a web socket, and whether a server's status line has code 101. Nothing is kept between
 * calls, so a caller that gets the bytes in pieces has to pass them again from the first one.
 */
#include "standin/web_view_proxy_upgrade.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace standin {
namespace {
namespace upgrade {

// The header of a request is read this far at most: the engine's are a few
// hundred bytes.
constexpr size_t kMaxHeaderBytes = 16 * 1024;

char lower(char c) {
  // Without the cast a char above 0x7F could be negative, which tolower does not allow.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool sameWord(std::string_view text, std::string_view word) {
  return text.size() == word.size() && std::equal(text.begin(), text.end(), word.begin(),
                                                  [](char a, char b) { return lower(a) == lower(b); });
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Whether a comma-separated field value names the token.
bool namesToken(std::string_view value, std::string_view token) {
  // "h2c, WebSocket" is taken as "h2c", then " WebSocket", which matches once trimmed.
  while (!value.empty()) {
    const size_t comma = value.find(',');
    if (sameWord(trimmed(value.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace upgrade
}  // namespace

bool asksForWebSocket(const std::uint8_t* bytes, size_t length) {
  using namespace upgrade;
  std::string_view text(reinterpret_cast<const char*>(bytes), std::min(length, kMaxHeaderBytes));
  const size_t headerEnd = text.find("\r\n\r\n");
  // Keeps the last field's own line end and drops any body, whose text must not count as a field.
  if (headerEnd != std::string_view::npos) text = text.substr(0, headerEnd + 2);
  if (text.substr(0, 4) != "GET ") return false;
  size_t lineEnd = text.find("\r\n");
  while (lineEnd != std::string_view::npos) {
    text.remove_prefix(lineEnd + 2);
    lineEnd = text.find("\r\n");
    // With no line end left this takes all the rest, so a last line cut short is still looked at.
    const std::string_view line = text.substr(0, lineEnd);
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos && sameWord(line.substr(0, colon), "upgrade") &&
        namesToken(line.substr(colon + 1), "websocket"))
      return true;
  }
  return false;
}

bool switchesProtocols(const std::uint8_t* bytes, size_t length) {
  // "HTTP/1.1 101 Switching Protocols\r\n", the reason possibly left out.
  if (length < 13) return false;
  // Byte 12 is needed to see that the code ends there: "HTTP/1.1 1010" must not pass.
  const std::string_view text(reinterpret_cast<const char*>(bytes), 13);
  return text.substr(0, 7) == "HTTP/1." && (text[7] == '0' || text[7] == '1') &&
         text.substr(8, 4) == " 101" && (text[12] == ' ' || text[12] == '\r');
}

}  // namespace standin
