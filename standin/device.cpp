#include "standin/device.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>

namespace standin {
namespace {

constexpr float kScreenWidthPoints = 480.0f;
constexpr float kScreenHeightPoints = 320.0f;

std::optional<DeviceIdiom> idiomOverride;
std::optional<float> scaleOverride;

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

DeviceIdiom deviceIdiom() {
  if (idiomOverride) return *idiomOverride;
  return environment("AL_STANDIN_DEVICE") == "tablet" ? DeviceIdiom::kTablet : DeviceIdiom::kPhone;
}

ScreenBounds mainScreenBounds() {
  return ScreenBounds{kScreenWidthPoints, kScreenHeightPoints};
}

float mainScreenScale() {
  if (scaleOverride) return *scaleOverride;
  return environment("AL_STANDIN_SCALE") == "2" ? 2.0f : 1.0f;
}

void setDeviceIdiom(DeviceIdiom idiom) {
  idiomOverride = idiom;
}

void setMainScreenScale(float scale) {
  scaleOverride = scale;
}

std::string deviceModel() {
  return deviceIdiom() == DeviceIdiom::kTablet ? "Linux tablet" : "Linux";
}

std::string deviceMachine() {
  utsname name{};
  if (uname(&name) != 0) return "unknown";
  return std::string(name.machine, strnlen(name.machine, sizeof(name.machine)));
}

std::string systemVersion() {
  utsname name{};
  if (uname(&name) != 0) return "unknown";
  return std::string(name.release, strnlen(name.release, sizeof(name.release)));
}

std::string deviceIdentifier() {
  std::ifstream file("/etc/machine-id");
  std::string id;
  if (file && std::getline(file, id) && !id.empty()) return id;
  return "0000000000000000";
}

}  // namespace standin
