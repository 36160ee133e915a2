/*
 * Turns a container's frame and openness into a black alpha, then fills the board around the frame
 * with four translucent bands. Show just stores the values that Draw reads, so a moved frame or
 * changed openness takes effect through another Show.
 */
#include "game/play/container_shade.h"

#include <algorithm>
#include <cmath>

#include "engine/sgx/render.h"
#include "engine/sgx/sgx_context.h"
#include "framework/view_rect.h"

void ContainerShade::Show(const Stage::TRect<int>& frame, float openness) {
  frame_ = frame;
  // Half open gives 0.5 * 150 = 75; an openness outside 0 to 1 is held to the ends.
  alpha_ = std::clamp(static_cast<int>(std::lround(openness * kDarkness)), 0, kDarkness);
}

void ContainerShade::Draw(Orix::Render& render, const Orix::SGxContext& context) {
  if (alpha_ == 0) return;
  // The board beside the frame, in four bands: above, below, left, right.
  const float left = context.pos.x, top = context.pos.y;
  const float width = Stage::kBoardWidth, height = Stage::kBoardHeight;
  // Clamped to the board, with right and bottom never before left and top, so no band gets a
  // negative size when the frame reaches past an edge.
  const float frameLeft = std::clamp(static_cast<float>(frame_.x), 0.0f, width);
  const float frameTop = std::clamp(static_cast<float>(frame_.y), 0.0f, height);
  const float frameRight = std::clamp(static_cast<float>(frame_.x + frame_.width), frameLeft, width);
  const float frameBottom = std::clamp(static_cast<float>(frame_.y + frame_.height), frameTop, height);
  render.PushState();
  render.SetDrawMode(0);
  render.SetColorizeImages(true);
  render.SetColor(Color(0, 0, 0, alpha_));
  render.FillRect(left, top, width, frameTop);
  render.FillRect(left, top + frameBottom, width, height - frameBottom);
  render.FillRect(left, top + frameTop, frameLeft, frameBottom - frameTop);
  render.FillRect(left + frameRight, top + frameTop, width - frameRight, frameBottom - frameTop);
  render.PopState();
}
