// The label of a benchmark whose work runs dispatched kernels: the vector level they ran at
// (the processor's, or what AL_VECTOR_LEVEL capped it to), then what the line measured.
#pragma once

#include <string>

#include "standin/vector_level.h"

namespace benchpeer {

inline std::string pathLabel(const std::string& what = std::string()) {
  const std::string path = std::string("path=") + standin::vectorLevelName(standin::vectorLevel());
  return what.empty() ? path : path + " " + what;
}

}  // namespace benchpeer
