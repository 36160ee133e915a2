// The process-wide view rectangle over the 1024x768 board of a location: the
// part of the board on screen, in board units, kept inside the world bounds
// and the board, set at once or moved smoothly toward a target. Its matrix
// maps board coordinates to logical screen coordinates and can be pushed on
// the GL projection with a scissor around the board. The game's boards own
// the values; this module owns the arithmetic. Game fiber only.
#pragma once

#include "framework/matrix3.h"
#include "framework/stage_rect.h"

namespace Stage {

using ViewRect = TRect<float>;

constexpr float kBoardWidth = 1024.0f;
constexpr float kBoardHeight = 768.0f;

const ViewRect& GetViewRect();
// Sets the view at once, clamped into the world bounds, and rebuilds the view
// matrix; stop ends a running move. A rectangle of zero width or height has
// no matrix: it is refused (false) and nothing changes.
bool SetViewRect(const ViewRect& rect, bool stop);
// Starts a smooth move toward the rectangle clamped into the world bounds;
// the same target again during a move changes nothing.
void MoveViewRectTo(const ViewRect& rect);
// Moves so that (x, y) is the centre; the size of the minimum view rectangle
// when defaultSize is set, else the current size.
void CentreViewOn(int x, int y, bool defaultSize);
// Moves to the smallest 4:3 size that holds rect's size, centred on (x, y).
void ZoomViewOn(int x, int y, const ViewRect& rect);
// The largest 4:3 rectangle inside (x, y, width, height), centred, in whole units.
ViewRect FitRect4x3(int x, int y, int width, int height);
// A rectangle of the board as the current view shows it on the logical screen.
TRect<int> BoardRectOnScreen(int x, int y, int width, int height);
// Back to the home rectangle: as a move when smooth, else at once.
void ResetViewRect(bool smooth);
// Advances a running move by elapsed (the move takes 1.0 in total) and keeps
// the view within the size limits and the board.
void UpdateViewRect(float elapsed);
// Pushes (on) or pops (off) the view matrix on the GL projection and sets or
// removes the renderer's scissor around the board; a repeat does nothing.
void ApplyViewTransform(bool on);
// The renderer clips to the whole screen again (a level shown anew draws
// unclipped by what the one before it left set).
void ResetClipToScreen();

// The current view becomes the home rectangle.
void SetHomeViewRect();
const ViewRect& GetHomeViewRect();
void SetMinViewRect(const ViewRect& rect);
const ViewRect& GetMinViewRect();
void SetWorldBounds(const ViewRect& rect);
const ViewRect& GetWorldBounds();
// One saved slot each for the world bounds and the minimum view rectangle.
void SaveViewLimits();
void RestoreViewLimits();

const ViewRect& GetViewTarget();
// 1.0 when a move starts, 0 when none runs.
float GetViewMoveFactor();
const Matrix3& GetViewMatrix();
const Matrix3& GetInverseViewMatrix();
bool IsViewTransformApplied();

// The logical screen the view maps to: the application's logical size while
// an application exists, else this size (480x320 at start).
void SetViewScreenSize(int width, int height);
int GetViewScreenWidth();
int GetViewScreenHeight();

}  // namespace Stage
