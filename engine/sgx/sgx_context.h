// The traversal context the draw passes carry down the scene graph: the
// accumulated placement, colour, font and clip of the node being visited.
// Copied by value into every draw entry.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/vector.h"
#include "framework/color.h"
#include "framework/stage_rect.h"

namespace Stage {
class Font;
}

namespace Orix {

struct SGxContext {
  // Clip polygon in screen coordinates; the points live in the visitor's
  // arena, the pointer never frees them.
  std::shared_ptr<const Vector2> clipPoints;
  int clipCount = 0;
  // A negative width means no rectangle.
  Stage::TRect<int> clipRect{0, 0, -1, -1};
  Vector3 pos{0.0f, 0.0f, 0.0f};  // z is the depth the draw list is sorted by
  float cosine = 1.0f;
  float sine = 0.0f;
  Vector2 scale{1.0f, 1.0f};
  Stage::Font* font = nullptr;
  Color color{255, 255, 255, 255};
  // Some position, rotation or scale link above has an active animator.
  bool animated = false;

  // v turned by the context rotation.
  Vector2 Rotate(float x, float y) const { return {x * cosine - y * sine, x * sine + y * cosine}; }
};

}  // namespace Orix
