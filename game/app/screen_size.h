// The logical screen of the game: 480x320 at scale 1, or 960x640 at scale 2
// once the program was started with "-2x". Set once by the entry before the
// application exists; read by every screen that lays itself out on it.
#pragma once

struct ScreenSize {
  static constexpr int kDesignWidth = 1024;
  static constexpr int kDesignHeight = 768;
  // The phone's screen width, which the demo's pictures are drawn for: the
  // pictures that must line up with laid-out places are stretched by the
  // screen's width over it on a larger screen.
  static constexpr int kPhoneWidth = 480;

  inline static int width = 480;
  inline static int height = 320;
  inline static float scale = 1.0f;
  inline static bool retina = false;

  // A design x (on the 1024-wide board) on the logical screen, truncated.
  static int X(int designX) { return width * designX / kDesignWidth; }
  static int Y(int designY) { return height * designY / kDesignHeight; }
};

// The menus' vertical layout offset: height x 100 / 768 (41 at 320, 83 at 640).
inline int MenuOffsetY = 320 * 100 / 768;

// Switches to the 960x640 screen at scale 2.
inline void SetRetinaScreen() {
  ScreenSize::retina = true;
  ScreenSize::width = 960;
  ScreenSize::height = 640;
  ScreenSize::scale = 2.0f;
}
