// Stands in for the penalty marks of a location until their issue lands
// (then this header goes): nothing to update and nothing to draw.
#pragma once

namespace Stage {
class Graphics;
}

class PenaltyManager {
 public:
  void Update(float /*seconds*/) {}
  void Draw(Stage::Graphics* /*g*/) {}
};
