/*
 * Forwards belt pack input to the location being played and starts the wheel's dialog when that
 * item is taken. Board calls look up the active board afresh each time, so a popup opening or
 * closing between two calls changes which board they reach. Without a location, the questions
 * answer false and the other calls do nothing.
 */
#include "game/play/location_belt_pack_host.h"

#include <algorithm>

#include "game/app/player_profile.h"
#include "game/app/profile_access.h"
#include "game/play/level_board.h"
#include "game/play/location_board.h"
#include "game/screens/dialog_manager.h"

namespace {

BoardFX* ActiveEffects(LocationBoard* location) {
  Level_Board* board = location != nullptr ? location->ActiveBoard() : nullptr;
  return board != nullptr ? board->GetEffects().get() : nullptr;
}

}  // namespace

bool LocationBeltPackHost::HookTakes(int x, int y, bool down) {
  return location_ != nullptr && location_->OnMouseHook(x, y, down);
}

bool LocationBeltPackHost::DialogTakesPress(int x, int y) {
  return location_ != nullptr && location_->DialogTakesPress(x, y);
}

void LocationBeltPackHost::DialogTapped(int x, int y) {
  if (location_ != nullptr) location_->DialogTapped(x, y);
}

void LocationBeltPackHost::ReleaseOnActiveBoard(int x, int y, int button, int count) {
  Level_Board* board = location_ != nullptr ? location_->ActiveBoard() : nullptr;
  // The board takes points relative to its own corner: with the board at (100, 50), a release at
  // (130, 70) arrives as (30, 20).
  if (board != nullptr) board->MouseButtonUp(x - board->GetX(), y - board->GetY(), button, count);
}

void LocationBeltPackHost::SetActiveBoardDragging(bool dragging) {
  Level_Board* board = location_ != nullptr ? location_->ActiveBoard() : nullptr;
  if (board == nullptr) return;
  // The belt pack holds the pointer: the board hovers under it as if it were inside.
  if (dragging) board->pointerInside = true;
  // Ending a drag clears only this flag; pointerInside keeps its value.
  if (BoardFX* effects = board->GetEffects().get()) effects->dragging = dragging;
}

void LocationBeltPackHost::SkipActiveBoardRelease() {
  if (BoardFX* effects = ActiveEffects(location_)) effects->skipNextRelease = true;
}

void LocationBeltPackHost::ItemTaken(const std::string& id) {
  using GameDialog::DialogManager;
  if (id != DialogManager::kWheelItem || location_ == nullptr) return;
  DialogManager* dialogs = location_->GetDialogManager();
  Level_Board* level = location_->CurrentLevel();
  // Only an answer of 0 goes on; -1, not yet answered, stops here too.
  if (dialogs == nullptr || level == nullptr || CurrentProfile().progress.tutorialAnswer != 0) return;
  const std::string path = level->BoardDirectory() + DialogManager::kWheelDialog;
  const auto& pending = dialogs->GetPendingDialogs();
  const bool queued =
      std::any_of(pending.begin(), pending.end(), [&](const auto& p) { return p.name == path; });
  if (queued || dialogs->IsDialogActive(path, false)) return;
  // Reached only when the wheel's dialog is neither queued nor active, so clearing cannot drop it.
  dialogs->ClearPendingDialogs();
  dialogs->Skip(false);
  dialogs->StartDialog(path, false);
}
