// The game board's pointer: which cursor it shows and which object it has
// stayed over (for that object's popup).
#include <algorithm>
#include <limits>

#include "framework/app_base.h"
#include "framework/string_utils.h"
#include "framework/view_rect.h"
#include "framework/widget_manager.h"
#include "game/app/game_app.h"
#include "game/app/game_objects_desc.h"
#include "game/app/screen_size.h"
#include "game/play/game_board.h"
#include "game/play/game_object.h"
#include "game/play/game_object_normal.h"
#include "game/play/level_board.h"
#include "game/play/location_board.h"
#include "game/screens/filling_button.h"
#include "game/screens/window_frames.h"

int Game_Board::CursorForBoard(const std::string& cursorId) {
  int number = 0;
  if (!Stage::StringToInt(cursorId, &number)) return Stage::AppBase::kCursorNormal;
  // -1 and -2 mean the plain cursor; ids the application has no image for too.
  if (number < 0 || number >= Stage::AppBase::kCursorImageCount) return Stage::AppBase::kCursorNormal;
  return number;
}

int Game_Board::ChooseCursor() const {
  if (beltPack_ && beltPack_->IsBusy()) return Stage::AppBase::kCursorNormal;
  if (beltPack_ && beltPack_->GetHeldIndex() != -1) return Stage::AppBase::kCursorDrag;
  if (beltPack_ && beltPack_->GetOverIndex() != -1) return Stage::AppBase::kCursorHand;
  if (!location_ || location_->IsPaused()) return Stage::AppBase::kCursorNormal;
  const GameDialog::DialogManager* dialogs = location_->GetDialogManager();
  if (dialogs && dialogs->IsElementAt(static_cast<int>(pointerX), static_cast<int>(pointerY))) {
    return Stage::AppBase::kCursorNormal;
  }
  const Level_Board* active = location_->ActiveBoard();
  return active ? CursorForBoard(active->GetInfo().board.cursorId.str()) : Stage::AppBase::kCursorNormal;
}

void Game_Board::UpdateCursor() {
  Stage::AppBase* app = Stage::AppBase::Get();
  if (!app) return;
  const int cursor = ChooseCursor();
  // The custom cursor belongs to whoever set it.
  if (app->GetCursor() != Stage::AppBase::kCursorCustom && app->GetCursor() != cursor) app->SetCursor(cursor);
}

bool Game_Board::PressWasTheBoards(const Level_Board& active) const {
  const Stage::AppBase* app = Stage::AppBase::Get();
  const Stage::WidgetManager* manager = app != nullptr ? app->GetWidgetManager() : nullptr;
  if (manager == nullptr) return true;
  // A label answers a press the board itself took (or the belt pack, whose
  // held item the board hovers under): not one a window, a button or a
  // dialog took or was given, whatever that uncovered or showed under the
  // resting pointer, nor the press that showed this board.
  const Stage::Widget* taker = manager->GetSeriesTaker();
  return taker == &active || (taker != nullptr && taker == beltPack_.get());
}

GameObject* Game_Board::HoverTarget() const {
  if (!location_ || location_->completed) return nullptr;
  const Level_Board* active = location_->ActiveBoard();
  // A pinch moves the view under the fingers: nothing is hovered meanwhile.
  if (!active || active->pinching || !PressWasTheBoards(*active)) return nullptr;
  const BoardFXPtr& effects = active->GetEffects();
  if (!effects) return nullptr;
  // The board's hovered objects are the ones last seen under the pointer:
  // while the pointer is off the board (on a button of the display, under
  // the menu, outside the window) none of them is under it now.
  int x = 0, y = 0;
  if (!active->PointerOnBoard(&x, &y)) return nullptr;
  GameObject* target = effects->ObjectUnderPointer(true);
  GameObject* plain = effects->ObjectUnderPointer(false);
  const bool targetSilent = !target || target->GetTooltipText().empty();
  if (targetSilent && plain && !plain->GetTooltipText().empty()) target = plain;
  return target;
}

void Game_Board::DismissHoverPopup() {
  hoverTime = 0.0f;
  lastHovered_ = nullptr;
  const Stage::AppBase* app = Stage::AppBase::Get();
  if (app == nullptr) return;
  const Stage::WidgetManager* manager = app->GetWidgetManager();
  hoverDismissal_ = {true, manager->GetLastMouseX(), manager->GetLastMouseY(), manager->GetPressCount()};
}

void Game_Board::TrackHover(float dt) {
  if (location_ && location_->completed) return;
  if (hoverDismissal_.on) {
    const Stage::AppBase* app = Stage::AppBase::Get();
    const Stage::WidgetManager* manager = app ? app->GetWidgetManager() : nullptr;
    hoverDismissal_.on = manager != nullptr && manager->GetLastMouseX() == hoverDismissal_.x &&
                         manager->GetLastMouseY() == hoverDismissal_.y &&
                         manager->GetPressCount() == hoverDismissal_.presses;
  }
  GameObject* target = hoverDismissal_.on ? nullptr : HoverTarget();
  if (!target) {
    hoverTime = 0.0f;
    lastHovered_ = nullptr;
    return;
  }
  hoverTime = target == lastHovered_ ? hoverTime + dt : dt;
  lastHovered_ = target;
}

float Game_Board::HoverPopupDelay(GameObject* object) {
  const auto* normal = dynamic_cast<const GameObjectNormal*>(object);
  const GameObjectDesc* description = normal ? normal->GetDescription() : nullptr;
  // Only hidden objects have popups.
  return description ? description->popupDelay : std::numeric_limits<float>::infinity();
}

