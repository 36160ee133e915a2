// Where the social network is and who the application is to it. All of it
// comes from settings (the environment, else the user defaults), never from
// the code: "KD_SN_API_KEY", "KD_SN_API_SECRET", "KD_SN_SESSION_PROXY",
// "KD_SN_REST_HOST" (REST calls), "KD_SN_WEB_HOST" (log-in, permission and
// feed pages, and the cookies), "KD_SN_VIDEO_HOST" (video uploads), each a
// host with an optional port, and "KD_SN_CA_FILE", a PEM file of certificates
// trusted besides the system's as authorities (a private server's own, or
// the one that signed it; dates and names are checked all the same).
// Without hosts the client has nowhere to go and its requests fail.
#pragma once

#include <string>

namespace social {

struct SNSettings {
  std::string apiKey;
  std::string apiSecret;
  std::string sessionProxy;
  std::string restHost;
  std::string webHost;
  std::string videoHost;
  std::string caFile;
};

SNSettings SNReadSettings();

// The host without its port ("example.net:8443" -> "example.net"), the
// cookies' domain.
std::string SNHostName(const std::string& hostAndPort);

}  // namespace social
