/*
 * Composes and inverts 3x3 transforms. Translate, Scale and Rotate each pass a fresh matrix to
 * Multiply as the left operand, so their order matters: Translate(10, 0) then Scale(2, 2) sends x
 * = 1 to 22, the reverse order to 12.
 */
#include "framework/matrix3.h"

#include <cmath>

namespace Stage {

void Matrix3::LoadIdentity() {
  m00 = 1.0f, m01 = 0.0f, m02 = 0.0f;
  m10 = 0.0f, m11 = 1.0f, m12 = 0.0f;
  m20 = 0.0f, m21 = 0.0f, m22 = 1.0f;
}

void Matrix3::Multiply(const Matrix3& a, const Matrix3& b) {
  // The nine floats are walked as one array, so the members must stay contiguous and in row order.
  const float* x = &a.m00;
  const float* y = &b.m00;
  // Collected apart from the output, since the calls below pass *this as an operand.
  float r[9];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r[i * 3 + j] = x[i * 3] * y[j] + x[i * 3 + 1] * y[3 + j] + x[i * 3 + 2] * y[6 + j];
    }
  }
  float* out = &m00;
  for (int i = 0; i < 9; ++i) out[i] = r[i];
}

Point2f Matrix3::MulPoint(const Point2f& p) const {
  return {m00 * p.x + m01 * p.y + m02, m10 * p.x + m11 * p.y + m12};
}

void Matrix3::Translate(float tx, float ty) {
  Matrix3 t(true);
  t.m02 = tx;
  t.m12 = ty;
  Multiply(t, *this);
}

void Matrix3::Scale(float sx, float sy) {
  Matrix3 s(true);
  s.m00 = sx;
  s.m11 = sy;
  Multiply(s, *this);
}

void Matrix3::Rotate(float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  Matrix3 r(true);
  // The angle is in radians; a quarter turn sends (1, 0) to (0, -1).
  r.m00 = c;
  r.m01 = s;
  r.m10 = -s;
  r.m11 = c;
  Multiply(r, *this);
}

Matrix3 Matrix3::Inverse() const {
  Matrix3 r;
  r.m00 = m11 * m22 - m12 * m21;
  r.m01 = m02 * m21 - m01 * m22;
  r.m02 = m01 * m12 - m02 * m11;
  r.m10 = m12 * m20 - m10 * m22;
  r.m11 = m00 * m22 - m02 * m20;
  r.m12 = m02 * m10 - m00 * m12;
  r.m20 = m10 * m21 - m11 * m20;
  r.m21 = m01 * m20 - m00 * m21;
  r.m22 = m00 * m11 - m01 * m10;
  // Expands along the first row, reusing the cofactors in r's first column.
  const float det = m00 * r.m00 + m01 * r.m10 + m02 * r.m20;
  float* v = &r.m00;
  for (int i = 0; i < 9; ++i) v[i] /= det;
  return r;
}

}  // namespace Stage