bool Game_Board::IsHoverPopupShown() const {
  if (!location_ || location_->IsPaused() || location_->completed || !lastHovered_) return false;
  const GameDialog::DialogManager* dialogs = location_->GetDialogManager();
  if (dialogs && dialogs->IsElementAt(static_cast<int>(pointerX), static_cast<int>(pointerY))) return false;
  return hoverTime >= HoverPopupDelay(lastHovered_) && !lastHovered_->GetTooltipText().empty();
}

void Game_Board::DrawHoverPopup(Stage::Graphics* g) {
  if (!IsHoverPopupShown()) return;
  const std::string& text = lastHovered_->GetTooltipText();
  if (!hoverPopup_ || text != hoverPopupText_) {
    const GameApp* app = GameApp::Get();
    const WindowFrames* frames = app ? app->GetWindowFrames().get() : nullptr;
    if (!frames) return;
    hoverPopupText_ = text;
    hoverPopup_ = frames->CreateTextWindow(kWindowTextFrame, text, true, kHoverPopupFont, Stage::TRect<int>(),
                                           std::string(), 0.0f, kAlignCentre, false);
    if (!hoverPopup_) return;
  }
  const PopupPlacement at = PlaceHoverPopup(hoverPopup_->GetWidth(), hoverPopup_->GetHeight());
  hoverPopup_->Draw(g, at.x, at.y);
}

PopupPlacement Game_Board::PlaceHoverPopup(int width, int height) const {
  return PlacePopup(width, height, pointerX, pointerY, ScreenSize::width, ScreenSize::height,
                    static_cast<int>(kHoverPopupGap), PopupKeepClear(), PopupRatherClear());
}

Stage::TRect<int> Game_Board::OnScreen(const Stage::Widget& widget) const {
  // Widgets are placed in their parent's coordinates.
  Stage::TRect<int> r = widget.GetRect();
  for (const auto* parent = dynamic_cast<const Stage::Widget*>(widget.GetParent()); parent && parent != this;
       parent = dynamic_cast<const Stage::Widget*>(parent->GetParent())) {
    r.x += parent->GetX();
    r.y += parent->GetY();
  }
  return r;
}

Stage::TRect<int> Game_Board::BeltPackStrip() const {
  if (!beltPack_ || !beltPack_->GetParent()) return {};
  Stage::TRect<int> pack = OnScreen(*beltPack_);
  const Stage::TRect<int> background = beltPack_->BackgroundRect();
  pack.width = std::max(pack.width, background.width);
  pack.height = std::max(pack.height, background.height);
  return pack;
}

bool Game_Board::BeltPackAt(int x, int y) const {
  if (!beltPack_ || !beltPack_->GetParent() || !beltPack_->IsVisible() || beltPack_->IsDisabled())
    return false;
  const Stage::TPoint<int> at = GetAbsPos(beltPack_.get());
  return beltPack_->IsPointVisible(x - at.x, y - at.y);
}

std::vector<Stage::TRect<int>> Game_Board::PopupKeepClear() const {
  std::vector<Stage::TRect<int>> rects;
  if (hud_) {
    const Stage::Widget* buttons[] = {hud_->GetMenuButton(), hud_->GetHintButton(), hud_->GetSkipButton()};
    for (const Stage::Widget* button : buttons) {
      if (button && button->GetParent()) rects.push_back(OnScreen(*button));
    }
  }
  if (const Stage::TRect<int> pack = BeltPackStrip(); pack.width > 0) rects.push_back(pack);
  if (const GameDialog::DialogManager* dialogs = location_ ? location_->GetDialogManager() : nullptr) {
    for (const Stage::TRect<int>& text : dialogs->ShownTextRects()) rects.push_back(text);
  }
  // The rails of the panel frame the screen: a popup over them looks cut
  // at the screen's edge.
  if (upgrade_) {
    for (const CUpgradeGUI::BorderSprite& rail : upgrade_->GetBorders())
      rects.emplace_back(rail.x, rail.y, rail.source.width, rail.source.height);
  }
  // The living things of the scene stay in sight too: the characters and
  // the water the fish swim in.
  const Level_Board* level = location_ ? location_->ActiveBoard() : nullptr;
  if (level == nullptr) return rects;
  for (const auto& object : level->GetNormalObjects()) {
    if (object->GetKind() != kCharacterObj || object->GetState() != GameObjectNormal::kActive) continue;
    const Stage::TRect<int> bounds = object->GetBounds();
    rects.push_back(Stage::BoardRectOnScreen(bounds.x, bounds.y, bounds.width, bounds.height));
  }
  for (const AquariumArea& area : level->GetInfo().board.aquarium.areas)
    rects.push_back(Stage::BoardRectOnScreen(area.rect[0], area.rect[1], area.rect[2], area.rect[3]));
  return rects;
}

std::vector<Stage::TRect<int>> Game_Board::PopupRatherClear() const {
  std::vector<Stage::TRect<int>> rects;
  const auto onScreen = [](GameObject& object) {
    const Stage::TRect<int> bounds = object.GetBounds();
    return Stage::BoardRectOnScreen(bounds.x, bounds.y, bounds.width, bounds.height);
  };
  if (lastHovered_) rects.push_back(onScreen(*lastHovered_));
  const Level_Board* level = location_ ? location_->ActiveBoard() : nullptr;
  if (level == nullptr) return rects;
  for (const auto& object : level->GetNormalObjects()) {
    if (object->GetState() != GameObjectNormal::kActive || !object->CanBeFound(false)) continue;
    const GameObjectNormal* container = object->Container();
    if (container != nullptr && !container->open) continue;
    rects.push_back(onScreen(*object));
  }
  return rects;
}
