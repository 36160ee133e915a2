#include "game/app/game_entry.h"

#include <cstring>

bool IsRetinaSwitch(int argc, const char* const* argv) {
  return argc > 1 && argv && argv[1] && std::strcmp(argv[1], "-2x") == 0;
}
