// Finding a board animation by name, for the owners of decoration scenes
// (the level board asks its visual mode).
#pragma once

#include <string>

class BoardAnima;

namespace Sow {

class BoardAnimaFind {
 public:
  virtual ~BoardAnimaFind() = default;
  // The animation whose description has that name, or null.
  virtual BoardAnima* FindAnima(const std::string& name) = 0;
};

}  // namespace Sow
