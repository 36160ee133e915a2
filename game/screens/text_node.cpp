/*
 * Draws a framed text window as a scene node and records the screen rectangle it covered. Render
 * empties that rectangle first and fills it after the window is drawn, so GetDrawnRect speaks for
 * the latest Render call alone. A node made from a TextDesc has no window: it keeps the
 * description and draws nothing.
 */
#include "game/screens/text_node.h"

#include <cmath>

#include "engine/sgx/render.h"
#include "engine/sgx/sgx_context.h"
#include "engine/sgx/stage_render.h"
#include "framework/graphics.h"

namespace GameDialog {

CTextNode::CTextNode(std::unique_ptr<InfoWindowRenderer> window, bool particles)
    : Orix::SGxSprite(nullptr, false, false), window_(std::move(window)), particles_(particles) {}

CTextNode::CTextNode(const ::TextDesc& text) : Orix::SGxSprite(nullptr, false, false), text_(text) {}

CTextNode::~CTextNode() = default;

void CTextNode::Render(Orix::Render& render, const Orix::SGxContext& context) {
  drawnRect_ = Stage::TRect<int>();
  if (!window_) return;
  // A colour link above the node wins over the node's own colour.
  const Color colour = context.color.a != 255 || context.color.r != 255 || context.color.g != 255 ||
                               context.color.b != 255
                           ? context.color
                           : colour_;
  if (colour.a == 0) return;
  auto* stage = dynamic_cast<Orix::StageRender*>(&render);
  if (stage == nullptr || stage->g == nullptr) return;
  Stage::Graphics* g = stage->g;
  g->PushState();
  g->SetColorizeImages(true);
  g->SetColor(colour);
  window_->Draw(g, context.pos.x, context.pos.y);
  // As the window places itself: its integer halves around the point.
  drawnRect_ = Stage::TRect<int>(
      static_cast<int>(std::floor(context.pos.x + g->GetTransX())) - window_->GetWidth() / 2,
      static_cast<int>(std::floor(context.pos.y + g->GetTransY())) - window_->GetHeight() / 2, window_->GetWidth(),
      window_->GetHeight());
  g->PopState();
}

void CTextNode::UpdateParams(float step) {
  Orix::SGxSprite::UpdateParams(step);
  if (window_) window_->Update(step);
}

}  // namespace GameDialog
