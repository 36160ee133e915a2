/*
 * Builds one frame per call: a visitor gathers the scene's draws, sorts them and sends them
 * through a render made for this call.
 */
#include "engine/sgx/sgx_widget.h"

#include "engine/sgx/sgx_draw_sort.h"
#include "engine/sgx/stage_render.h"
#include "framework/float_to_int.h"
#include "framework/graphics.h"

namespace Orix {

namespace {

}  // namespace

void SGxWidgetBase::DrawScene(Stage::Graphics* g, SGxNode* root) {
  if (g == nullptr) return;
  DrawSortVisitor visitor;
  const Stage::TRect<int>& clip = g->GetClipRect();
  // Takes the translation off the clip to get scene coordinates: clip x 100 under translation 30
  // gives viewport x 70.
  const Stage::TRect<int> viewport(Stage::TruncateToInt(static_cast<float>(clip.x) - g->GetTransX()),
                                   Stage::TruncateToInt(static_cast<float>(clip.y) - g->GetTransY()), clip.width,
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
