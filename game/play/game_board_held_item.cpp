// The held belt-pack item as the boards ask for it: the belt pack keeps which
// slot is held; the item table gives its id and its picture node.
#include "game/app/belt_pack_items.h"
#include "game/app/profile_access.h"
#include "game/play/belt_pack_inventory.h"
#include "game/play/belt_pack_slots.h"
#include "game/play/game_board.h"

namespace {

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
  const BeltPackItemInfo* record = HeldRecord(beltPack_.get());
  if (record == nullptr) return;
  const int index = beltPack_->GetHeldIndex();
  if (n < 0) {
    if (record->node) {
      ConsumeBeltPackItem(*record->node);
    } else {
      // An item without a picture leaves the inventory all the same.
      auto& inventory = EditCurrentProfile().inventory;
      std::erase_if(inventory, [&](const InventoryEntry& entry) { return entry.item == index; });
    }
  }
  beltPack_->SetHeld(-1);
  heldItemId_.clear();
}
