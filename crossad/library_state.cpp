#include "crossad/library_state.h"

#include <cstring>

#include "platform/kd.h"

namespace crossad {
namespace {

std::string& ApplicationIdStorage() {
  static std::string id = "null";
  return id;
}

// A host name, an IPv4 address or a bracketed IPv6 address, with an optional
// port: anything else (a path, a query, credentials) is not an address.
bool IsPlainHost(const char* host) {
  if (host == nullptr || *host == 0) return false;
  for (const char* p = host; *p != 0; ++p) {
    const char c = *p;
    const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
                    c == '-' || c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

const std::string& ApplicationId() {
  return ApplicationIdStorage();
}

void SetApplicationId(const char* id) {
  ApplicationIdStorage() = id != nullptr ? id : "null";
}

std::string ServerBaseUrl() {
  const char* host = envGet(kServerHostAttribute);
  if (!IsPlainHost(host)) return std::string();
  return std::string("http://") + host + "/v1/";
}

}  // namespace crossad
