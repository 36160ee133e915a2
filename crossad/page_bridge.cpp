/*
 * Turns page URLs into commands, builds the scripts that answer them, and judges which addresses
 * may be opened. ParsePageCommand only splits the text; it does not check that a name is known or
 * an argument sensible, so that is left to its caller. Text bound for a script goes through
 * EscapeScriptString or percent-encoding, since it lands inside a quoted string. The two address
 * checks look at text alone and touch neither network nor disk. The functions keep no state
 * between calls.
 */
#include "crossad/page_bridge.h"

#include <strings.h>

#include <cstdio>

#include "crossad/text_utils.h"

namespace crossad {
namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t length = std::char_traits<char>::length(prefix);
  return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent escapes decoded; false for a broken escape or a decoded zero byte.
bool DecodeEscapes(const std::string& text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *out += text[i];
      continue;
    }
    // Both digits must be there: "%41" passes with i = 0 and size 3, while "%4" has size 2 and is
    // refused.
    if (i + 2 >= text.size()) return false;
    const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
    *out += static_cast<char>(high << 4 | low);
    i += 2;
  }
  return true;
}

}  // namespace

bool ParsePageCommand(const std::string& url, PageCommand* command) {
  const size_t at = url.find('@');
  if (at == std::string::npos) return false;
  command->name.clear();
  command->arguments.clear();
  const size_t open = url.find('(', at + 1);
  if (open == std::string::npos) {
    command->name = url.substr(at + 1);
    return true;
  }
  command->name = url.substr(at + 1, open - at - 1);
  // Taking the last ")" lets arguments hold parentheses: "@open(a(1),b)" is split from "a(1),b".
  // With no ")" after the "(", the command still counts, with no arguments.
  const size_t close = url.rfind(')');
  if (close != std::string::npos && close > open)
    SplitTokens(command->arguments, url.substr(open + 1, close - open - 1), ",");
  return true;
}

std::string EscapeScriptString(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because a signed char would make UTF-8 bytes from 0x80 up negative, and the test
    // below 0x20 would catch them.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\\':
        out += "\\\\";
        continue;
      case '"':
        out += "\\\"";
        continue;
      case '\'':
        out += "\\'";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7F) {
      // Room for a backslash, "x", two hex digits and the closing zero, as in \x1B.
      char escape[5];
      std::snprintf(escape, sizeof(escape), "\\x%02X", c);
      out += escape;
      continue;
    }
    // U+2028 and U+2029 end a line inside a script string on older engines.
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // The character is three bytes, E2 80 A8 or E2 80 A9; the loop's own step passes the first,
      // this the other two.
      i += 2;
      continue;
    }
    out += static_cast<char>(c);
  }
  return out;
}

std::string ConfigPushScript(const ConfigMap& config) {
  std::string script = "with (window.localStorage) {\nsetItem('crossad', 'live');\n";
  std::vector<char> encoded;
  for (const auto& [key, value] : config) {
    // Sized for every byte escaped: a cut value could end inside a character,
    // which the page's decoding refuses, losing the rest of the push.
    encoded.resize(value.size() * 3 + 1);
    UrlEncode(encoded.data(), value.c_str(), encoded.size());
    script += "setItem(\"crossad.";
    script += EscapeScriptString(key);
    script += "\", decodeURIComponent(\"";
    script += encoded.data();
    script += "\"));\n";
  }
  // The last expression gives the script its value, so 'ok' comes back only if no setItem threw
  // before it.
  script += "'ok'}";
  return script;
}

std::string SetTitleScript(const std::string& title) {
  return "setTitle(\"" + EscapeScriptString(title) + "\")";
}

bool IsWebAddress(const std::string& url) {
  for (const char* scheme : {"http://", "https://"}) {
    const size_t length = std::char_traits<char>::length(scheme);
    if (!StartsWithNoCase(url, scheme)) continue;
    // A host must follow, and nothing in the address may end a command line
    // or hide a second one.
    if (url.size() == length || url[length] == '/') return false;
    for (const char c : url)
      if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    return true;
  }
  return false;
}

bool IsFileUrlInFolder(const std::string& url, const std::string& folder) {
  constexpr char kFileScheme[] = "file://";
  if (!StartsWithNoCase(url, kFileScheme) || folder.empty() || folder.back() != '/') return false;
  std::string path;
  const std::string escaped = url.substr(std::char_traits<char>::length(kFileScheme));
  // The query and fragment are cut before decoding, so an escaped "%3F" stays part of the file's
  // name instead of starting a query.
  if (!DecodeEscapes(escaped.substr(0, escaped.find_first_of("?#")), &path)) return false;
  if (path.compare(0, folder.size(), folder) != 0) return false;
  // Every step below the folder names a file or a folder, never "." or "..".
  size_t start = folder.size();
  // With folder "/a/", the path "/a/b/../c" gives the steps "b" and "..", and is refused. A path
  // ending in "/" gives one last empty step, which passes.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string step = path.substr(start, end - start);
    if (step == "." || step == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace crossad
