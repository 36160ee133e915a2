// The rules that change the player's belt-pack inventory: adding units up to
// an item's limit and using an item up, which gives its replacement item.
// Inventory entries index the game's belt-pack item table; their order is the
// belt pack's (oldest first).
#pragma once

#include <cstdint>

struct PlayerProfile;

namespace Orix {
class BeltPackItemNode;
}

// Adds up to n units of the item and answers how many were added: nothing
// for n < 1; a new entry holds min(n, max) units when max is not negative;
// an existing entry ends at min(count + n, max), so the answer is negative
// when it held more than max. Callers pass the item's MaxCount as max.
int32_t InventoryAdd(PlayerProfile& profile, int32_t item, int32_t n, int32_t max);

// Removes the current profile's entry of the node's item, all units at once;
// then, when the item names a replacement ("fenix") found in the table, that
// item gets one unit and its picture takes the used node's place. The
// replacement's index, or -1 when none was given.
int32_t ConsumeBeltPackItem(const Orix::BeltPackItemNode& node);
