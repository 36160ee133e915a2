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
    kKeyDown,       // key (the platform's key code): a key of the desktop's keyboard pressed
    kKeyUp,         // ... let go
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
  // A touch begun: how many taps of a quick series it makes at its place
  // (the mouse's double click's second press: 2).
  int taps = 1;
  std::string text;
  int key = 0;
  // The key types what comes as text (a letter, a digit, a sign), as it
  // does into the on-screen keyboard's field.
  bool typing = false;
};

}  // namespace standin
