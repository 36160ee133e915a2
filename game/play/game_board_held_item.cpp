// The held belt-pack item as the boards ask for it: the belt pack keeps which
// slot is held; the item table gives its id and its picture node. The game
// board drags it with the pointer, over everything.
#include "game/app/belt_pack_items.h"
#include "game/app/profile_access.h"
#include "game/play/belt_pack_inventory.h"
#include "game/play/belt_pack_slots.h"
#include "game/play/game_board.h"
#include "game/screens/menus_widgets.h"

namespace {

constexpr char kTakenSound[] = "SOUND_BELTPACK_APPLY_TAKEN";
constexpr char kOverSound[] = "SOUND_BELTPACK_APPLY_OVER";
constexpr char kDroppedSound[] = "SOUND_BELTPACK_APPLY_DROPPED";
// In front of the board, the display and the belt pack.
constexpr float kHeldItemDepth = -500.0f;

const BeltPackItemInfo* HeldRecord(const Orix::BeltPackWidget* beltPack) {
  return beltPack != nullptr ? Orix::ItemInfo(beltPack->GetHeldIndex()) : nullptr;
}

}  // namespace

const std::string& Game_Board::HeldItemId() {
  const BeltPackItemInfo* record = HeldRecord(beltPack_.get());
  if (record == nullptr) {
    heldItemId_.clear();
  } else {
    heldItemId_ = record->id;
  }
  return heldItemId_;
}

void Game_Board::ReturnHeldItem(int n) {
  if (n < 0) {
    UseHeldItem();
    return;
  }
  if (HeldRecord(beltPack_.get()) == nullptr) return;
  beltPack_->SetHeld(-1);
  heldItemId_.clear();
}

void Game_Board::UseHeldItem() {
  const BeltPackItemInfo* record = HeldRecord(beltPack_.get());
  if (record == nullptr) return;
  const int index = beltPack_->GetHeldIndex();
  // Forgotten as held, the item's end is no drop to the next frame's drag.
  lastHeldIndex_ = -1;
  if (record->node) {
    ConsumeBeltPackItem(*record->node);
  } else {
    // An item without a picture leaves the inventory all the same.
    auto& inventory = EditCurrentProfile().inventory;
    std::erase_if(inventory, [&](const InventoryEntry& entry) { return entry.item == index; });
  }
  beltPack_->SetHeld(-1);
  heldItemId_.clear();
}

void Game_Board::UpdateHeldItem() {
  if (!beltPack_) return;
  const int held = beltPack_->GetHeldIndex();
  const int over = beltPack_->ItemNear(static_cast<int>(pointerX) - beltPack_->GetX(),
                                       static_cast<int>(pointerY) - beltPack_->GetY());
  if (held == lastHeldIndex_) {
    if (over != lastOverIndex_ && over >= 0 && over != held) PlayBeltPackSound(kOverSound);
  } else {
    PlayBeltPackSound(held != -1 ? kTakenSound : kDroppedSound);
  }
  if (const BeltPackItemInfo* record = HeldRecord(beltPack_.get())) {
    if (record->id != draggedItemId_) LockHud(true);
    draggedItemId_ = record->id;
    if (Orix::BeltPackItemNode* node = beltPack_->HeldNode()) node->pos = Vector3(pointerX, pointerY, kHeldItemDepth);
  } else {
    if (!draggedItemId_.empty()) LockHud(false);
    draggedItemId_.clear();
  }
  lastHeldIndex_ = held;
  lastOverIndex_ = over;
}

void Game_Board::PlayBeltPackSound(const char* id) {
  PlayMenuSound(id);
}
