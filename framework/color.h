// Integer RGBA colour of the framework, engine and game. The channels are
// plain signed integers; only the arithmetic operators clamp.
#pragma once

#include <cmath>
#include <cstdint>

struct Color {
  int32_t r = 0;
  int32_t g = 0;
  int32_t b = 0;
  int32_t a = 255;

  constexpr Color() = default;
  constexpr Color(int32_t red, int32_t green, int32_t blue, int32_t alpha)
      : r(red), g(green), b(blue), a(alpha) {}

  static constexpr Color FromRGBA(int32_t r, int32_t g, int32_t b, int32_t a) { return {r, g, b, a}; }
  static constexpr Color FromRGB(int32_t r, int32_t g, int32_t b) { return {r, g, b, 255}; }
  // 0xAARRGGBB; an alpha of 0 in the word means opaque.
  static constexpr Color FromARGB(uint32_t word) {
    int32_t alpha = static_cast<int32_t>(word >> 24);
    return {static_cast<int32_t>((word >> 16) & 0xFF), static_cast<int32_t>((word >> 8) & 0xFF),
            static_cast<int32_t>(word & 0xFF), alpha == 0 ? 255 : alpha};
  }
  // 0xRRGGBB with the alpha given apart (0 allowed).
  static constexpr Color FromRGBAndAlpha(uint32_t word, int32_t alpha) {
    return {static_cast<int32_t>((word >> 16) & 0xFF), static_cast<int32_t>((word >> 8) & 0xFF),
            static_cast<int32_t>(word & 0xFF), alpha};
  }
  static constexpr Color Opaque(const Color& other) { return {other.r, other.g, other.b, 255}; }
  static constexpr Color Black(int32_t alpha) { return {0, 0, 0, alpha}; }
  static constexpr Color White(int32_t alpha) { return {255, 255, 255, alpha}; }
  static constexpr Color Red(int32_t alpha) { return {255, 0, 0, alpha}; }
  static constexpr Color Green(int32_t alpha) { return {0, 255, 0, alpha}; }
  static constexpr Color Blue(int32_t alpha) { return {0, 0, 255, alpha}; }
  static constexpr Color Yellow(int32_t alpha) { return {255, 255, 0, alpha}; }
  static constexpr Color Magenta(int32_t alpha) { return {255, 0, 255, alpha}; }
  static constexpr Color Cyan(int32_t alpha) { return {0, 255, 255, alpha}; }

  int32_t GetRed() const { return r; }
  int32_t GetGreen() const { return g; }
  int32_t GetBlue() const { return b; }
  int32_t GetAlpha() const { return a; }

  // Channel 0..3 (r, g, b, a); any other index reaches one shared scratch
  // integer, so a bad index never writes into a neighbour.
  int32_t& operator[](int i) {
    int32_t Color::*channel = Channel(i);
    return channel ? this->*channel : Scratch();
  }
  int32_t Get(int i) const {
    int32_t Color::*channel = Channel(i);
    return channel ? this->*channel : 0;
  }

  // The renderer's vertex colour: red in the lowest byte.
  constexpr uint32_t ToRGBA() const {
    return static_cast<uint32_t>(r & 0xFF) | static_cast<uint32_t>(g & 0xFF) << 8 |
           static_cast<uint32_t>(b & 0xFF) << 16 | static_cast<uint32_t>(a & 0xFF) << 24;
  }

  constexpr bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  constexpr bool operator!=(const Color& o) const { return !(*this == o); }

  // Modulation: (x * y) >> 8 per channel, clamped; white * white is 254.
  constexpr Color operator*(const Color& o) const {
    return {Modulate(r, o.r), Modulate(g, o.g), Modulate(b, o.b), Modulate(a, o.a)};
  }
  constexpr Color operator+(const Color& o) const {
    return {Clamp255(int64_t{r} + o.r), Clamp255(int64_t{g} + o.g), Clamp255(int64_t{b} + o.b),
            Clamp255(int64_t{a} + o.a)};
  }

  // Per channel a + t * (b - a) in single precision, rounded half to even,
  // not clamped (t outside 0..1 extrapolates).
  static Color Lerp(const Color& from, const Color& to, float t) {
    return {LerpChannel(from.r, to.r, t), LerpChannel(from.g, to.g, t), LerpChannel(from.b, to.b, t),
            LerpChannel(from.a, to.a, t)};
  }

 private:
  static constexpr int32_t Clamp255(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<int32_t>(v); }
  static constexpr int32_t Modulate(int32_t x, int32_t y) { return Clamp255((int64_t{x} * y) >> 8); }
  static int32_t LerpChannel(int32_t from, int32_t to, float t) {
    float value =
        std::nearbyint(static_cast<float>(from) + t * (static_cast<float>(to) - static_cast<float>(from)));
    // Saturate what no channel can hold instead of an undefined conversion.
    if (!(value > -2147483648.0f)) return value != value ? 0 : INT32_MIN;
    if (value >= 2147483648.0f) return INT32_MAX;
    return static_cast<int32_t>(value);
  }
  // The member of channel 0..3; null for any other index.
  static int32_t Color::*Channel(int i) {
    static constexpr int32_t Color::*kChannels[] = {&Color::r, &Color::g, &Color::b, &Color::a};
    return i >= 0 && i < 4 ? kChannels[i] : nullptr;
  }
  static int32_t& Scratch() {
    static int32_t scratch = 0;
    return scratch;
  }
};

// The two colours shared by the whole program; opaque white leaves an image
// unchanged when drawing code must pass a colour.
inline constexpr Color kOpaqueBlack{0, 0, 0, 255};
inline constexpr Color kOpaqueWhite{255, 255, 255, 255};
