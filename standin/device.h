// The device and its main screen as the host presents them. The defaults are a
// phone with a 480x320-point screen at scale 1; the environment settings
// AL_STANDIN_DEVICE ("phone" or "tablet") and AL_STANDIN_SCALE ("1" or "2")
// select the tablet idiom and the scale-2 screen.
#pragma once

#include <string>

namespace standin {

enum class DeviceIdiom : int { kPhone = 0, kTablet = 1 };

struct ScreenBounds {
  float width;
  float height;
};

DeviceIdiom deviceIdiom();
// Main screen bounds in points (landscape) and its scale (pixels per point).
ScreenBounds mainScreenBounds();
float mainScreenScale();

// Overrides the environment settings (tests); they stay until changed again.
void setDeviceIdiom(DeviceIdiom idiom);
void setMainScreenScale(float scale);

// Device description: model name, hardware machine name and system version.
std::string deviceModel();
std::string deviceMachine();
std::string systemVersion();

// The device's identifier: stable, unique to the machine and to this
// application, and telling nothing of the machine's own id (which must not
// leave the machine): that id keyed-hashed with this application's key
// (HMAC-SHA256), its first 16 bytes shaped as a version-4 UUID in 32
// lower-case hexadecimal digits. The key is no secret; it only makes the
// identifier this application's own.
inline constexpr char kDeviceIdentifierKey[] = "5f0b2a7e9c4d4e18b3a61d7c08e2f94a";
std::string deviceIdentifier();
// The same for a machine id given as its 32 hexadecimal digits (any other
// text is hashed as it stands).
std::string deviceIdentifierFor(const std::string& machineId);

}  // namespace standin
