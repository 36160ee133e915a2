// The view rectangle over the board: clamping, smooth moves, size and board
// limits, the 4:3 helpers, and the view pushed on GL with its board scissor.
#include "framework/view_rect.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <memory>

#include "tests/framework/gl_test_support.h"

namespace {

using Stage::ViewRect;

// Absorbs float rounding in the scaled and interpolated rectangles.
constexpr float kEpsilon = 1e-3f;

void ExpectRect(const ViewRect& got, const ViewRect& want) {
  EXPECT_NEAR(got.x, want.x, kEpsilon);
  EXPECT_NEAR(got.y, want.y, kEpsilon);
  EXPECT_NEAR(got.width, want.width, kEpsilon);
  EXPECT_NEAR(got.height, want.height, kEpsilon);
}

// Every test starts from a normal board's limits on the 480x320 screen.
class ViewRectTest : public ::testing::Test {
 protected:
  // The view state is global, so every value an earlier test may have changed is set again. The
  // bounds come before the view because SetViewRect clamps against them, the true flag ends a move
  // still running, and the home view is recorded last because it copies the view current at that
  // moment.
  void SetUp() override {
    Stage::SetViewScreenSize(480, 320);
    Stage::SetWorldBounds({0, 0, 1024, 768});
    Stage::SetMinViewRect({0, 0, 480, 320});
    ASSERT_TRUE(Stage::SetViewRect({0, 0, 480, 320}, true));
    Stage::SetHomeViewRect();
  }
  void TearDown() override { Stage::ApplyViewTransform(false); }
};

struct ClampCase {
  ViewRect bounds;
  ViewRect requested;
  ViewRect expected;
};

TEST_F(ViewRectTest, SetViewRectClampsIntoTheWorldBoundsKeepingTheSize) {
  // The far edge is tested first, then the near one. In the first row 900 + 480 passes 1024, so x
  // becomes 1024 - 480 = 544, and y rises from -50 to 0. In the last row 0 + 450 stays within the
  // far edge at 500, so only the near edge acts and x becomes 100, even though the view then ends
  // at 550.
  const ClampCase cases[] = {
      {{0, 0, 1024, 768}, {900, -50, 480, 320}, {544, 0, 480, 320}},
      {{0, 0, 1024, 768}, {-10, 700, 480, 320}, {0, 448, 480, 320}},
      {{0, 0, 1024, 768}, {100, 100, 480, 320}, {100, 100, 480, 320}},
      {{200, 100, 400, 300}, {0, 0, 200, 150}, {200, 100, 200, 150}},
      // Wider than the bounds: the far edge wins.
      {{0, 0, 400, 300}, {50, 0, 480, 320}, {-80, -20, 480, 320}},
      // Wider than the bounds but its unclamped far edge inside them: only the near edge moves it.
      {{100, 100, 400, 300}, {0, 0, 450, 350}, {100, 100, 450, 350}},
  };
  for (const ClampCase& c : cases) {
    Stage::SetWorldBounds(c.bounds);
    ASSERT_TRUE(Stage::SetViewRect(c.requested, false));
    ExpectRect(Stage::GetViewRect(), c.expected);
  }
}

TEST_F(ViewRectTest, ViewMatrixMapsTheViewOntoTheScreen) {
  // A view 240 wide on a 480 screen gives a scale of 2, so (340, 210) lands on ((340 - 100) * 2,
  // (210 - 50) * 2) = (480, 320). The inverse takes (240, 160) back to (100 + 120, 50 + 80) =
  // (220, 130).
  ASSERT_TRUE(Stage::SetViewRect({100, 50, 240, 160}, false));
  const Stage::Point2f topLeft = Stage::GetViewMatrix().MulPoint({100, 50});
  const Stage::Point2f bottomRight = Stage::GetViewMatrix().MulPoint({340, 210});
  EXPECT_NEAR(topLeft.x, 0, kEpsilon);
  EXPECT_NEAR(topLeft.y, 0, kEpsilon);
  EXPECT_NEAR(bottomRight.x, 480, kEpsilon);
  EXPECT_NEAR(bottomRight.y, 320, kEpsilon);
  const Stage::Point2f back = Stage::GetInverseViewMatrix().MulPoint({240, 160});
  EXPECT_NEAR(back.x, 220, kEpsilon);
  EXPECT_NEAR(back.y, 130, kEpsilon);
  // A board rectangle at twice the size, from the view's corner.
  const Stage::TRect<int> shown = Stage::BoardRectOnScreen(110, 60, 50, 40);
  EXPECT_EQ(shown.x, 20);
  EXPECT_EQ(shown.y, 20);
  EXPECT_EQ(shown.width, 100);
  EXPECT_EQ(shown.height, 80);
}

TEST_F(ViewRectTest, ZeroSizeViewIsRefusedAndChangesNothing) {
  ASSERT_TRUE(Stage::SetViewRect({10, 20, 480, 320}, false));
  const Stage::Matrix3 before = Stage::GetViewMatrix();
  // A view without width or height has no finite scale to the screen, so it is refused before the
  // rectangle or the matrix changes. The position (0, 0) differs from the current one, which would
  // expose a partial update.
  EXPECT_FALSE(Stage::SetViewRect({0, 0, 0, 320}, true));
  EXPECT_FALSE(Stage::SetViewRect({0, 0, 480, 0}, true));
  ExpectRect(Stage::GetViewRect(), {10, 20, 480, 320});
  EXPECT_EQ(Stage::GetViewMatrix().m00, before.m00);
  EXPECT_EQ(Stage::GetViewMatrix().m02, before.m02);
}

TEST_F(ViewRectTest, MoveCoversTheFractionOfWhatRemainsAndArrivesOnTheFourthQuarter) {
  Stage::MoveViewRectTo({400, 200, 480, 320});
  EXPECT_FLOAT_EQ(Stage::GetViewMoveFactor(), 1.0f);
  // x goes 0 -> 100 (25% of 400) -> 250 (50% of 300) -> 362.5 (75% of 150) -> 400.
  const float expectedX[] = {100.0f, 250.0f, 362.5f, 400.0f};
  // Each update takes its step off the move factor and covers one minus what is left of it: after
  // the first step the factor is 0.75, so 25% is covered. The last step leaves 0 and covers
  // everything, which makes the arrival exact. The y target is half the x target, hence x / 2.
  for (float x : expectedX) {
    Stage::UpdateViewRect(0.25f);
    EXPECT_NEAR(Stage::GetViewRect().x, x, kEpsilon);
    EXPECT_NEAR(Stage::GetViewRect().y, x / 2.0f, kEpsilon);
  }
  EXPECT_EQ(Stage::GetViewMoveFactor(), 0.0f);
  Stage::UpdateViewRect(0.25f);
  ExpectRect(Stage::GetViewRect(), {400, 200, 480, 320});
}

TEST_F(ViewRectTest, SameTargetDuringAMoveDoesNotRestartIt) {
  Stage::MoveViewRectTo({400, 200, 480, 320});
  Stage::UpdateViewRect(0.25f);
  // A caller may ask for the same target every frame. If that restarted the move, each step would
  // cover only the first fraction again and the view would never arrive.
  Stage::MoveViewRectTo({400, 200, 480, 320});
  EXPECT_FLOAT_EQ(Stage::GetViewMoveFactor(), 0.75f);
  Stage::MoveViewRectTo({300, 200, 480, 320});
  EXPECT_FLOAT_EQ(Stage::GetViewMoveFactor(), 1.0f);
}

TEST_F(ViewRectTest, SetViewRectWithStopEndsAMove) {
  Stage::MoveViewRectTo({400, 200, 480, 320});
  ASSERT_TRUE(Stage::SetViewRect({10, 10, 480, 320}, true));
  EXPECT_EQ(Stage::GetViewMoveFactor(), 0.0f);
  // Had the move survived, this step would take x from 10 to 107.5, a quarter of the way to 400.
  Stage::UpdateViewRect(0.25f);
  ExpectRect(Stage::GetViewRect(), {10, 10, 480, 320});
}

TEST_F(ViewRectTest, UpdateAppliesSizeLimitsAroundTheCentreAndBoardLimits) {
  // Smaller than the minimum: grows around its centre.
  Stage::SetMinViewRect({0, 0, 480, 320});
  // SetViewRect does not enforce the minimum size; UpdateViewRect does, even with a zero time
  // step. The centre is (420, 380), so the grown view starts at (420 - 240, 380 - 160) = (180,
  // 220).
  ASSERT_TRUE(Stage::SetViewRect({300, 300, 240, 160}, false));
  Stage::UpdateViewRect(0.0f);
  ExpectRect(Stage::GetViewRect(), {180, 220, 480, 320});
  // Larger than the world bounds, then kept on the board.
  Stage::SetWorldBounds({0, 0, 2048, 1536});
  ASSERT_TRUE(Stage::SetViewRect({600, 500, 1200, 900}, false));
  // The bounds are narrowed only after the view is set, since SetViewRect would otherwise have
  // clamped its position already.
  Stage::SetWorldBounds({0, 0, 1024, 768});
  Stage::UpdateViewRect(0.0f);
  ExpectRect(Stage::GetViewRect(), {0, 0, 1024, 768});
  // Off the board's far edge.
  Stage::SetWorldBounds({0, 0, 2048, 1536});
  // The world bounds of 2048 by 1536 allow this view, yet the update still pulls it back to 1024 -
  // 480 = 544 and 768 - 320 = 448. The board limit therefore holds separately from the world
  // bounds.
  ASSERT_TRUE(Stage::SetViewRect({800, 600, 480, 320}, false));
  Stage::UpdateViewRect(0.0f);
  ExpectRect(Stage::GetViewRect(), {544, 448, 480, 320});
}

TEST_F(ViewRectTest, CentreAndZoomPickTheirTargets) {
  Stage::SetMinViewRect({0, 0, 400, 300});
  // With true the target takes the minimum size, so x is 512 - 200 = 312; with false it keeps the
  // size of the current view, so x is 512 - 240 = 272.
  Stage::CentreViewOn(512, 384, true);
  ExpectRect(Stage::GetViewTarget(), {312, 234, 400, 300});
  Stage::CentreViewOn(512, 384, false);
  ExpectRect(Stage::GetViewTarget(), {272, 224, 480, 320});
  // The requested height of 200 is not kept: the target is 300 high, the minimum set above, and
  // still centred on (512, 384).
  Stage::ZoomViewOn(512, 384, {0, 0, 400, 200});
  ExpectRect(Stage::GetViewTarget(), {312, 234, 400, 300});
}

TEST_F(ViewRectTest, FitRect4x3AnswersTheLargestCentred4x3Rectangle) {
  struct Case {
    int x, y, w, h;
    ViewRect expected;
  };
  // Sizes come out as whole multiples of 4 by 3. For 7 by 3 one unit fits, and the spare width of
  // 3 is halved with integer division, so x is 5 + 1 = 6. A 3 by 3 area has no room for a unit and
  // gives an empty rectangle at its middle.
  const Case cases[] = {
      {0, 0, 1000, 600, {100, 0, 800, 600}},
      {0, 0, 1024, 768, {0, 0, 1024, 768}},
      {10, 20, 400, 600, {10, 170, 400, 300}},
      {5, 5, 7, 3, {6, 5, 4, 3}},
      {0, 0, 3, 3, {1, 1, 0, 0}},
  };
  for (const Case& c : cases) ExpectRect(Stage::FitRect4x3(c.x, c.y, c.w, c.h), c.expected);
}

TEST_F(ViewRectTest, ResetGoesHomeAtOnceOrSmoothly) {
  ASSERT_TRUE(Stage::SetViewRect({100, 100, 480, 320}, false));
  Stage::SetHomeViewRect();
  ASSERT_TRUE(Stage::SetViewRect({300, 300, 480, 320}, false));
  // A smooth reset only starts a move, so the view stays where it is until the next update; the
  // immediate one below also ends that move.
  Stage::ResetViewRect(true);
  ExpectRect(Stage::GetViewRect(), {300, 300, 480, 320});
  EXPECT_FLOAT_EQ(Stage::GetViewMoveFactor(), 1.0f);
  Stage::ResetViewRect(false);
  ExpectRect(Stage::GetViewRect(), {100, 100, 480, 320});
  EXPECT_EQ(Stage::GetViewMoveFactor(), 0.0f);
}

TEST_F(ViewRectTest, SavedLimitsComeBackWithoutTouchingTheView) {
  Stage::SaveViewLimits();
  Stage::SetWorldBounds({100, 100, 400, 300});
  Stage::SetMinViewRect({100, 100, 200, 150});
  // At 400 by 300 this view is smaller than the saved minimum of 480 by 320, so an unchanged
  // rectangle after the restore shows that only the limits were brought back.
  ASSERT_TRUE(Stage::SetViewRect({100, 100, 400, 300}, false));
  Stage::RestoreViewLimits();
  ExpectRect(Stage::GetWorldBounds(), {0, 0, 1024, 768});
  ExpectRect(Stage::GetMinViewRect(), {0, 0, 480, 320});
  ExpectRect(Stage::GetViewRect(), {100, 100, 400, 300});
}

// The view pushed on GL draws board coordinates on screen, clipped to the board.
TEST(ViewRectGl, ApplyPushesOnceAndClipsToTheBoard) {
  gltest::Frame frame(480, 320, 480, 320);
  ASSERT_TRUE(frame.ok()) << "no GL ES display";
  Stage::D3DInterface* r = frame.renderer;
  Stage::SetViewScreenSize(480, 320);
  // Painted in screen coordinates before the view is pushed, so that blue left at the end marks
  // pixels the scissor protected.
  r->FillRect({0, 0, 480, 320}, Color(0, 0, 255, 255), 0);

  // Twice the board fits the screen: the board is its top-left quarter.
  Stage::SetWorldBounds({0, 0, 2048, 1536});
  Stage::SetMinViewRect({0, 0, 480, 320});
  // The height is 2048 * 320 / 480, which keeps both axes at the same scale of 480 / 2048. The
  // 1024 by 768 board then covers 240 by 180 screen pixels.
  ASSERT_TRUE(Stage::SetViewRect({0, 0, 2048, 1365.333f}, true));
  GLint depth = 0;
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
  const GLint baseDepth = depth;
  Stage::ApplyViewTransform(true);
  // A repeated call must not push a second matrix, or the single pop later would leave the stack
  // one level too deep. Depths are compared with the starting one because the frame may already
  // have pushed its own.
  Stage::ApplyViewTransform(true);
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, baseDepth + 1);
  EXPECT_TRUE(r->IsScissorEnabled());
  r->FillRect({0, 0, 2048, 1536}, Color(255, 0, 0, 255), 0);    // the scissor keeps it on the board
  r->FillRect({512, 384, 512, 384}, Color(0, 255, 0, 255), 0);  // the board's lower-right quarter
  Stage::ApplyViewTransform(false);
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, baseDepth);
  EXPECT_FALSE(r->IsScissorEnabled());
  // Popping without a push must do nothing; the fixture's TearDown relies on this when a test
  // never applied the view.
  Stage::ApplyViewTransform(false);
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, baseDepth);

  const auto pixels = frame.ReadWindow();
  struct Probe {
    int x, y;
    gltest::Rgba want;
  };
  // The points straddle the board's edges at x = 240 and y = 180: 230 is red and 250 stays blue,
  // 170 is red and 190 stays blue. Green starts at (120, 90), where board point (512, 384) lands.
  const Probe probes[] = {
      {10, 10, {255, 0, 0, 255}},   {230, 10, {255, 0, 0, 255}},  {10, 170, {255, 0, 0, 255}},
      {200, 150, {0, 255, 0, 255}}, {130, 100, {0, 255, 0, 255}}, {250, 10, {0, 0, 255, 255}},
      {10, 190, {0, 0, 255, 255}},  {400, 300, {0, 0, 255, 255}},
  };
  for (const Probe& p : probes) {
    const gltest::Rgba got = frame.Pixel(pixels, p.x, p.y);
    EXPECT_TRUE(gltest::Near(got, p.want, 9))
        << "at (" << p.x << ", " << p.y << "): got " << gltest::Describe(got) << ", want "
        << gltest::Describe(p.want);
  }
  // This test has no fixture to reset the shared bounds, so it puts the normal board back itself.
  Stage::SetWorldBounds({0, 0, 1024, 768});
}

}  // namespace
