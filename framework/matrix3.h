// A 3x3 single-precision matrix, row-major, mapping column-vector points.
// The screen matrix, its inverse and every image transform use it.
#pragma once

namespace Stage {

struct Point2f {
  float x;
  float y;
};

class Matrix3 {
 public:
  // Leaves the values unset, as the hot drawing paths expect.
  Matrix3() {}
  explicit Matrix3(bool loadIdentity) {
    if (loadIdentity) LoadIdentity();
  }

  void LoadIdentity();
  // this = a x b; safe when this is a or b.
  void Multiply(const Matrix3& a, const Matrix3& b);
  // (m00 x + m01 y + m02, m10 x + m11 y + m12); the third row is not used.
  Point2f MulPoint(const Point2f& point) const;
  // Each of these applies after the existing mapping: M becomes X x M.
  void Translate(float tx, float ty);
  void Scale(float sx, float sy);
  void Rotate(float angle);
  // Adjugate over determinant; a singular matrix gives non-finite values.
  Matrix3 Inverse() const;

  float m00, m01, m02;
  float m10, m11, m12;
  float m20, m21, m22;
};

}  // namespace Stage
