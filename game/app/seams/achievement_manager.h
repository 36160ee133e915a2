// Stand-in for the achievements until they are built: nothing unlocks, no
// notice is ever shown and a tap is never taken.
#pragma once

namespace Stage {
class Graphics;
}

class AchievementManager {
 public:
  static void Startup() {}
  static void Shutdown() {}
  static void LoadBigImages() {}
  static void UpdateGlobal(float /*seconds*/) {}
  static void DrawNoticeGlobal(Stage::Graphics* /*g*/) {}
  // True when the tap hit a notice (and started publishing it).
  static bool OnTouchGlobal(int /*x*/, int /*y*/) { return false; }
};
