#include "tests/support/resolver_stall.h"

#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace {

std::mutex stallLock;
std::map<std::string, double>* stalls = new std::map<std::string, double>;  // never freed: lookups may outlive tests

double stallOf(const char* host) {
  std::lock_guard<std::mutex> hold(stallLock);
  const auto found = stalls->find(host);
  return found == stalls->end() ? 0.0 : found->second;
}

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result) {
  using Lookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  static const auto real = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
  if (node != nullptr) {
    if (const double seconds = stallOf(node); seconds > 0) {
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      return EAI_NONAME;
    }
  }
  return real(node, service, hints, result);
}

namespace testsupport {

void StallNameLookups(const std::string& host, double seconds) {
  std::lock_guard<std::mutex> hold(stallLock);
  (*stalls)[host] = seconds;
}

}  // namespace testsupport
