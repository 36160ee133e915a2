/*
 * Reads the network's hosts and keys afresh at each call, an unset name giving empty text, and
 * cuts ports off host names.
 */
#include "social/sn_settings.h"

#include "platform/kd_attrib.h"

namespace social {
namespace {
std::string setting(const char* name) {
  const char* value = envGet(name);
  return value ? value : "";
}
}  // namespace

SNSettings SNReadSettings() {
  SNSettings settings;
  settings.apiKey = setting("KD_SN_API_KEY");
  settings.apiSecret = setting("KD_SN_API_SECRET");
  settings.sessionProxy = setting("KD_SN_SESSION_PROXY");
  settings.restHost = setting("KD_SN_REST_HOST");
  settings.webHost = setting("KD_SN_WEB_HOST");
  settings.videoHost = setting("KD_SN_VIDEO_HOST");
  settings.caFile = setting("KD_SN_CA_FILE");
  return settings;
}

std::string SNHostName(const std::string& hostAndPort) {
  // An IPv6 address has colons of its own, so the cut is at the bracket: "[::1]:8443" gives
  // "[::1]".
  if (!hostAndPort.empty() && hostAndPort.front() == '[') return hostAndPort.substr(0, hostAndPort.find(']') + 1);
  return hostAndPort.substr(0, hostAndPort.find(':'));
}

}  // namespace social
