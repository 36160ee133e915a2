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

// Device description: model name, hardware machine name, system version and a
// stable unique identifier of the machine.
std::string deviceModel();
std::string deviceMachine();
std::string systemVersion();
std::string deviceIdentifier();

}  // namespace standin
