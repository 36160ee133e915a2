#include "engine/sgx/sgx_widget.h"

#include "engine/sgx/sgx_draw_sort.h"
#include "engine/sgx/stage_render.h"
#include "framework/graphics.h"

namespace Orix {

namespace {

int TruncToInt(float v) {
  if (!(v == v)) return 0;
  if (v <= -2147483648.0f) return INT32_MIN;
  if (v >= 2147483647.0f) return INT32_MAX;
  return static_cast<int>(v);
}

}  // namespace

void SGxWidgetBase::DrawScene(Stage::Graphics* g, SGxNode* root) {
  if (g == nullptr) return;
  DrawSortVisitor visitor;
  const Stage::TRect<int>& clip = g->GetClipRect();
  const Stage::TRect<int> viewport(TruncToInt(static_cast<float>(clip.x) - g->GetTransX()),
                                   TruncToInt(static_cast<float>(clip.y) - g->GetTransY()), clip.width,
                                   clip.height);
  visitor.Begin(StepFor(accum), viewport);
  if (root != nullptr) {
    root->Accept(visitor);
  } else {
    AcceptScene(visitor);
  }
  visitor.Sort();
  accum = 0.0f;
  StageRender render(g);
  render.Begin();
  visitor.SendToRender(render);
  render.End();
}

}  // namespace Orix
