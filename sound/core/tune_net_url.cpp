/*
 * Splits a stream address into the fixed-size fields of NetUrl and tells names for the network
 * from others. One scheme table serves both jobs. parseUrl resets the result, then moves through
 * the text from left to right: scheme, optional credentials, host, optional port, path. A failure
 * part way leaves the fields filled so far, so the result counts only with TUNE_OK.
 */
#include "sound/core/tune_net_url.h"

#include <cstring>

#include "sound/core/tune_base64.h"
#include "sound/core/tune_string.h"

namespace TUNE {

namespace {

struct Scheme {
  const char* prefix;
  bool mms;
  bool secure;
};
// No prefix begins another one, so their order does not affect the match.
constexpr Scheme kSchemes[] = {
    {"http://", false, false},  {"http:\\", false, false}, {"https://", false, true},
    {"https:\\", false, true}, {"mms://", true, false},    {"mms:\\", true, false},
};
constexpr int kMaxPortDigits = 1024;
constexpr uint32_t kCredentialsSize = 384;

bool isControl(char c) {
  // Plain char may be signed; without the cast, bytes from 0x80 up, as in UTF-8, could count as
  // control characters.
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

bool isTrailingBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Copies [begin, end) into a zero-terminated buffer; false when it does not fit or holds a control
// character.
bool copyPart(const char* begin, const char* end, char* out, uint32_t size) {
  const auto length = static_cast<uint32_t>(end - begin);
  // An equal length is already too long, as the zero needs a place: a host may have 255 characters
  // in its 256 bytes.
  if (length >= size) return false;
  for (const char* p = begin; p < end; ++p) {
    if (isControl(*p)) return false;
  }
  std::memcpy(out, begin, length);
  out[length] = 0;
  return true;
}

const Scheme* findScheme(const char* url) {
  for (const Scheme& candidate : kSchemes) {
    if (TUNE_strnicmp(url, candidate.prefix, TUNE_strlen(candidate.prefix)) == 0) return &candidate;
  }
  return nullptr;
}

}  // namespace

bool hasNetworkScheme(const char* name) {
  return name && findScheme(name);
}

bool hasNetworkScheme(const TUNE_WCHAR* name) {
  if (!name) return false;
  for (const Scheme& candidate : kSchemes) {
    const TUNE_WCHAR* text = name;
    const char* prefix = candidate.prefix;
    // The name's closing zero matches no prefix character, so a short name ends the loop.
    while (*prefix && TUNE_tolowerW(*text) == TUNE_tolowerW(static_cast<unsigned char>(*prefix))) {
      ++text;
      ++prefix;
    }
    if (!*prefix) return true;
  }
  return false;
}

TUNE_RESULT parseUrl(const char* url, NetUrl* out) {
  if (!url || !out) return TUNE_ERR_INVALID_PARAM;
  *out = NetUrl{};
  const Scheme* scheme = findScheme(url);
  if (!scheme) return TUNE_ERR_INVALID_PARAM;
  out->mms = scheme->mms;
  out->secure = scheme->secure;
  const char* rest = url + TUNE_strlen(scheme->prefix);

  const char* slash = std::strchr(rest, '/');
  const char* at = std::strchr(rest, '@');
  // An '@' after the first slash belongs to the path, as in "host/a@b".
  if (at && (!slash || at < slash)) {
    char credentials[kCredentialsSize];
    if (!copyPart(rest, at, credentials, sizeof credentials)) return TUNE_ERR_INVALID_PARAM;
    TUNE_RESULT result = base64Encode(credentials, out->auth, sizeof out->auth);
    // The clear text is not kept past this point.
    std::memset(credentials, 0, sizeof credentials);
    if (result != TUNE_OK) return result;
    rest = at + 1;
  }

  const char* hostEnd = rest;
  while (*hostEnd && *hostEnd != ':' && *hostEnd != '/') ++hostEnd;
  if (!copyPart(rest, hostEnd, out->host, sizeof out->host)) return TUNE_ERR_INVALID_PARAM;
  const char* cursor = hostEnd;
  if (*cursor == ':') {
    ++cursor;
    uint32_t port = 0;
    bool any = false;
    for (int digits = 0; digits < kMaxPortDigits && *cursor >= '0' && *cursor <= '9'; ++digits, ++cursor) {
      port = port * 10 + static_cast<uint32_t>(*cursor - '0');
      // Checking after each digit also keeps the sum from overflowing: port is at most 65535
      // before the next step, so it reaches 655359 at most. "70000" fails at its last digit.
      if (port > 0xFFFF) return TUNE_ERR_INVALID_PARAM;
      any = true;
    }
    if (any) out->port = static_cast<unsigned short>(port);
    // Anything between the port and the path is not part of either.
    while (*cursor && *cursor != '/') ++cursor;
  }

  const char* pathEnd = cursor + std::strlen(cursor);
  while (pathEnd > cursor && isTrailingBlank(pathEnd[-1])) --pathEnd;
  // An address without a path asks for the root.
  if (pathEnd == cursor) {
    out->path[0] = '/';
    out->path[1] = 0;
  } else if (!copyPart(cursor, pathEnd, out->path, sizeof out->path)) {
    return TUNE_ERR_INVALID_PARAM;
  }
  return TUNE_OK;
}

}  // namespace TUNE
