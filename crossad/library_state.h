// Process-wide values of the cross-promotion library: the application
// identifier and the address of the cross-promotion server.
#pragma once

#include <string>

namespace crossad {

// Name of the environment attribute that holds the server's host (and port),
// e.g. "promo.example.net" or "127.0.0.1:8080". There is no built-in host.
inline constexpr const char kServerHostAttribute[] = "KD_CROSSAD_HOST";

// The active copy of the site, which the more-games panel shows.
inline constexpr const char kActiveSitePath[] = "data/crossad/";

// The application identifier given at start-up; "null" until then.
const std::string& ApplicationId();
void SetApplicationId(const char* id);

// "http://" + host + "/v1/", or empty when no usable host is set. Everything
// that talks to the server does nothing when this is empty.
std::string ServerBaseUrl();

}  // namespace crossad
