/*
 * Adds units to a profile's entries under a limit, and uses up a whole entry in exchange for one
 * unit of its replacement, which goes through the same adding.
 */
#include "game/play/belt_pack_inventory.h"

#include <algorithm>

#include "game/app/belt_pack_items.h"
#include "game/app/player_profile.h"
#include "game/app/profile_access.h"

int32_t InventoryAdd(PlayerProfile& profile, int32_t item, int32_t n, int32_t max) {
  if (n < 1) return 0;
  auto entry = std::find_if(profile.inventory.begin(), profile.inventory.end(),
                            [item](const InventoryEntry& held) { return held.item == item; });
  if (entry == profile.inventory.end()) {
    // A negative max means no limit; with max 5 and n 8 the entry starts at 5.
    const int32_t added = max >= 0 && max < n ? max : n;
    profile.inventory.push_back({item, added});
    return added;
  }
  // 64-bit so that a count far below max cannot overflow the difference.
  const int32_t added = max < 0 ? n : static_cast<int32_t>(std::min<int64_t>(int64_t{max} - entry->count, n));
  // The clamp matters without a limit, where count + n can leave the 32-bit range.
  entry->count =
      static_cast<int32_t>(std::clamp<int64_t>(int64_t{entry->count} + added, INT32_MIN, INT32_MAX));
  return added;
}

int32_t ConsumeBeltPackItem(const Orix::BeltPackItemNode& node) {
  if (!EraseInventoryEntry(node.GetItemIndex())) return -1;
  const BeltPackItemInfo* used = BeltPackItemOf(node);
  BeltPackItemTable* table = GameBeltPackItems();
  if (used == nullptr || table == nullptr || used->fenix.empty()) return -1;
  const int32_t fenix = FindBeltPackItem(*table, used->fenix);
  if (fenix < 0) return -1;
  BeltPackItemInfo& replacement = (*table)[fenix];
  // Moved so that a new slot's arrival starts where the used item was.
  if (replacement.node) replacement.node->pos = node.pos;
  InventoryAdd(EditCurrentProfile(), fenix, 1, replacement.MaxCount);
  return fenix;
}
