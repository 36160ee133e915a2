/*
 * Keeps a single view rectangle in static state and turns it into a scale-and-offset matrix plus
 * its inverse. The view changes solely through SetViewRect, which clamps it and rebuilds both
 * matrices. A smooth move just records a target and a factor; UpdateViewRect must then be called
 * repeatedly to carry it out through SetViewRect. ApplyViewTransform lends the current matrix to
 * GL in push and pop pairs.
 */
#include "framework/view_rect.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>

#include "framework/app_base.h"
#include "framework/gl_renderer.h"

namespace Stage {

namespace {

struct ViewState {
  ViewRect view{0.0f, 0.0f, 480.0f, 320.0f};
  ViewRect target{0.0f, 0.0f, 480.0f, 320.0f};
  // The share of the move still to go: 1 falls to 0, and at 0 UpdateViewRect ignores the target.
  float moveFactor = 0.0f;
  ViewRect minView{0.0f, 0.0f, 480.0f, 320.0f};
  // The screen, until a board sets the world it shows.
  ViewRect bounds{0.0f, 0.0f, 480.0f, 320.0f};
  ViewRect home{0.0f, 0.0f, 480.0f, 320.0f};
  ViewRect savedBounds{0.0f, 0.0f, 480.0f, 320.0f};
  ViewRect savedMinView{0.0f, 0.0f, 480.0f, 320.0f};
  Matrix3 matrix{true};
  Matrix3 inverse{true};
  bool applied = false;
  int screenWidth = 480;
  int screenHeight = 320;
};

// Built on first use, so calls from other files' static initialisers find it ready.
ViewState& State() {
  static ViewState state;
  return state;
}

// Keeps the size; the far-edge test uses the unclamped position.
ViewRect ClampIntoBounds(const ViewRect& rect) {
  const ViewRect& b = State().bounds;
  ViewRect r = rect;
  r.x = std::max(rect.x, b.x);
  r.y = std::max(rect.y, b.y);
  // With bounds 0 to 1024, a rectangle 480 wide at 700 would end at 1180, so x becomes 544. This
  // test comes second and therefore overrides the near edge.
  if (rect.x + rect.width > b.x + b.width) r.x = b.x + b.width - rect.width;
  if (rect.y + rect.height > b.y + b.height) r.y = b.y + b.height - rect.height;
  return r;
}

float Lerp(float a, float b, float s) {
  return a + (b - a) * s;
}

}  // namespace

const ViewRect& GetViewRect() {
  return State().view;
}

bool SetViewRect(const ViewRect& rect, bool stop) {
  // A zero or NaN size would give a matrix that cannot be inverted. The test stands before the
  // first write, so a refusal leaves the state as it was.
  if (rect.width == 0.0f || rect.height == 0.0f || std::isnan(rect.width) || std::isnan(rect.height)) {
    return false;
  }
  ViewState& s = State();
  s.view = ClampIntoBounds(rect);
  const float sx = static_cast<float>(GetViewScreenWidth()) / s.view.width;
  const float sy = static_cast<float>(GetViewScreenHeight()) / s.view.height;
  s.matrix.LoadIdentity();
  // A 512x384 view at (256, 192) on a 1024x768 screen gives sx 2 and an x offset of -512: board x
  // 256 maps to 0 and 768 to 1024.
  s.matrix.m00 = sx;
  s.matrix.m11 = sy;
  s.matrix.m02 = -sx * s.view.x;
  s.matrix.m12 = -sy * s.view.y;
  s.inverse = s.matrix.Inverse();
  if (stop) s.moveFactor = 0.0f;
  return true;
}

void MoveViewRectTo(const ViewRect& rect) {
  ViewState& s = State();
  const ViewRect clamped = ClampIntoBounds(rect);
  // Starting again sets the factor back to 1, so a caller that repeats its target each frame would
  // hold the move near its beginning.
  if (clamped == s.target && s.moveFactor > 0.0f) return;
  s.target = clamped;
  s.moveFactor = 1.0f;
}

void CentreViewOn(int x, int y, bool defaultSize) {
  const ViewRect& size = defaultSize ? State().minView : State().view;
  const float w = size.width;
  const float h = size.height;
  MoveViewRectTo({static_cast<float>(x) - w / 2.0f, static_cast<float>(y) - h / 2.0f, w, h});
}

void ZoomViewOn(int x, int y, const ViewRect& rect) {
  // The larger quotient makes both sides fit: 800x300 gives max(200, 100) = 200, hence 800x600.
  const float s = std::max(rect.width / 4.0f, rect.height / 3.0f);
  MoveViewRectTo({static_cast<float>(x) - 2.0f * s, static_cast<float>(y) - 1.5f * s, 4.0f * s, 3.0f * s});
}

ViewRect FitRect4x3(int x, int y, int width, int height) {
  // Integer division rounds down: 1000x700 gives s 233, so 932x699 at an offset of (34, 0). Under
  // 4 wide or 3 high the result is empty, which SetViewRect refuses.
  const int s = std::min(width / 4, height / 3);
  const int w = std::min(width, 4 * s);
  const int h = std::min(height, 3 * s);
  return {static_cast<float>(x + (width - w) / 2), static_cast<float>(y + (height - h) / 2),
          static_cast<float>(w), static_cast<float>(h)};
}

TRect<int> BoardRectOnScreen(int x, int y, int width, int height) {
  const Matrix3& view = State().matrix;
  // Two opposite corners suffice because the matrix has no rotation. The size is truncated from
  // the unrounded difference: corners at 10.6 and 20.4 give x 10 and width 9.
  const Point2f from = view.MulPoint(Point2f{static_cast<float>(x), static_cast<float>(y)});
  const Point2f to = view.MulPoint(Point2f{static_cast<float>(x + width), static_cast<float>(y + height)});
  return TRect<int>(static_cast<int>(from.x), static_cast<int>(from.y), static_cast<int>(to.x - from.x),
                    static_cast<int>(to.y - from.y));
}

void ResetViewRect(bool smooth) {
  const ViewRect home = State().home;
  if (smooth) {
    MoveViewRectTo(home);
  } else {
    SetViewRect(home, true);
  }
}

void UpdateViewRect(float elapsed) {
  ViewState& s = State();
  ViewRect r = s.view;
  if (s.moveFactor > 0.0f) {
    s.moveFactor = std::max(s.moveFactor - elapsed, 0.0f);
    // The blend starts from the current view, not from where the move began, so it speeds up.
    // Steps of 0.25 give t 0.25, 0.5, 0.75 and 1, leaving 75%, 37.5%, about 9% and none of the
    // distance.
    const float t = 1.0f - s.moveFactor;
    const float cx = Lerp(r.x + r.width * 0.5f, s.target.x + s.target.width * 0.5f, t);
    const float cy = Lerp(r.y + r.height * 0.5f, s.target.y + s.target.height * 0.5f, t);
    r.width = Lerp(r.width, s.target.width, t);
    r.height = Lerp(r.height, s.target.height, t);
    r.x = cx - r.width * 0.5f;
    r.y = cy - r.height * 0.5f;
  }
  // Size limits keep the centre.
  const float width = std::min(std::max(r.width, s.minView.width), s.bounds.width);
  // Bounds narrower than the minimum view win, being applied last. A width of 400 raised to 480
  // shifts x by -40.
  if (width != r.width) {
    r.x += (r.width - width) * 0.5f;
    r.width = width;
  }
  const float height = std::min(std::max(r.height, s.minView.height), s.bounds.height);
  if (height != r.height) {
    r.y += (r.height - height) * 0.5f;
    r.height = height;
  }

  if (r.x < 0.0f) {
    r.x = 0.0f;
  } else if (r.x + r.width > kBoardWidth) {
    r.x = kBoardWidth - r.width;
  }
  if (r.y < 0.0f) {
    r.y = 0.0f;
  } else if (r.y + r.height > kBoardHeight) {
    r.y = kBoardHeight - r.height;
  }
  // Passing false keeps the factor, or the first step would end the move. This also runs without a
  // move, so changed size limits take hold at the next update.
  if (r != s.view) SetViewRect(r, false);
}

void ApplyViewTransform(bool on) {
  ViewState& s = State();
  // Keeps pushes and pops paired; a repeated call would unbalance the projection stack.
  if (on == s.applied) return;
  if (on) {
    const Matrix3& m = s.matrix;
    // GL reads the array column by column, so the offsets m02 and m12 belong in the last group of
    // four.
    const GLfloat gl[16] = {m.m00, m.m10, 0.0f, m.m20,  //
                            m.m01, m.m11, 0.0f, m.m21,  //
                            0.0f,  0.0f,  1.0f, 0.0f,   //
                            m.m02, m.m12, 0.0f, m.m22};
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMultMatrixf(gl);
    glMatrixMode(GL_MODELVIEW);

    const Point2f topLeft = m.MulPoint({0.0f, 0.0f});
    const Point2f bottomRight = m.MulPoint({kBoardWidth, kBoardHeight});
    const int left = std::max(static_cast<int>(topLeft.x), 0);
    const int top = std::max(static_cast<int>(topLeft.y), 0);
    const int right = std::min(static_cast<int>(bottomRight.x), GetViewScreenWidth());
    const int bottom = std::min(static_cast<int>(bottomRight.y), GetViewScreenHeight());
    // A board wholly off the screen would give a negative size; it becomes an empty clip instead.
    const TRect<int> clip(left, top, std::max(right - left, 0), std::max(bottom - top, 0));
    if (gD3DInterface) gD3DInterface->SetClipRect(&clip);
  } else {
    if (gD3DInterface) gD3DInterface->SetClipRect(nullptr);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
  }
  s.applied = on;
}

void ResetClipToScreen() {
  // The pushed matrix and the applied flag stay, so a later ApplyViewTransform(false) still pops.
  if (gD3DInterface) gD3DInterface->SetClipRect(nullptr);
}

void SetHomeViewRect() {
  State().home = State().view;
}

const ViewRect& GetHomeViewRect() {
  return State().home;
}

void SetMinViewRect(const ViewRect& rect) {
  State().minView = rect;
}

const ViewRect& GetMinViewRect() {
  return State().minView;
}

void SetWorldBounds(const ViewRect& rect) {
  // The view and a running move's target stay as they are; the new bounds count from the next
  // clamp.
  State().bounds = rect;
}

const ViewRect& GetWorldBounds() {
  return State().bounds;
}

void SaveViewLimits() {
  ViewState& s = State();
  s.savedBounds = s.bounds;
  s.savedMinView = s.minView;
}

void RestoreViewLimits() {
  ViewState& s = State();
  s.bounds = s.savedBounds;
  s.minView = s.savedMinView;
}

const ViewRect& GetViewTarget() {
  return State().target;
}

float GetViewMoveFactor() {
  return State().moveFactor;
}

const Matrix3& GetViewMatrix() {
  return State().matrix;
}

const Matrix3& GetInverseViewMatrix() {
  return State().inverse;
}

bool IsViewTransformApplied() {
  return State().applied;
}

void SetViewScreenSize(int width, int height) {
  // The matrix keeps its old scale until the next successful SetViewRect.
  State().screenWidth = width;
  State().screenHeight = height;
}

int GetViewScreenWidth() {
  const AppBase* app = AppBase::Get();
  return app ? app->GetLogicalWidth() : State().screenWidth;
}

int GetViewScreenHeight() {
  const AppBase* app = AppBase::Get();
  return app ? app->GetLogicalHeight() : State().screenHeight;
}

}  // namespace Stage
