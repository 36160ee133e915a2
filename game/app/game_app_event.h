// The game's application events, broadcast through the program-wide
// generator of this type and handled by the application.
#pragma once

class PooledString;

namespace Orix {

struct GameAppEvent {
  enum Kind : int {
    kDialogFinished = 0,  // argument: const std::string*, the dialog's path
    kPause = 1,           // argument: const bool*, pause (true) or resume (false)
    kAnimaFinished = 2,   // argument: const std::string*, the anima's name
    kMarkFound = 3,       // argument: const PooledString*, the object's name
  };

  int kind = 0;
  const void* argument = nullptr;
};

}  // namespace Orix
