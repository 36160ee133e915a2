/*
 * Puts a getaddrinfo of its own in front of the C library's and delays the hosts a test has named.
 * Each lookup checks a shared table: a listed host is counted, waits and fails, while others go on
 * to the real function. Tests fill the table and read the counts from their own threads.
 */
#include "tests/support/resolver_stall.h"

#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Guards both maps, and is released before a lookup sleeps, so tests can read the counts
// meanwhile.
std::mutex stallLock;
// Never freed: lookups may outlive tests.
std::map<std::string, double>* stalls = new std::map<std::string, double>;
std::map<std::string, int>* begun = new std::map<std::string, int>;

// The time a lookup of the host waits, counted as begun when it does.
double stallOf(const char* host) {
  std::lock_guard<std::mutex> hold(stallLock);
  const auto found = stalls->find(host);
  if (found == stalls->end()) return 0.0;
  ++(*begun)[host];
  return found->second;
}

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result) {
  using Lookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  static const auto real = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
  if (node != nullptr) {
    // A host listed with 0 seconds is counted but still looked up as usual.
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

int StalledLookupsBegun(const std::string& host) {
  std::lock_guard<std::mutex> hold(stallLock);
  const auto found = begun->find(host);
  return found == begun->end() ? 0 : found->second;
}

}  // namespace testsupport
