/*
 * Looks the item up by id, adds units to the current profile and moves the item's picture node.
 */
#include "game/play/belt_pack_grant.h"

#include "framework/view_rect.h"
#include "game/app/belt_pack_items.h"
#include "game/app/profile_access.h"
#include "game/play/belt_pack_inventory.h"

namespace {

constexpr float kItemDepth = -500.0f;

}  // namespace

bool GiveBeltPackItem(const std::string& id, int count, float x, float y) {
  BeltPackItemTable* table = GameBeltPackItems();
  if (id.empty() || table == nullptr) return false;
  const int32_t index = FindBeltPackItem(*table, id);
  if (index < 0) return false;
  BeltPackItemInfo& item = (*table)[static_cast<size_t>(index)];
  InventoryAdd(EditCurrentProfile(), index, count, item.MaxCount);
  if (!item.node) return false;
  const Stage::Point2f at = Stage::GetViewMatrix().MulPoint(Stage::Point2f{x, y});
  // Synchronise takes this same node for a new slot and copies its position, so the arrival
  // animation starts here.
  item.node->pos = Vector3(at.x, at.y, kItemDepth);
  return true;
}
