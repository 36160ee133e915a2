// Environment and platform attributes.
#include "platform/kd_attrib.h"

#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "platform/kd_platform.h"
#include "platform/kd_string.h"
#include "standin/device.h"
#include "standin/paths.h"
#include "standin/user_defaults.h"

namespace {

constexpr const char* kVendor = "Velmora";
constexpr const char* kVersion = "1.0.1 (Compiled Apr 21 2011 16:09:02)";
constexpr KDsize kMachineNameMax = 64;

// The cross-promotion worker asks for the platform string from its thread.
std::mutex attributeMutex;
// Every distinct environment value handed out is kept for the life of the
// process: callers hold on to the pointers (the cross-promotion library keeps
// the device id), and setting the same name again must not move text under them.
std::set<std::string, std::less<>> keptValues;
std::string platformDescription;

const KDchar* keepValue(std::string_view value) {
  auto kept = keptValues.find(value);
  if (kept == keptValues.end()) kept = keptValues.emplace(value).first;
  return kept->c_str();
}

std::string describePlatform() {
  std::string machine = standin::deviceMachine().substr(0, kMachineNameMax);
  char text[512];
  kdSnprintfKHR(text, sizeof(text), "%s (%s) v%s", standin::deviceModel().c_str(), machine.c_str(),
                standin::systemVersion().c_str());
  return text;
}

bool hostValue(const std::string& name, std::string& value) {
  if (name == "KD_UDID") {
    value = standin::deviceIdentifier();
  } else if (name == "KD_APP_PATH") {
    value = platformBundlePath();
  } else if (name == "KD_DATA_PATH") {
    value = standin::documentsPath();
  } else if (name == "KD_ATTRIB_PLATFORM") {
    value = describePlatform();
  } else {
    auto stored = standin::UserDefaults::standard().stringForKey(name);
    if (!stored) return false;
    value = *stored;
  }
  return true;
}

// The content and saved-data folders are the stand-in's, set in the
// environment or not: made absolute against the folder the program was
// started in, so that a relative name means the same folder before and after
// the platform enters the content folder.
bool isFolderAttribute(std::string_view name) {
  return name == "KD_APP_PATH" || name == "KD_DATA_PATH";
}

}  // namespace

KDfloat32 platformScaleFactor() {
  return 1.0f;
}

KDint kdQueryAttribi(KDint attribute, KDint32* value) {
  switch (attribute) {
    case KD_ATTRIB_SCALE:
      *value = static_cast<KDint32>(platformScaleFactor());
      return 0;
    case KD_ATTRIB_SCREEN_LONG_SIDE:
      *value = screenLongSide;
      return 0;
    case KD_ATTRIB_SCREEN_SHORT_SIDE:
      *value = screenShortSide;
      return 0;
    default:
      return -1;
  }
}

const KDchar* kdQueryAttribcv(KDint attribute) {
  switch (attribute) {
    case KD_ATTRIB_VENDOR:
      return kVendor;
    case KD_ATTRIB_VERSION:
      return kVersion;
    case KD_ATTRIB_PLATFORM: {
      std::lock_guard<std::mutex> lock(attributeMutex);
      if (platformDescription.empty()) platformDescription = describePlatform();
      return platformDescription.c_str();
    }
    default:
      return nullptr;
  }
}

const KDchar* envGet(const KDchar* name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> lock(attributeMutex);
  const char* set = std::getenv(name);
  if (set && !isFolderAttribute(name)) return keepValue(set);
  std::string value;
  if (!hostValue(name, value)) return nullptr;
  return keepValue(value);
}
