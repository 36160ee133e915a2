// The marks a punished miss leaves at the tap point: each fades out and
// swells over half a second of frame time. The location keeps one list, updates
// it every frame and draws it over its boards with the view transform on.
#pragma once

#include "engine/vector.h"
#include "game/play/update_and_draw.h"

namespace Stage {
struct Image;
}

class Penalty : public UpdateAndDraw {
 public:
  static constexpr float kLifetime = 0.5f;

  // At a point of the location's drawing (the tap's scene point plus the
  // level's board position).
  explicit Penalty(const Vector2& point) : x(point.x), y(point.y) {}

  // False once the lifetime is reached; elapsed never leaves [0, lifetime].
  bool Update(float seconds) override;
  void Draw(Stage::Graphics* g) override;

  // Mark alpha (opaque to transparent), scale and the cel shown now.
  int Alpha() const;
  float Scale() const;
  int Cel(const Stage::Image* image) const;

  float elapsed = 0.0f;
  float lifetime = kLifetime;
  float x;
  float y;
};

// The marks of a location; images are drawn tinted with the mark's colour.
class PenaltyManager : public UpdateAndDrawManager {
 public:
  void Draw(Stage::Graphics* g) override;
};
