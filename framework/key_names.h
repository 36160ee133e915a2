// Key names from configuration files ("F1", "NUMPAD7", "a") turned into the
// framework's key codes.
#pragma once

#include <cstdint>

namespace Stage {

// 0 for an unknown name or one longer than 10 characters.
uint32_t GetKeyCodeFromName(const char* name);

}  // namespace Stage
