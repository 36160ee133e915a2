// Event types broadcast through the engine's generators.
#pragma once

#include <string>

namespace Orix::Game {

// A command text such as "cm:level.next", run by the command registry.
struct Command {
  std::string text;
};

// The per-frame gameplay update; the step is in seconds.
struct Update {
  float step = 0.0f;
};

// One loop phase of a frame; N = -1, 0, 1, 2 and 666 name the phases.
template <int N>
struct LoopN {
  float step = 0.0f;
};

}  // namespace Orix::Game
