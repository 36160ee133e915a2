// A 2-D transform that stays in a cheap "simple" form (translation, then a
// scale or a rotation, then a second translation) until an operation needs
// the full matrix.
#pragma once

#include "framework/matrix3.h"

namespace Stage {

class Transform {
 public:
  Transform();

  void Reset();
  // Rebuilds the cached matrix when the simple fields changed.
  const Matrix3& GetMatrix();
  // Switches to full-matrix mode once; later operations act on the matrix.
  void MakeComplex();
  void Scale(float sx, float sy);
  void RotateRad(float angle);

  bool IsComplex() const { return complex_; }
  // The simple form's parts: a scale, or a rotation by an angle in radians.
  bool HasScale() const { return hasScale_; }
  bool HasRotation() const { return hasRotation_; }
  float GetAngle() const { return angle_; }
  float GetScaleX() const { return scaleX_; }
  float GetScaleY() const { return scaleY_; }

 private:
  void Rebuild();

  Matrix3 matrix_;
  bool dirty_;
  bool complex_;
  bool hasRotation_;
  bool hasScale_;
  float transX_, transY_;
  float trans2X_, trans2Y_;
  float scaleX_, scaleY_;
  float angle_;
};

}  // namespace Stage
