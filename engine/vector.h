// Two- and three-component float vectors: positions, scales and key-frame
// values of the engine and game.
#pragma once

// Plain value types whose components start at zero and compare by exact float equality, without a
// tolerance.
struct Vector2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr Vector2() = default;
  constexpr Vector2(float vx, float vy) : x(vx), y(vy) {}

  constexpr bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
  constexpr bool operator!=(const Vector2& o) const { return !(*this == o); }
  // The divisor is not checked, so s must not be zero; {6, 3} / 2 gives {3, 1.5}.
  constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
};

struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vector3() = default;
  constexpr Vector3(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}

  constexpr bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
  // As the negation of ==, this makes a vector holding a NaN unequal even to itself.
  constexpr bool operator!=(const Vector3& o) const { return !(*this == o); }
};
