// The belt pack's row of item slots and the animations of its items: units
// arriving (spinning up where they were given, then flying to their slot),
// a held unit flying home, and full sets of ingredients spiralling into the
// merge point to become their merge result. The slots follow the current
// profile's inventory (oldest entry first) at every synchronisation; the
// group visit draws the resting items and the flying units, all in screen
// coordinates (the held unit's node is the game board's to move and draw).
//
// At most kMaxSlots entries show: the first (oldest) ones. An entry past them
// stays in the inventory and takes a slot, arriving like a new item, as soon
// as an earlier entry leaves.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <vector>

#include "engine/sgx/sgx_node.h"
#include "engine/vector.h"
#include "framework/gc_refable.h"
#include "game/app/belt_pack_item_node.h"

struct BeltPackItemInfo;
struct InventoryEntry;

namespace Orix {

// The game's table record of an item index; null outside the table.
BeltPackItemInfo* ItemInfo(int32_t item);

class ItemsSlots;
struct ItemSlot;

// One running animation of a slot, with a node of its own (drawn while it
// runs). Update answers whether it still runs; Done runs once after that.
class ItemSlotAnima : public GCRefable {
 public:
  // Joins the slot's list; node null: a copy of the slot's item node.
  ItemSlotAnima(ItemSlot& slot, BeltPackItemNode* node);
  virtual bool Update(ItemsSlots& slots, ItemSlot& slot, float seconds) = 0;
  virtual void Done(ItemsSlots& slots, ItemSlot& slot) = 0;

  BeltPackItemNode& Node() { return *node_; }

 protected:
  float elapsed_ = 0.0f;

 private:
  boost::intrusive_ptr<BeltPackItemNode> node_;
};
using ItemSlotAnimaPtr = boost::intrusive_ptr<ItemSlotAnima>;

// A unit spins up from where it was given (0.8 s), then flies to its slot.
class ItemAppear : public ItemSlotAnima {
 public:
  static constexpr float kDuration = 0.8f;
  explicit ItemAppear(ItemSlot& slot);
  bool Update(ItemsSlots& slots, ItemSlot& slot, float seconds) override;
  void Done(ItemsSlots& slots, ItemSlot& slot) override;
};

// A unit flies along a curve to the slot's screen position; landing counts
// it among the slot's displayed units.
class ItemFlyToSlot : public ItemSlotAnima {
 public:
  ItemFlyToSlot(ItemsSlots& slots, ItemSlot& slot, BeltPackItemNode* node);
  bool Update(ItemsSlots& slots, ItemSlot& slot, float seconds) override;
  void Done(ItemsSlots& slots, ItemSlot& slot) override;

  float GetDuration() const { return duration_; }

 private:
  Vector2 p0_, p1_, p2_, p3_;
  float duration_;
  float spin_;
  float bump_;
};

// The first flight of a unit that has just appeared.
class ItemFlyToSlot1stTime : public ItemFlyToSlot {
 public:
  // Tells the achievements which item arrived.
  ItemFlyToSlot1stTime(ItemsSlots& slots, ItemSlot& slot, BeltPackItemNode* node);
};

// One unit of a merging slot spirals into the merge point; passing a small
// part of its way sends the slot's next unit after it.
class ItemFlyToMerge : public ItemSlotAnima {
 public:
  ItemFlyToMerge(ItemsSlots& slots, ItemSlot& slot);
  bool Update(ItemsSlots& slots, ItemSlot& slot, float seconds) override;
  void Done(ItemsSlots& slots, ItemSlot& slot) override;

 private:
  Vector2 direction_;
  float radius_;
  float duration_;
  float totalAngle_;
  float nextUnitAt_;
};

struct ItemSlot {
  enum Flags : uint32_t { kHeld = 1, kHovered = 2, kMerging = 4 };

