/*
 * Draws random birth points by rejection: a generator picks a point in the box of width by height
 * centred on the origin and redraws until its own test accepts one or the tries run out. The
 * random engine lives in the generator, so drawing advances the state that Reseed sets.
 * CreateEmitterShape chooses the generator by name and wraps it behind the common interface.
 */
#include "engine/emitter_shape.h"

#include <cmath>
#include <string>

#include "engine/particle_random.h"

namespace Orix {

// Negative sides become 0. Pixels beyond the end of bytes stay unset, and surplus bytes are
// ignored.
EmitterMask::EmitterMask(int32_t maskWidth, int32_t maskHeight, const std::vector<uint8_t>& bytes)
    : width(maskWidth > 0 ? maskWidth : 0), height(maskHeight > 0 ? maskHeight : 0) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  bits_.assign(count, false);
  for (size_t i = 0; i < count && i < bytes.size(); ++i) {
    if (bytes[i] != 0) {
      bits_[i] = true;
      ++setCount_;
    }
  }
}

bool EmitterMask::Get(int32_t column, int32_t row) const {
  if (column < 0 || row < 0 || column >= width || row >= height) return false;
  return bits_[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column)];
}

void shape_random_base::Reseed(uint32_t seed) {
  ShapeSeeder seeder(seed);
  seeder.Feed(engine);
}

// With width 10 and a fraction of 0.5 the hole spans |x| < 2.5. A fraction of 0 rejects nothing,
// since the comparison is strict.
bool shape_random_base::InHole(const Vector2& p) const {
  return std::fabs(p.x) < holeFraction * width * 0.5f && std::fabs(p.y) < holeFraction * height * 0.5f;
}

bool rectangle_random::Point(Vector2* point) {
  for (int i = 0; i < emitter_shape::kMaxPointTries; ++i) {
    Vector2 p;
    p.x = -width * 0.5f + width * Uniform01(engine);
    p.y = -height * 0.5f + height * Uniform01(engine);
    if (!InHole(p)) {
      *point = p;
      return true;
    }
  }
  return false;
}

bool ellipse_random::Point(Vector2* point) {
  const float a = width * 0.5f;
  const float b = height * 0.5f;
  // Squared because r is a squared radius: a hole of 0.5 rejects r below 0.25.
  const float inner = holeFraction * holeFraction;
  for (int i = 0; i < emitter_shape::kMaxPointTries; ++i) {
    Vector2 p;
    p.x = -a + width * Uniform01(engine);
    p.y = -b + height * Uniform01(engine);
    // A flat axis contributes nothing instead of 0 / 0.
    const float r = (a != 0.0f ? p.x * p.x / (a * a) : 0.0f) + (b != 0.0f ? p.y * p.y / (b * b) : 0.0f);
    if (r <= 1.0f && r >= inner) {
      *point = p;
      return true;
    }
  }
  return false;
}

bool mask_random::Inside(const Vector2& p) const {
  if (!mask) return true;
  const int32_t w = mask->width;
  const int32_t h = mask->height;
  // Offset from the centre column: with 5 columns over width 10, x = 4 gives 1.6, rounds to 2, and
  // 2 + 5 / 2 is column 4.
  const float cx = std::nearbyint(p.x * static_cast<float>(w - 1) / width);
  const float cy = std::nearbyint(p.y * static_cast<float>(h - 1) / height);
  // A zero width or height can give NaN or infinity, and converting those or a huge float to
  // int32_t is undefined.
  if (!std::isfinite(cx) || !std::isfinite(cy) || std::fabs(cx) > 1e6f || std::fabs(cy) > 1e6f) return false;
  return mask->Get(static_cast<int32_t>(cx) + w / 2, static_cast<int32_t>(cy) + h / 2);
}

bool mask_random::Point(Vector2* point) {
  // Written as negated tests so that NaN is refused too.
  if (!(width > 0.0f) || !(height > 0.0f)) return false;
  if (mask && (mask->width == 0 || mask->height == 0 || mask->IsEmpty())) return false;
  for (int i = 0; i < emitter_shape::kMaxPointTries; ++i) {
    Vector2 p;
    p.x = -width * 0.5f + width * Uniform01(engine);
    p.y = -height * 0.5f + height * Uniform01(engine);
    if (!InHole(p) && Inside(p)) {
      *point = p;
      return true;
    }
  }
  return false;
}

emitter_shape* CreateEmitterShape(const std::string& type, float width, float height, float hole,
                                  const EmitterMaskPtr& mask) {
  if (type == "rectangle") return new emitter_shape_t<rectangle_random>(width, height, hole, mask);
  if (type == "ellipse") return new emitter_shape_t<ellipse_random>(width, height, hole, mask);
  if (type == "mask") return new emitter_shape_t<mask_random>(width, height, hole, mask);
  return nullptr;
}

}  // namespace Orix
