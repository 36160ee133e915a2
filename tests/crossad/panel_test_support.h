// What the more-games panel tests share: a graphics device that records what
// it is asked to draw, a clock the test moves, and a site folder with a
// configuration and a sprite sheet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crossad/base_ui.h"
#include "crossad/more_games_ui.h"

namespace crossad_test {

class RecordingDevice : public crossad::IGraphicsDevice {
 public:
  RecordingDevice(int32_t width, int32_t height) : screen{0, 0, width, height} {}
  void GetScreenRect(int32_t rect[4]) override {
    for (int i = 0; i < 4; ++i) rect[i] = screen[i];
  }
  void* CreateImage(const void* pvrFile) override;
  void ReleaseImage(void* image) override;
  void DrawImage(void* image, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                 uint32_t color) override;

  int32_t screen[4];
  // "x,y sx,sy,sw,sh colour" per call, colour in hexadecimal.
  std::vector<std::string> draws;
  int liveImages = 0;
  int32_t imageWidth = 0, imageHeight = 0;

 private:
  int token_ = 0;
};

std::string Draw(int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                 uint32_t color = 0xFFFFFFFF);

// A clock that stands still until the test moves it.
struct FakeClock {
  static KDust now;
  static KDust Now() { return now; }
  static void AdvanceMilliseconds(KDust ms) { now += ms * 1000000; }
};

// Records the addresses the panel asks the system to open; the one named
// `unopenable` nothing can open.
struct OpenedUrls {
  static std::vector<std::string> urls;
  static std::string unopenable;
  static KDint Open(const KDchar* url) {
    urls.push_back(url);
    return url == unopenable ? -1 : 0;
  }
};

inline crossad::PanelServices TestServices() {
  crossad::PanelServices services;
  services.now = FakeClock::Now;
  services.openUrl = OpenedUrls::Open;
  return services;
}

// An RGBA PNG of the given size.
void WriteSpriteSheet(const std::string& hostPath, int width, int height);

}  // namespace crossad_test
