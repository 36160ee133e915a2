/*
 * Checks the 3x3 matrix and the transform built over it. The matrix part fixes the conventions
 * callers depend on: each operation applies after those already in the matrix, the rotation's
 * sense, and what an inverse gives. The transform part follows when a transform stays simple,
 * holding either a scale or a rotation, and when it turns complex and keeps a full matrix. In both
 * modes GetMatrix has to give the same mapping.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/matrix3.h"
#include "framework/transform.h"

namespace {

constexpr float kEps = 1e-5f;

// Maps (x, y) to (s * x + tx, s * y + ty).
Stage::Matrix3 ScreenMatrix(float s, float tx, float ty) {
  Stage::Matrix3 m(true);
  m.m00 = s;
  m.m11 = s;
  m.m02 = tx;
  m.m12 = ty;
  return m;
}

TEST(Matrix3, IdentityAndMultiplyOrder) {
  Stage::Matrix3 m(true);
  EXPECT_EQ(m.m00, 1.0f);
  EXPECT_EQ(m.m11, 1.0f);
  EXPECT_EQ(m.m22, 1.0f);
  EXPECT_EQ(m.m01, 0.0f);
  EXPECT_EQ(m.m20, 0.0f);

  // Scale then translate: the translation applies after the scale.
  m.Scale(2.0f, 3.0f);
  // (1, 1) scales to (2, 3), then moves to (12, 23).
  m.Translate(10.0f, 20.0f);
  Stage::Point2f p = m.MulPoint({1.0f, 1.0f});
  EXPECT_NEAR(p.x, 12.0f, kEps);
  EXPECT_NEAR(p.y, 23.0f, kEps);

  // Translate then scale: the translation is scaled too.
  Stage::Matrix3 n(true);
  n.Translate(10.0f, 20.0f);
  // (1, 1) moves to (11, 21), then scales to (22, 63).
  n.Scale(2.0f, 3.0f);
  p = n.MulPoint({1.0f, 1.0f});
  EXPECT_NEAR(p.x, 22.0f, kEps);
  EXPECT_NEAR(p.y, 63.0f, kEps);
}

TEST(Matrix3, RotateUsesTheFrameworkSense) {
  Stage::Matrix3 m(true);
  m.Rotate(static_cast<float>(M_PI / 2));
  // R = [[cos, sin], [-sin, cos]]: (1, 0) goes to (0, -1).
  Stage::Point2f p = m.MulPoint({1.0f, 0.0f});
  EXPECT_NEAR(p.x, 0.0f, kEps);
  EXPECT_NEAR(p.y, -1.0f, kEps);
}

TEST(Matrix3, InverseOfScreenMatrix) {
  const float s = 2.0f, tx = 16.0f, ty = 8.0f;
  Stage::Matrix3 inv = ScreenMatrix(s, tx, ty).Inverse();
  // The translation's own point (16, 8) goes back to the origin, and one scale step to its right,
  // (18, 8), to (1, 0).
  Stage::Point2f a = inv.MulPoint({tx, ty});
  Stage::Point2f b = inv.MulPoint({tx + s, ty});
  EXPECT_NEAR(a.x, 0.0f, kEps);
  EXPECT_NEAR(a.y, 0.0f, kEps);
  EXPECT_NEAR(b.x, 1.0f, kEps);
  EXPECT_NEAR(b.y, 0.0f, kEps);

  Stage::Matrix3 product;
  Stage::Matrix3 general(true);
  general.Rotate(0.7f);
  general.Scale(1.5f, -0.5f);
  general.Translate(3.0f, -4.0f);
  product.Multiply(general, general.Inverse());
  // Reads the nine elements as an array starting at m00, so they must lie one after another;
  // indices 0, 4 and 8 are the diagonal.
  const float* v = &product.m00;
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(v[i], (i % 4 == 0) ? 1.0f : 0.0f, kEps) << i;
}

// With m00 at 0 the determinant is 0 and the inverse is returned all the same, its m11 not finite.
// A caller that may hold such a matrix has to check the result.
TEST(Matrix3, SingularInverseIsNotFinite) {
  Stage::Matrix3 m(true);
  m.m00 = 0.0f;
  EXPECT_FALSE(std::isfinite(m.Inverse().m11));
}

// Points are taken as affine, with no division by a third coordinate: both matrices give (22, -4).
TEST(Matrix3, MulPointIgnoresThirdRow) {
  Stage::Matrix3 a = ScreenMatrix(3.0f, 1.0f, 2.0f);
  Stage::Matrix3 b = a;
  b.m20 = 5.0f;
  Stage::Point2f pa = a.MulPoint({7.0f, -2.0f});
  Stage::Point2f pb = b.MulPoint({7.0f, -2.0f});
  EXPECT_EQ(pa.x, pb.x);
  EXPECT_EQ(pa.y, pb.y);
}

// The second pair of factors counts just where twice is set; elsewhere it is left at 0.
struct ScaleCase {
  float sx1, sy1;
  bool twice;
  float sx2, sy2;
  bool complex;
};

class TransformScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(TransformScale, StaysSimpleOnlyWhereAllowed) {
  const ScaleCase& c = GetParam();
  Stage::Transform t;
  t.Scale(c.sx1, c.sy1);
  if (c.twice) t.Scale(c.sx2, c.sy2);
  EXPECT_EQ(t.IsComplex(), c.complex);
  // Simple or not, the matrix is the product of the scales.
  const Stage::Matrix3& m = t.GetMatrix();
  EXPECT_NEAR(m.m00, c.sx1 * (c.twice ? c.sx2 : 1.0f), kEps);
  EXPECT_NEAR(m.m11, c.sy1 * (c.twice ? c.sy2 : 1.0f), kEps);
}

// A negative factor keeps the transform simple in one form, a single (-1, 1). A second mirror
// makes it complex although the product is 1, while positive factors combine and stay simple: 2 *
// 0.5 = 1 and 3 * 2 = 6.
INSTANTIATE_TEST_SUITE_P(Cases, TransformScale,
                         ::testing::Values(ScaleCase{-1.0f, 1.0f, false, 0, 0, false},       // lone mirror
                                           ScaleCase{-1.0f, 1.0f, true, -1.0f, 1.0f, true},  // -1 x -1 is 1
                                           ScaleCase{-2.0f, 1.0f, false, 0, 0, true},
                                           ScaleCase{2.0f, 3.0f, false, 0, 0, false},
                                           ScaleCase{2.0f, -1.0f, false, 0, 0, true},
                                           ScaleCase{2.0f, 3.0f, true, 0.5f, 2.0f, false}),
                         [](const ::testing::TestParamInfo<ScaleCase>& info) {
                           // Named by index, since a test name may not hold the signs and points
                           // of the factors.
                           return "Case" + std::to_string(info.index);
                         });

TEST(Transform, SimpleScaleValues) {
  Stage::Transform t;
  t.Scale(2.0f, 3.0f);
  EXPECT_EQ(t.GetScaleX(), 2.0f);
  EXPECT_EQ(t.GetScaleY(), 3.0f);
  // Without the reset the mirror would multiply the 2 already there.
  t.Reset();
  t.Scale(-1.0f, 1.0f);
  EXPECT_EQ(t.GetScaleX(), -1.0f);
}

TEST(Transform, RotationAndScaleNeverBothSimple) {
  Stage::Transform a;
  a.Scale(2.0f, 2.0f);
  a.RotateRad(0.5f);
  EXPECT_TRUE(a.IsComplex());

  Stage::Transform b;
  b.RotateRad(0.5f);
  EXPECT_FALSE(b.IsComplex());
  // Rotations add up in simple mode: 0.5 + 0.25 = 0.75.
  b.RotateRad(0.25f);
  EXPECT_FALSE(b.IsComplex());
  Stage::Matrix3 expected(true);
  expected.Rotate(0.75f);
  const Stage::Matrix3& m = b.GetMatrix();
  EXPECT_NEAR(m.m01, expected.m01, kEps);
  EXPECT_NEAR(m.m10, expected.m10, kEps);
  b.Scale(2.0f, 2.0f);
  EXPECT_TRUE(b.IsComplex());
  // Complex mode scales after the rotation.
  EXPECT_NEAR(b.GetMatrix().m00, 2.0f * expected.m00, kEps);
}

TEST(Transform, MakeComplexKeepsTheMapping) {
  Stage::Transform t;
  t.Scale(4.0f, 5.0f);
  // A copy, so that the comparison is with the values before the change of mode.
  Stage::Matrix3 before = t.GetMatrix();
  t.MakeComplex();
  // The second call must change nothing; applying the scale again would give 16 and 25.
  t.MakeComplex();
  const Stage::Matrix3& after = t.GetMatrix();
  EXPECT_EQ(after.m00, before.m00);
  EXPECT_EQ(after.m11, before.m11);
  EXPECT_TRUE(t.IsComplex());
  t.Reset();
  EXPECT_FALSE(t.IsComplex());
  EXPECT_EQ(t.GetMatrix().m00, 1.0f);
}

}  // namespace
