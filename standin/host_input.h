// One piece of input for the host's run loop, from SDL or from a test script.
#pragma once

#include <string>

namespace standin {

struct HostInput {
  enum class Kind {
    kTouchBegan,  // finger, x, y (window points)
    kTouchMoved,
    kTouchEnded,
    kText,          // text (UTF-8) typed into the first responder
    kReturnKey,     // the keyboard's return key
    kBackspaceKey,  // the keyboard's delete key
    kShake,         // a shake gesture ended
    kFocusLost,     // the application stops being active
    kFocusGained,   // ... becomes active again
    kEnterBackground,
    kEnterForeground,
    kTerminate,
    kFrameShot,  // text: where the next presented frame is written
  };
  Kind kind = Kind::kFocusGained;
  int finger = 0;
  float x = 0;
  float y = 0;
  // A touch of the wheel's two fingers (a pinch), not of a real finger.
  bool fromWheel = false;
  std::string text;
};

}  // namespace standin
