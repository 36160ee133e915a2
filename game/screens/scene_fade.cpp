/*
 * Works out a colour that slides between two end colours and paints it over the board. The
 * constructor turns their difference into a rate per channel, Start arms a run, Update derives the
 * colour from the time left, and Draw fills the board with the rounded result.
 */
#include "game/screens/scene_fade.h"

#include <algorithm>
#include <cmath>

#include "engine/sgx/render.h"
#include "engine/sgx/sgx_context.h"
#include "framework/view_rect.h"

namespace {


float Clamp255(float value) {
  return std::max(0.0f, std::min(value, 255.0f));
}

SceneFade::Rgba ToRgba(const Color& colour) {
  return {{static_cast<float>(colour.r), static_cast<float>(colour.g), static_cast<float>(colour.b),
           static_cast<float>(colour.a)}};
}

}  // namespace

SceneFade::SceneFade(const Color& colourA, const Color& colourB, float duration, float z)
    : z_(z) {
  // The negated test also sends a NaN duration this way, ahead of the division below.
  if (!(duration > 0.0f)) {
    shown_ = ToRgba(colourB);
    return;
  }
  from_ = ToRgba(colourA);
  to_ = ToRgba(colourB);
  shown_ = from_;
  for (int i = 0; i < 4; ++i) step_.c[i] = Clamp255(Clamp255(to_.c[i] - from_.c[i]) / duration);
}

void SceneFade::Start(float remaining, bool reverse) {
  remaining_ = remaining;
  active_ = true;
  reverse_ = reverse;
}

void SceneFade::Update(float dt) {
  if (!active_) return;
  if (remaining_ > 0.0f) {
    remaining_ = std::max(remaining_ - dt, 0.0f);
    // Example: alpha 0 to 255 over 2 gives a step of 127.5. With 1.5 left, d is 191.25: a forward
    // run shows 191 on its way to 0, a reverse one 64 on its way to 255.
    for (int i = 0; i < 4; ++i) {
      const float d = Clamp255(step_.c[i] * remaining_);
      shown_.c[i] = Clamp255(reverse_ ? to_.c[i] - d : from_.c[i] + d);
    }
  }
  // The max above yields exactly 0 at the end, so equality is enough.
  if (remaining_ == 0.0f) active_ = false;
}

Color SceneFade::GetShown() const {
  return Color(static_cast<int32_t>(std::lround(shown_.c[0])), static_cast<int32_t>(std::lround(shown_.c[1])),
               static_cast<int32_t>(std::lround(shown_.c[2])), static_cast<int32_t>(std::lround(shown_.c[3])));
}

void SceneFade::Draw(Orix::Render& render, const Orix::SGxContext& context) {
  const Color shown = GetShown();
  // An idle node with visible alpha is still painted, so a finished fade keeps covering the board.
  if (!active_ && shown.a == 0) return;
  render.PushState();
  render.SetDrawMode(0);
  render.SetColorizeImages(true);
  render.SetColor(shown);
  render.FillRect(context.pos.x, context.pos.y, Stage::kBoardWidth, Stage::kBoardHeight);
  render.PopState();
}
