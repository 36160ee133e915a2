/*
 * Describes the device from a fixed screen size, from settings that setters can override, and from
 * the running system's uname and machine id files. An override is kept for the whole process and
 * wins over the environment. The identifier goes from readMachineId through idBytes into a keyed
 * hash, which is then written out as text.
 */
#include "standin/device.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/utsname.h>

#include <cstring>
#include <fstream>
#include <optional>

#include "standin/environment_settings.h"

namespace standin {
namespace {

constexpr float kScreenWidthPoints = 480.0f;
constexpr float kScreenHeightPoints = 320.0f;

std::optional<DeviceIdiom> idiomOverride;
std::optional<float> scaleOverride;

}  // namespace

DeviceIdiom deviceIdiom() {
  if (idiomOverride) return *idiomOverride;
  // An unset setting counts as choice 0, the phone. The 1 is the position of "tablet" in the
  // setting's list of choices, so the two must change together.
  return settingChoice("AL_STANDIN_DEVICE").value_or(0) == 1 ? DeviceIdiom::kTablet
                                                                                 : DeviceIdiom::kPhone;
}

ScreenBounds mainScreenBounds() {
  return ScreenBounds{kScreenWidthPoints, kScreenHeightPoints};
}

float mainScreenScale() {
  if (scaleOverride) return *scaleOverride;
  return settingChoice("AL_STANDIN_SCALE").value_or(0) == 1 ? 2.0f : 1.0f;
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

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 32 hexadecimal digits as their 16 bytes; the text itself otherwise.
std::string idBytes(const std::string& text) {
  std::string bytes;
  if (text.size() != 32) return text;
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = hexValue(text[i]), low = hexValue(text[i + 1]);
    // One character that is no digit discards the bytes made so far and returns the whole text.
    // Otherwise two digits make a byte: "5f" is 5 << 4 | 15 = 95.
    if (high < 0 || low < 0) return text;
    bytes += static_cast<char>(high << 4 | low);
  }
  return bytes;
}

std::string readMachineId() {
  // The older place of the same id where the system's own is missing.
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream file(path);
    std::string id;
    // An empty or unreadable first file falls through to the second.
    if (file && std::getline(file, id) && !id.empty()) return id;
  }
  return std::string();
}

}  // namespace

std::string deviceIdentifierFor(const std::string& machineId) {
  const std::string key = idBytes(kDeviceIdentifierKey);
  const std::string message = idBytes(machineId);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The length is checked because bytes 0 to 15 are read below; a failed hash still yields 32
  // characters.
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length) ||
      length < 16)
    return std::string(32, '0');
  // Sets the UUID's version and variant bits and keeps the rest: 0xFF becomes 0x4F in byte 6 and
  // 0xBF in byte 8.
  digest[6] = static_cast<unsigned char>((digest[6] & 0x0F) | 0x40);
  digest[8] = static_cast<unsigned char>((digest[8] & 0x3F) | 0x80);
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 16; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

std::string deviceIdentifier() {
  return deviceIdentifierFor(readMachineId());
}

}  // namespace standin
