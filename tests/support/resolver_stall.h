// Name lookups that hang, as with a resolver that does not answer: the test
// program's own getaddrinfo stands in front of the C library's (libcurl's
// resolver threads call it) and waits before answering for the names a test
// picks.
#pragma once

#include <string>

namespace testsupport {

// From now on, every lookup of `host` waits `seconds`, then fails as for an
// unknown name. Other names are looked up as usual.
void StallNameLookups(const std::string& host, double seconds);

// How many lookups of `host` have begun to wait, so that a test can go on once
// one is under way rather than after a guess of how long it takes to start.
int StalledLookupsBegun(const std::string& host);

}  // namespace testsupport
