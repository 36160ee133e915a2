/*
 * Keeps scale and rotation as plain numbers while it can and builds the matrix from them when it
 * is read. Scale and RotateRad either update those numbers and mark the matrix stale, or go
 * through MakeComplex and change the matrix directly. From then on the matrix alone holds the
 * state, until Reset.
 */
#include "framework/transform.h"

namespace Stage {

Transform::Transform() : matrix_(true) {
  Reset();
}

void Transform::Reset() {
  dirty_ = true;
  complex_ = false;
  hasRotation_ = false;
  hasScale_ = false;
  transX_ = transY_ = 0.0f;
  trans2X_ = trans2Y_ = 0.0f;
  scaleX_ = scaleY_ = 1.0f;
  angle_ = 0.0f;
}

void Transform::Rebuild() {
  dirty_ = false;
  matrix_.LoadIdentity();
  matrix_.m02 = transX_;
  matrix_.m12 = transY_;
  if (hasScale_) {
    matrix_.m00 = scaleX_;
    matrix_.m11 = scaleY_;
  } else if (hasRotation_) {
    matrix_.Rotate(angle_);
  }
  if (trans2X_ != 0.0f || trans2Y_ != 0.0f) matrix_.Translate(trans2X_, trans2Y_);
}

const Matrix3& Transform::GetMatrix() {
  if (!complex_ && dirty_) Rebuild();
  return matrix_;
}

void Transform::MakeComplex() {
  if (complex_) return;
  // Brings the simple fields into the matrix before the switch, because GetMatrix stops rebuilding
  // afterwards; a Scale followed by a RotateRad comes this way.
  Rebuild();
  complex_ = true;
}

void Transform::Scale(float sx, float sy) {
  // A lone mirror (x scale landing exactly on -1) still fits the simple form.
  const bool simpleScale = sy >= 0.0f && (sx >= 0.0f || sx * scaleX_ == -1.0f);
  if (!complex_ && !hasRotation_ && transX_ == 0.0f && transY_ == 0.0f && simpleScale) {
    scaleX_ *= sx;
    scaleY_ *= sy;
    hasScale_ = true;
    dirty_ = true;
    return;
  }
  MakeComplex();
  matrix_.Scale(sx, sy);
}

void Transform::RotateRad(float angle) {
  if (!complex_ && !hasScale_) {
    angle_ += angle;
    hasRotation_ = true;
    dirty_ = true;
    return;
  }
  MakeComplex();
  matrix_.Rotate(angle);
}

}  // namespace Stage
