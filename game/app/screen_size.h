// The logical screen of the game: 480x320 at scale 1, or 960x640 at scale 2
// once the program was started with "-2x". Set once by the entry before the
// application exists; read by every screen that lays itself out on it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

struct ScreenSize {
  static constexpr int kDesignWidth = 1024;
  static constexpr int kDesignHeight = 768;
  // The phone's screen width, which the pictures of scale 1 are drawn for:
  // the pictures that must line up with laid-out places are stretched by the
  // screen's width over the width they were drawn for.
  static constexpr int kPhoneWidth = 480;

  inline static int width = 480;
  inline static int height = 320;
  inline static float scale = 1.0f;
  inline static bool retina = false;
  // The scale the pictures were drawn at: 2 once the 2x archive supplies
  // them (SetRetinaScreen: the entry selects the 960x640 screen only then),
  // else 1.
  inline static int pictureScale = 1;

  // Integer sizes of a picture on this screen: a picture of scale 1 on the
  // 960-wide screen is doubled, a double-size one (or any on the phone's
  // screen) keeps its size.
  static int Stretched(int pictureSize) {
    return static_cast<int>(int64_t{pictureSize} * width / (int64_t{kPhoneWidth} * pictureScale));
  }
  static float Stretch() {
    return static_cast<float>(width) / static_cast<float>(kPhoneWidth * pictureScale);
  }

  // A design x (on the 1024-wide board) on the logical screen, truncated. Any
  // int a content file gives scales: the product is taken in 64 bits and a
  // result past the int range is held at its end.
  static int X(int designX) { return Scaled(width, designX, kDesignWidth); }
  static int Y(int designY) { return Scaled(height, designY, kDesignHeight); }

 private:
  static int Scaled(int screen, int design, int designSize) {
    const int64_t scaled = int64_t{screen} * design / designSize;
    return static_cast<int>(std::clamp<int64_t>(scaled, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
  }
};

// The menus' vertical layout offset: height x 100 / 768 (41 at 320, 83 at 640).
inline int MenuOffsetY = 320 * 100 / 768;

// Switches to the 960x640 screen at scale 2, whose pictures (from the 2x
// archive) are drawn at double size.
inline void SetRetinaScreen() {
  ScreenSize::retina = true;
  ScreenSize::pictureScale = 2;
  ScreenSize::width = 960;
  ScreenSize::height = 640;
  ScreenSize::scale = 2.0f;
}
