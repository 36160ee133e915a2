// Emitter shapes of particle systems: where a particle is born relative to
// its emitter, and the colour the shape reports there. A rectangle and an
// ellipse (each with an optional hole) and a bit mask over a rectangle.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <boost/random/linear_congruential.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/vector.h"
#include "framework/color.h"
#include "framework/gc_refable.h"

namespace Orix {

// One bit per pixel, row by row; set = inside.
class EmitterMask : public GCRefable {
 public:
  // Masks larger than this are refused by the loader.
  static constexpr int32_t kMaxSide = 4096;
  static constexpr int64_t kMaxPixels = int64_t{1} << 22;

  EmitterMask(int32_t maskWidth, int32_t maskHeight, const std::vector<uint8_t>& bytes);

  bool Get(int32_t column, int32_t row) const;
  bool IsEmpty() const { return setCount_ == 0; }

  const int32_t width;
  const int32_t height;

 private:
  std::vector<bool> bits_;
  int64_t setCount_ = 0;
};

using EmitterMaskPtr = boost::intrusive_ptr<EmitterMask>;

class emitter_shape : public GCRefable {
 public:
  // Redraws of one point before a shape gives up (a hole that covers the
  // whole shape, or a mask with nearly nothing inside).
  static constexpr int kMaxPointTries = 256;

  virtual Color ColorAt(const Vector2& point) = 0;
  // False when no point inside the shape was found; *point is then unchanged.
  virtual bool RandomPoint(Vector2* point) = 0;
  virtual void Reseed(uint32_t seed) = 0;
  virtual emitter_shape* Clone() const = 0;
  virtual void SetSize(float width, float height) = 0;
  virtual Vector2 GetSize() const = 0;
};

using EmitterShapePtr = boost::intrusive_ptr<emitter_shape>;

// The common state of the three point generators.
class shape_random_base {
 public:
  shape_random_base(float w, float h, float hole) : width(w), height(h), holeFraction(hole) {}

  void Reseed(uint32_t seed);
  bool InHole(const Vector2& p) const;

  float width;
  float height;
  float holeFraction;
  boost::random::rand48 engine;
};

class rectangle_random : public shape_random_base {
 public:
  rectangle_random(float w, float h, float hole, const EmitterMaskPtr& /*mask*/)
      : shape_random_base(w, h, hole) {}
  bool Point(Vector2* point);
  Color ColorAt(const Vector2& /*point*/) const { return {255, 255, 255, 255}; }
};

class ellipse_random : public shape_random_base {
 public:
  ellipse_random(float w, float h, float hole, const EmitterMaskPtr& /*mask*/)
      : shape_random_base(w, h, hole) {}
  bool Point(Vector2* point);
  Color ColorAt(const Vector2& /*point*/) const { return {255, 255, 255, 255}; }
};

class mask_random : public shape_random_base {
 public:
  mask_random(float w, float h, float hole, const EmitterMaskPtr& shapeMask)
      : shape_random_base(w, h, hole), mask(shapeMask) {}
  // Nothing is found while the shape has no area or the mask is empty.
  bool Point(Vector2* point);
  bool Inside(const Vector2& p) const;
  Color ColorAt(const Vector2& /*point*/) const { return {0, 0, 0, 255}; }

  EmitterMaskPtr mask;
};

template <class Impl>
class emitter_shape_t : public emitter_shape {
 public:
  emitter_shape_t(float w, float h, float hole, const EmitterMaskPtr& mask) : impl_(w, h, hole, mask) {}

  Color ColorAt(const Vector2& point) override { return impl_.ColorAt(point); }
  bool RandomPoint(Vector2* point) override { return impl_.Point(point); }
  void Reseed(uint32_t seed) override { impl_.Reseed(seed); }
  emitter_shape* Clone() const override { return new emitter_shape_t(*this); }
  void SetSize(float w, float h) override {
    impl_.width = w;
    impl_.height = h;
  }
  Vector2 GetSize() const override { return {impl_.width, impl_.height}; }

  const Impl& GetImpl() const { return impl_; }

 private:
  Impl impl_;
};

// "rectangle", "ellipse" or "mask" (exact case); null for any other name.
emitter_shape* CreateEmitterShape(const std::string& type, float width, float height, float hole,
                                  const EmitterMaskPtr& mask);

}  // namespace Orix