  std::vector<ItemSlotAnimaPtr> animas;  // in creation order
  boost::intrusive_ptr<BeltPackItemNode> itemNode;
  // At the slot's screen position; draws the resting item through the item
  // node's scale link.
  boost::intrusive_ptr<SGxPosition> homeNode;
  uint32_t flags = 0;
  int32_t item = -1;
  int32_t displayedUnits = 0;
  int32_t appearedUnits = 0;
  int32_t mergedUnits = 0;
  float appearTimer = 0.0f;
  Vector3 home;  // in the widget's coordinates

  int32_t RunningAnimas() const { return static_cast<int32_t>(animas.size()); }
};

class ItemsSlots : public SGxGroup {
 public:
  static constexpr int kMaxSlots = 16;
  static constexpr float kSlotDepth = -10.0f;
  static constexpr float kHoveredDepth = -11.0f;
  static constexpr float kAppearInterval = 0.1f;
  static constexpr float kTimerSlack = 1e-4f;
  static constexpr float kHoverScale = 1.15f;
  static constexpr float kMergeRise = 100.0f;
  // A slot's side, and the step from one slot to the next, on a screen this wide.
  static constexpr int SlotSide(int screenWidth) { return 92 * screenWidth / 1024; }

  struct Merge {
    int32_t target = -1;  // the merge result's item, -1 none
    int32_t slotsLeft = 0;
    int32_t unitsMerged = 0;
    Vector2 point;
  };

  ItemsSlots();
  ~ItemsSlots() override;

  // The row from the widget's rectangle; raise lifts a slot that shows a
  // counter (half the ascent of the belt pack's font).
  void Layout(int x, int y, int width, int height, int raise);
  // Follows the inventory: slots of entries that left go, new entries get a
  // slot (arriving, or placed at once when instant), merges and automatic
  // removals start, hover scales and animations advance by seconds.
  void Synchronise(const std::vector<InventoryEntry>& inventory, float seconds, bool instant);

  // -1 releases. A previously held unit flies home (or is counted back at
  // once when it did not move); a ReadOnly item is never held.
  void SetHeld(int32_t index);
  // The slot with units nearest to the point (x, y in the widget's
  // coordinates) within 65 units, unless it is busy, held or merging; -1.
  int32_t SlotNear(float x, float y) const;
  // The slot that has shown an item nearest to the point within the same
  // 65 units, whatever it is doing; -1 none.
  int32_t SlotUnder(float x, float y) const;
  void SetHovered(int32_t index);

  int32_t Count() const { return static_cast<int32_t>(slots_.size()); }
  ItemSlot* At(int32_t index);
  const ItemSlot* At(int32_t index) const;
  int32_t GetHeld() const { return held_; }
  int32_t GetHovered() const { return hovered_; }
  const Merge& GetMerge() const { return merge_; }
  bool IsBusy() const;
  // Widget origin + home position.
  Vector2 ScreenPosition(const ItemSlot& slot) const;
  // The slot whose item has that table index, or null.
  const ItemSlot* FindItem(int32_t item) const;
  // True when the slot's item needs a counter.
  bool NeedsCounter(const ItemSlot& slot) const;

  void VisitChildren(SGxVisitor& visitor) override;

  Merge& EditMerge() { return merge_; }
  int Width() const { return width_; }

 private:
  // The slot nearest to the point within 65 units among those that count.
  int32_t Nearest(float x, float y, bool (*counts)(const ItemSlot&)) const;
  void UpdateHome(ItemSlot& slot, int32_t index, int32_t count) const;
  void StartArrival(ItemSlot& slot);
  void RemoveSlot(int32_t index);
  void DetectMerge();
  void StartMerge(const std::vector<int32_t>& members, int32_t target);
  void RemoveFullSets();
  void Animate(float seconds);

  std::vector<ItemSlot> slots_;
  int32_t held_ = -1;
  int32_t hovered_ = -1;
  Merge merge_;
  Vector2 origin_;
  int width_ = 0;
  int height_ = 0;
  int raise_ = 0;
};

}  // namespace Orix
