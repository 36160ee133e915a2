/*
 * Works out an animation's frame order and total time, then maps a time to the cel to show.
 * Compute has to follow any change of type or delays, because GetCel relies on the count, map and
 * total it leaves.
 */
#include "framework/anim_info.h"

#include <cstddef>

namespace Stage {

void AnimInfo::SetPerFrameDelay(int frame, int delay) {
  if (frame < 0) return;
  if (perFrameDelays.size() < static_cast<size_t>(frame) + 1) perFrameDelays.resize(frame + 1, 0);
  perFrameDelays[frame] = delay;
}

void AnimInfo::Compute(int frames, int beginDelay, int endDelay) {
  frameCount = frames < 1 ? 1 : frames;
  if (frameDelay < 1) frameDelay = 1;
  if (type == kPingPong && frameCount > 1) {
    frameMap.clear();
    for (int i = 0; i < frameCount; ++i) frameMap.push_back(i);
    // The way back omits both ends, so a repeat shows neither twice in a row: 4 cels give 0 1 2 3
    // 2 1.
    for (int i = frameCount - 2; i >= 1; --i) frameMap.push_back(i);
  }
  if (!frameMap.empty()) frameCount = static_cast<int32_t>(frameMap.size());
  if (beginDelay > 0) SetPerFrameDelay(0, beginDelay);
  if (endDelay > 0) SetPerFrameDelay(frameCount - 1, endDelay);
  if (perFrameDelays.empty()) {
    totalTime = frameDelay * frameCount;
  } else {
    perFrameDelays.resize(frameCount, 0);
    totalTime = 0;
    for (int32_t& delay : perFrameDelays) {
      // A delay below 1 means none was set for that frame, and the common one applies.
      if (delay < 1) delay = frameDelay;
      totalTime += delay;
    }
  }
  if (!frameMap.empty()) frameMap.resize(frameCount);
}

int AnimInfo::GetCel(int time) const {
  const int count = frameCount < 1 ? 1 : frameCount;
  if (type == kOnce && time >= totalTime) return frameMap.empty() ? count - 1 : frameMap.back();
  // Before Compute the total may still be 0: the time is then used as it is.
  int t = totalTime > 0 ? time % totalTime : time;
  // The remainder of a negative time is negative: -30 with a total of 400 becomes 370.
  if (t < 0) t += totalTime > 0 ? totalTime : 0;
  int f;
  if (perFrameDelays.empty()) {
    f = (t / (frameDelay < 1 ? 1 : frameDelay)) % count;
  } else {
    f = count - 1;
    for (size_t i = 0; i < perFrameDelays.size(); ++i) {
      // With delays 100 and 50, time 120 leaves 20 after frame 0 and falls below zero in frame 1.
      t -= perFrameDelays[i];
      if (t < 0) {
        f = static_cast<int>(i);
        break;
      }
    }
  }
  if (f < 0) f = 0;
  if (!frameMap.empty()) return static_cast<size_t>(f) < frameMap.size() ? frameMap[f] : frameMap.back();
  return f;
}

}  // namespace Stage
