// The integer point and rectangle of the widget system, as the engine reads
// them from files (x, y, width, height). Containment is half-open; two
// rectangles intersect only with a positive overlap.
#pragma once

namespace Stage {

template <class T>
struct TPoint {
  T x{};
  T y{};

  constexpr TPoint() = default;
  constexpr TPoint(T px, T py) : x(px), y(py) {}
  constexpr bool operator==(const TPoint& o) const { return x == o.x && y == o.y; }
  constexpr bool operator!=(const TPoint& o) const { return !(*this == o); }
};

template <class T>
struct TRect {
  T x{};
  T y{};
  T width{};
  T height{};

  constexpr TRect() = default;
  constexpr TRect(T rx, T ry, T rw, T rh) : x(rx), y(ry), width(rw), height(rh) {}
  constexpr bool operator==(const TRect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
  constexpr bool operator!=(const TRect& o) const { return !(*this == o); }

  constexpr bool Contains(T px, T py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
  constexpr bool Intersects(const TRect& o) const {
    return o.x < x + width && x < o.x + o.width && o.y < y + height && y < o.y + o.height && width > 0 &&
           height > 0 && o.width > 0 && o.height > 0;
  }
};

}  // namespace Stage
