// Key-framed animas: (time, value) keys in ascending time order, read at the
// control's time mapped onto the anima's range and interpolated linearly or
// with a cubic ease ("qube"). Five value types exist: float, Vector2,
// Vector3, Color and the frame tuple, whose keys are plain frame numbers.
#pragma once

#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/sgx/anima.h"
#include "engine/sgx/anima_tuple.h"
#include "engine/vector.h"
#include "framework/color.h"

namespace Orix {

template <class T>
class AnimaOf : public AbstractAnima {
 public:
  bool IsOfType(const std::type_info& type) const override { return type == typeid(T); }
  float Evaluate(float step, void* out) override { return GetValue(step, *static_cast<T*>(out)); }
  // Writes the value and returns the control's weight, or returns 0 and
  // leaves out untouched.
  virtual float GetValue(float step, T& out) = 0;
};

// The smooth step 3t^2 - 2t^3 of the "qube" keys: zero slope at both keys.
inline float QubeFraction(float t) {
  return (t + t) * t * (1.5f - t);
}

// The interpolation of one value type: linear, and the same at the smooth
// step's fraction ("qube"). The fraction is not clamped.
template <class T, class K>
struct KeyInterpolation;

template <>
struct KeyInterpolation<float, float> {
  static void Linear(const float& a, const float& b, float t, float& out) { out = (1.0f - t) * a + t * b; }
  static void Qube(const float& a, const float& b, float t, float& out) {
    Linear(a, b, QubeFraction(t), out);
  }
  static void Single(const float& key, float& out) { out = key; }
};

template <>
struct KeyInterpolation<Vector2, Vector2> {
  static void Linear(const Vector2& a, const Vector2& b, float t, Vector2& out) {
    out = {(1.0f - t) * a.x + t * b.x, (1.0f - t) * a.y + t * b.y};
  }
  static void Qube(const Vector2& a, const Vector2& b, float t, Vector2& out) {
    Linear(a, b, QubeFraction(t), out);
  }
  static void Single(const Vector2& key, Vector2& out) { out = key; }
};

template <>
struct KeyInterpolation<Vector3, Vector3> {
  static void Linear(const Vector3& a, const Vector3& b, float t, Vector3& out) {
    out = {(1.0f - t) * a.x + t * b.x, (1.0f - t) * a.y + t * b.y, (1.0f - t) * a.z + t * b.z};
  }
  static void Qube(const Vector3& a, const Vector3& b, float t, Vector3& out) {
    Linear(a, b, QubeFraction(t), out);
  }
  static void Single(const Vector3& key, Vector3& out) { out = key; }
};

template <>
struct KeyInterpolation<Color, Color> {
  static void Linear(const Color& a, const Color& b, float t, Color& out) { out = Color::Lerp(a, b, t); }
  static void Qube(const Color& a, const Color& b, float t, Color& out) {
    out = Color::Lerp(a, b, QubeFraction(t));
  }
  static void Single(const Color& key, Color& out) { out = key; }
};

// Frame keys give (lower frame, upper frame, fraction).
template <>
struct KeyInterpolation<FrameTuple, int> {
  static void Linear(const int& a, const int& b, float t, FrameTuple& out) { out = FrameTuple(a, b, t); }
  static void Qube(const int& a, const int& b, float t, FrameTuple& out) {
    out = FrameTuple(a, b, QubeFraction(t));
  }
  // With one key the frame holds still: both frames the same, no blend.
  static void Single(const int& key, FrameTuple& out) { out = FrameTuple(key, key, 0.0f); }
};

template <class T, class K>
struct LinearInterpolator {
  using Function = void (*)(const K& a, const K& b, float t, T& out);

  int cursor = 1;  // upper key of the segment used last
  Function interpolate = &KeyInterpolation<T, K>::Linear;
};

template <class T, class K>
class AnimaKeyFramed : public AnimaOf<T>, public LinearInterpolator<T, K> {
 public:
  using Key = std::pair<float, K>;
  using Keys = std::vector<Key>;

  float GetValue(float step, T& out) override;
  bool ReadKeyFrames(VFS::IOArchive& archive) override;

  void SetQube(bool on) {
    this->interpolate = on ? &KeyInterpolation<T, K>::Qube : &KeyInterpolation<T, K>::Linear;
  }
  bool IsQube() const { return this->interpolate == &KeyInterpolation<T, K>::Qube; }
  void SetKeys(Keys keys) { keys_ = std::make_shared<Keys>(std::move(keys)); }
  const Keys* GetKeys() const { return keys_.get(); }

 private:
  std::shared_ptr<Keys> keys_;
};

// The explicit instances live in anima_key_framed.cpp.
extern template class AnimaKeyFramed<float, float>;
extern template class AnimaKeyFramed<Vector2, Vector2>;
extern template class AnimaKeyFramed<Vector3, Vector3>;
extern template class AnimaKeyFramed<Color, Color>;
extern template class AnimaKeyFramed<FrameTuple, int>;

using FloatAnima = AnimaKeyFramed<float, float>;
using Vector2Anima = AnimaKeyFramed<Vector2, Vector2>;
using Vector3Anima = AnimaKeyFramed<Vector3, Vector3>;
using ColorAnima = AnimaKeyFramed<Color, Color>;
using FrameAnimaKeyFramed = AnimaKeyFramed<FrameTuple, int>;

}  // namespace Orix
