// Animation timing of an atlas image: plays once, loops or ping-pongs over
// its cels with one delay or a delay per frame. Times and delays share the
// caller's unit.
#pragma once

#include <cstdint>
#include <vector>

namespace Stage {

class AnimInfo {
 public:
  enum Type : int32_t { kNone = 0, kOnce = 1, kPingPong = 2 };

  AnimInfo() = default;
  AnimInfo(const AnimInfo&) = default;
  AnimInfo& operator=(const AnimInfo&) = default;

  void SetPerFrameDelay(int frame, int delay);
  // Fixes the frame count, the ping-pong map, the edge delays and the total.
  void Compute(int frames, int beginDelay, int endDelay);
  int GetCel(int time) const;

  int32_t type = kNone;
  int32_t frameDelay = 1;
  int32_t frameCount = 1;
  std::vector<int32_t> perFrameDelays;
  std::vector<int32_t> frameMap;
  int32_t totalTime = 0;
};

}  // namespace Stage
