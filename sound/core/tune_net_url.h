// The parts of a stream address: "http://[user:password@]host[:port][/path]", the backslash forms
// "http:\\", the secure and the "mms" schemes.
#pragma once

#include <cstdint>

#include "sound/core/tune_result.h"
#include "sound/core/tune_string.h"

namespace TUNE {

struct NetUrl {
  static constexpr uint32_t kHostSize = 256;
  static constexpr uint32_t kAuthSize = 512;
  static constexpr uint32_t kPathSize = 1024;
  static constexpr unsigned short kDefaultPort = 80;

  char host[kHostSize] = {};
  // The Base64 of "user:password" when the address carried them, else empty.
  char auth[kAuthSize] = {};
  char path[kPathSize] = {};
  unsigned short port = kDefaultPort;
  bool mms = false;
  bool secure = false;
};

// 37 for another scheme, a part that does not fit, a port above 65535, or a control character in
// the host or path (it would end the request line early and let the address write headers).
TUNE_RESULT parseUrl(const char* url, NetUrl* out);

// True when the name begins with one of the schemes above, in any case: a name for the network.
bool hasNetworkScheme(const char* name);
bool hasNetworkScheme(const TUNE_WCHAR* name);

}  // namespace TUNE
