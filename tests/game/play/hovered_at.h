// What a hidden-object level's hover finds under a point of the screen, as
// it does under a finger before a tap is let go; and a view that puts one of
// its labelled objects under a point.
#pragma once

#include <string>

#include "framework/view_rect.h"
#include "game/app/screen_size.h"
#include "game/play/board_normal_fx.h"
#include "game/play/game_object_normal.h"
#include "game/play/level_board.h"

namespace hovertest {

// The top-most object under the point, and in plain the one a tap acts on;
// null without a hidden-object mode.
inline GameObject* HoveredAt(Level_Board& level, const Stage::Point2f& at, GameObject** plain = nullptr) {
  level.MouseEnter();
  level.MouseMove(static_cast<int>(at.x) - level.GetX(), static_cast<int>(at.y) - level.GetY());
  auto* rules = dynamic_cast<BoardNormalFX*>(level.GetEffects().get());
  if (rules == nullptr) return nullptr;
  rules->RefreshHover(level, static_cast<int>(level.scenePoint.x), static_cast<int>(level.scenePoint.y));
  if (plain != nullptr) *plain = rules->ObjectUnderPointer(false);
  return rules->ObjectUnderPointer(true);
}

// The object whose label shows under the point, as the game board picks it:
// the top-most one, or the plain one when only that has a label.
inline GameObject* LabelledAt(Level_Board& level, const Stage::Point2f& at) {
  GameObject* plain = nullptr;
  GameObject* top = HoveredAt(level, at, &plain);
  return top != nullptr && !top->GetTooltipText().empty() ? top : plain;
}

// Moves the level's view (zoomed in as far as it goes, or less) so that one
// of its labelled objects lies under the point; its label, "" when none can.
// Lasting: only one that a tap leaves where it is (a quest, a character).
inline std::string PutALabelledObjectUnder(Level_Board& level, const Stage::Point2f& at, bool lasting = false) {
  for (const float width : {480.0f, 640.0f, 800.0f}) {
    for (const auto& object : level.GetNormalObjects()) {
      if (object->GetTooltipText().empty() || object->GetState() != GameObjectNormal::kActive) continue;
      if (lasting && object->GetKind() != kQuestObj && object->GetKind() != kCharacterObj) continue;
      const Stage::TRect<int> bounds = object->GetBounds();
      const float height = width * Stage::kBoardHeight / Stage::kBoardWidth;
      const float x = static_cast<float>(bounds.x + bounds.width / 2) - at.x * width / ScreenSize::width;
      const float y = static_cast<float>(bounds.y + bounds.height / 2) - at.y * height / ScreenSize::height;
      Stage::SetViewRect(Stage::ViewRect(x, y, width, height), true);
      if (LabelledAt(level, at) == object.get()) return object->GetTooltipText();
    }
  }
  return "";
}

}  // namespace hovertest
