/*
 * Keeps the row of belt-pack slots in step with the inventory and runs the animations of its
 * units. Synchronise is called with the time passed: it matches slots to entries, starts arrivals,
 * looks for a merge and for full sets, then animates. A new unit goes through ItemAppear and
 * ItemFlyToSlot1stTime; appearedUnits counts it from the start, displayedUnits only once it rests
 * in the slot. Held, flying and merging units are missing from displayedUnits, so the two counts
 * are equal when a slot is at rest.
 */
#include "game/play/belt_pack_slots.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/random.h"
#include "game/app/achievement_events.h"
#include "game/app/belt_pack_items.h"
#include "game/app/player_profile.h"
#include "game/app/profile_access.h"
#include "game/app/screen_size.h"
#include "game/play/belt_pack_inventory.h"

namespace Orix {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kHoverRadiusSquared = 4225.0f;  // 65 units
constexpr float kMovedSquared = 0.1f;

// The middle value, used as a clamp that works with the bounds in either order: Median(0.1, 0.4,
// 0.7) is 0.4, and Median(0.1, 0.9, 0.7) is 0.7.
float Median(float a, float b, float c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

void SetAngle(BeltPackItemNode& node, float angle) {
  node.Rotation().cosine = std::cos(angle);
  node.Rotation().sine = std::sin(angle);
}

void SetScale(BeltPackItemNode& node, float scale) {
  node.Scale().scale = Vector2(scale, scale);
}

// The copy shares the picture under the colour node but has its own position, angle and scale, so
// it can fly while the slot's node rests. The caller takes ownership.
BeltPackItemNode* CopyOf(const BeltPackItemNode& node) {
  auto* copy = new BeltPackItemNode(node.GetItemIndex(), const_cast<BeltPackItemNode&>(node).DiffuseColor().child.get());
  copy->pos = node.pos;
  return copy;
}

}  // namespace

BeltPackItemInfo* ItemInfo(int32_t item) {
  BeltPackItemTable* table = GameBeltPackItems();
  if (table == nullptr || item < 0 || static_cast<size_t>(item) >= table->size()) return nullptr;
  return &(*table)[static_cast<size_t>(item)];
}

// The new animation hands itself to the slot's list, which owns it; that is why callers use new
// and drop the result. Without a node it flies a copy, so slot.itemNode must be set by then.
ItemSlotAnima::ItemSlotAnima(ItemSlot& slot, BeltPackItemNode* node)
    : node_(node != nullptr ? node : CopyOf(*slot.itemNode)) {
  slot.animas.emplace_back(this);
}

ItemAppear::ItemAppear(ItemSlot& slot) : ItemSlotAnima(slot, nullptr) {
  SetAngle(Node(), kTwoPi);
  SetScale(Node(), 0.1f);
}

// Turns once while growing from 0.1 to 1.5, with a scale of 0.8 at 0.25 s, then shrinks at a rate
// that meets 1 at 0.8 s. The last branch sets exact end values, since a frame rarely ends right on
// kDuration.
bool ItemAppear::Update(ItemsSlots&, ItemSlot&, float seconds) {
  elapsed_ += seconds;
  const float t = elapsed_;
  if (t < 0.5f) {
    const float u = 2.0f * t;
    SetAngle(Node(), (1.0f - u) * kTwoPi);
    SetScale(Node(), 0.1f + (1.5f - 0.1f) * u);
  } else if (t < kDuration) {
    SetAngle(Node(), 0.0f);
    SetScale(Node(), 1.5f + (1.0f - 1.5f) * (t - 0.5f) / 0.3f);
  } else {
    SetAngle(Node(), 0.0f);
    SetScale(Node(), 1.0f);
  }
  return t < kDuration;
}

void ItemAppear::Done(ItemsSlots& slots, ItemSlot& slot) {
  new ItemFlyToSlot1stTime(slots, slot, &Node());
}

// The path is a cubic curve that leaves level and comes in vertically, as p1_ shares p0_'s height
// and p2_ the slot's x. The target is read once, so a slot that shifts later does not bend it.
ItemFlyToSlot::ItemFlyToSlot(ItemsSlots& slots, ItemSlot& slot, BeltPackItemNode* node)
    : ItemSlotAnima(slot, node) {
  const auto w = static_cast<float>(ScreenSize::width);
  const auto h = static_cast<float>(ScreenSize::height);
  p0_ = Vector2(Node().pos.x, Node().pos.y);
  p3_ = slots.ScreenPosition(slot);
  const float d = std::hypot(p3_.x - p0_.x, p3_.y - p0_.y);
  const bool leftwards = p3_.x < p0_.x;
  const float s = leftwards ? -1.0f : 1.0f;
  p1_ = Vector2(p0_.x + Median(-p0_.x, s * 0.3f * d, w - p0_.x), p0_.y);
  p2_ = Vector2(p3_.x, p3_.y + Median(-p3_.y, -0.4f * d, p3_.y - h));
  const float speed = w * 2000.0f / 1024.0f;
  // At width 1024 the speed is 2000, so 800 units take 0.4 s; the lower limit also keeps Update
  // from dividing by zero.
  duration_ = Median(0.1f, d / speed, 0.7f);
  spin_ = duration_ < 0.15f ? 0.0f : (leftwards ? -kTwoPi : kTwoPi);
  bump_ = 0.25f + 3.0f * duration_;
}

ItemFlyToSlot1stTime::ItemFlyToSlot1stTime(ItemsSlots& slots, ItemSlot& slot, BeltPackItemNode* node)
    : ItemFlyToSlot(slots, slot, node) {
  // Only a first arrival counts as collected; a held unit that returns uses the plain
  // ItemFlyToSlot.
  if (AchievementEvents* achievements = GameAchievements()) achievements->OnItemCollected(slot.item);
}

bool ItemFlyToSlot::Update(ItemsSlots&, ItemSlot&, float seconds) {
  elapsed_ += seconds;
  const float u = Median(0.0f, elapsed_ / duration_, 1.0f);
  // Eases in and out: a quarter of the time gives e = 0.16. The scale peaks at 1 + bump_ halfway
  // and is 1 again at the end.
  const float e = 3.0f * u * u - 2.0f * u * u * u;
  const float a = 1.0f - e;
  const float b0 = a * a * a, b1 = 3.0f * a * a * e, b2 = 3.0f * a * e * e, b3 = e * e * e;
  Node().pos = Vector3(b0 * p0_.x + b1 * p1_.x + b2 * p2_.x + b3 * p3_.x,
                       b0 * p0_.y + b1 * p1_.y + b2 * p2_.y + b3 * p3_.y, ItemsSlots::kSlotDepth);
  SetAngle(Node(), e * spin_);
  SetScale(Node(), 1.0f + 4.0f * e * (1.0f - e) * bump_);
  return elapsed_ < duration_;
}

void ItemFlyToSlot::Done(ItemsSlots&, ItemSlot& slot) {
  ++slot.displayedUnits;
}

ItemFlyToMerge::ItemFlyToMerge(ItemsSlots& slots, ItemSlot& slot) : ItemSlotAnima(slot, nullptr) {
  slot.flags |= ItemSlot::kMerging;
  --slot.displayedUnits;
  // Later units fly faster.
  const float share = static_cast<float>(slot.RunningAnimas() + slot.mergedUnits - 1) * 0.8f + 1.0f;
  duration_ = RandF(0.8f, 1.0f) / share;
  const Vector2& centre = slots.GetMerge().point;
  const float dx = std::trunc(Node().pos.x - centre.x);
  const float dy = std::trunc(Node().pos.y - centre.y);
  radius_ = std::hypot(dx, dy);
  // A unit that starts at the centre has no direction; zeros avoid the division and keep it there.
  direction_ = radius_ > 0.0f ? Vector2(dx / radius_, dy / radius_) : Vector2(0.0f, 0.0f);
  totalAngle_ = RandF(2.5f, 3.5f) * kTwoPi;
  nextUnitAt_ = RandF(0.08f, 0.1f);
}

// Circles the merge point while closing in from radius_ to 5, faster and faster as s is u squared:
// from 200, half the time gives s = 0.25 and a distance of 151.25.
bool ItemFlyToMerge::Update(ItemsSlots& slots, ItemSlot& slot, float seconds) {
  elapsed_ += seconds;
  const float u = Median(0.0f, elapsed_ / duration_, 1.0f);
  const float s = u * u;
  const float angle = s * totalAngle_;
  const float distance = s * 5.0f + (1.0f - s) * radius_;
  const Vector2& centre = slots.GetMerge().point;
  const float c = std::cos(angle), n = std::sin(angle);
  Node().pos = Vector3(centre.x + (direction_.x * c - direction_.y * n) * distance,
                       centre.y + (direction_.x * n + direction_.y * c) * distance, ItemsSlots::kSlotDepth);
  SetAngle(Node(), angle);
  SetScale(Node(), s * 0.15f + (1.0f - s) * 1.2f);
  if (u >= nextUnitAt_) {
    // Each unit launches the next from the same slot until none rests there. A frame long enough
    // to finish this one still does so, as the test comes before the return.
    if (slot.displayedUnits > 0) new ItemFlyToMerge(slots, slot);
    nextUnitAt_ = 3.0f;  // once only
  }
  return u < 1.0f;
}

void ItemFlyToMerge::Done(ItemsSlots& slots, ItemSlot& slot) {
  ++slot.mergedUnits;
  ItemsSlots::Merge& merge = slots.EditMerge();
  ++merge.unitsMerged;
  // The slot is finished only when every unit that appeared has arrived; its entry goes now, and
  // the slot itself at the next Synchronise.
  if (slot.mergedUnits != slot.appearedUnits) return;
  --merge.slotsLeft;
  EraseInventoryEntry(slot.item);
  if (merge.slotsLeft > 0) return;
  if (BeltPackItemInfo* child = ItemInfo(merge.target)) {
    InventoryAdd(EditCurrentProfile(), merge.target, 1, child->MaxCount);
    if (child->node) child->node->pos = Vector3(merge.point.x, merge.point.y, ItemsSlots::kSlotDepth);
  }
  merge.target = -1;
}

ItemsSlots::ItemsSlots() = default;
ItemsSlots::~ItemsSlots() = default;

void ItemsSlots::Layout(int x, int y, int width, int height, int raise) {
  origin_ = Vector2(static_cast<float>(x), static_cast<float>(y));
  width_ = width;
  height_ = height;
  raise_ = raise;
  for (int32_t i = 0; i < Count(); ++i) UpdateHome(slots_[static_cast<size_t>(i)], i, Count());
}

bool ItemsSlots::NeedsCounter(const ItemSlot& slot) const {
  const BeltPackItemInfo* info = ItemInfo(slot.item);
  return (info != nullptr && info->count > 1) || slot.displayedUnits > 1;
}

// Index 0, the oldest entry, lies rightmost: with three slots at width 1024, x is 46 plus two
// sides for index 0 and 46 for index 2. The count is passed in because Synchronise lays slots out
// before the row has its final length. homeNode must exist.
void ItemsSlots::UpdateHome(ItemSlot& slot, int32_t index, int32_t count) const {
  const int w = ScreenSize::width;
  const int k = ScreenSize::retina ? 0 : ScreenSize::height / 256;
  const int x = 46 * w / 1024 + SlotSide(w) * (count - 1 - index);
  const int y = height_ / 2 - k - (NeedsCounter(slot) ? raise_ : 0);
  slot.home = Vector3(static_cast<float>(x), static_cast<float>(y), slot.home.z);
  const Vector2 screen = ScreenPosition(slot);
  slot.homeNode->pos = Vector3(screen.x, screen.y, slot.home.z);
}

Vector2 ItemsSlots::ScreenPosition(const ItemSlot& slot) const {
  return Vector2(origin_.x + slot.home.x, origin_.y + slot.home.y);
}

ItemSlot* ItemsSlots::At(int32_t index) {
  return index >= 0 && index < Count() ? &slots_[static_cast<size_t>(index)] : nullptr;
}

const ItemSlot* ItemsSlots::At(int32_t index) const {
  return index >= 0 && index < Count() ? &slots_[static_cast<size_t>(index)] : nullptr;
}

const ItemSlot* ItemsSlots::FindItem(int32_t item) const {
  const auto found = std::find_if(slots_.begin(), slots_.end(), [item](const ItemSlot& s) { return s.item == item; });
  return found != slots_.end() ? &*found : nullptr;
}

bool ItemsSlots::IsBusy() const {
  return merge_.target >= 0 ||
         std::any_of(slots_.begin(), slots_.end(), [](const ItemSlot& s) { return !s.animas.empty(); });
}

void ItemsSlots::StartArrival(ItemSlot& slot) {
  new ItemAppear(slot);
  ++slot.appearedUnits;
  slot.appearTimer = kAppearInterval;
}

void ItemsSlots::RemoveSlot(int32_t index) {
  // Indices shift, so the hover is dropped until SetHovered names a slot again.
  hovered_ = -1;
  // The held unit's entry left (it was used): nothing flies home.
  if (held_ == index)
    held_ = -1;
  else if (held_ > index)
    --held_;
  slots_.erase(slots_.begin() + index);
}

void ItemsSlots::Synchronise(const std::vector<InventoryEntry>& inventory, float seconds, bool instant) {
  const auto shown = static_cast<int32_t>(std::min<size_t>(inventory.size(), kMaxSlots));
  int32_t e = 0;
  int32_t i = 0;
  // Both lists keep the same order, so a mismatch means the slot's entry is gone. Slots A B C
  // against entries A C D: A stays, B is removed, C moves up, and D is appended below.
  while (i < Count() && e < shown) {
    ItemSlot& slot = slots_[static_cast<size_t>(i)];
    const InventoryEntry& entry = inventory[static_cast<size_t>(e)];
    if (slot.item != entry.item) {
      RemoveSlot(i);  // its entry left the inventory here
      continue;
    }
    UpdateHome(slot, i, shown);
    slot.appearTimer = std::max(0.0f, slot.appearTimer - seconds);
    // Frame times in hundredths do not add up exactly: a unit every tenth of
    // a second, not a frame later now and then.
    if (slot.appearTimer < kTimerSlack) slot.appearTimer = 0.0f;
    if (slot.appearedUnits < entry.count && slot.appearTimer == 0.0f) StartArrival(slot);
    ++i;
    ++e;
  }
  // The slots from shown on are cut next; a held one among them must be released while its slot
  // still exists.
  if (shown <= held_) SetHeld(-1);
  while (Count() > shown) RemoveSlot(Count() - 1);
  for (; e < shown; ++e) {
    const InventoryEntry& entry = inventory[static_cast<size_t>(e)];
    ItemSlot& slot = slots_.emplace_back();
    slot.item = entry.item;
    const BeltPackItemInfo* info = ItemInfo(entry.item);
    // An item without a picture still takes its place in the row.
    slot.itemNode = info != nullptr && info->node ? info->node : new BeltPackItemNode(entry.item, nullptr);
    slot.home.z = kSlotDepth;
    // Places the item's scale node on its own, so resting units are drawn at home wherever
    // itemNode has been taken.
    slot.homeNode = new SGxPosition(&slot.itemNode->Scale(), Vector3());
    if (instant) {
      slot.appearedUnits = slot.displayedUnits = entry.count;
      UpdateHome(slot, Count() - 1, shown);
      const Vector2 screen = ScreenPosition(slot);
      slot.itemNode->pos = Vector3(screen.x, screen.y, kSlotDepth);
    } else {
      UpdateHome(slot, Count() - 1, shown);
      StartArrival(slot);
    }
  }
  if (merge_.target < 0) DetectMerge();
  // This step and the next can change the profile's inventory, so they run after the loops that
  // read the entries; the row follows at the next call.
  RemoveFullSets();
  Animate(seconds);
}

void ItemsSlots::DetectMerge() {
  // A unit in flight or in the hand makes the two counts differ, so such a slot waits.
  const auto candidate = [](const ItemSlot& slot, const BeltPackItemInfo* info) {
    return info != nullptr && (slot.flags & ItemSlot::kMerging) == 0 && slot.displayedUnits == slot.appearedUnits &&
           info->childIndex >= 0 && slot.displayedUnits >= info->count;
  };
  std::vector<bool> grouped(slots_.size(), false);
  for (size_t first = 0; first < slots_.size(); ++first) {
    const BeltPackItemInfo* info = ItemInfo(slots_[first].item);
    if (grouped[first] || !candidate(slots_[first], info)) continue;
    std::vector<int32_t> group{static_cast<int32_t>(first)};
    grouped[first] = true;
    for (size_t later = first + 1; later < slots_.size(); ++later) {
      const BeltPackItemInfo* other = ItemInfo(slots_[later].item);
      if (grouped[later] || !candidate(slots_[later], other) || other->childIndex != info->childIndex) continue;
      group.push_back(static_cast<int32_t>(later));
      grouped[later] = true;
    }
    const BeltPackItemInfo* child = ItemInfo(info->childIndex);
    // The group needs exactly as many slots as the child has ingredients: with ingredientCount 3,
    // two ready slots do nothing. Only the first full group starts.
    if (child != nullptr && static_cast<int32_t>(group.size()) == child->ingredientCount) {
      StartMerge(group, info->childIndex);
      return;
    }
  }
}

void ItemsSlots::StartMerge(const std::vector<int32_t>& members, int32_t target) {
  merge_.target = target;
  merge_.slotsLeft = static_cast<int32_t>(members.size());
  merge_.unitsMerged = 0;
  Vector2 sum;
  for (int32_t index : members) {
    const Vector2 p = ScreenPosition(slots_[static_cast<size_t>(index)]);
    sum.x += p.x;
    sum.y += p.y;
  }
  const auto n = static_cast<float>(members.size());
  // The point has to be set before the first ItemFlyToMerge, whose constructor reads it. Homes at
  // x 100 and 200 give 150; members must not be empty.
  merge_.point = Vector2(sum.x / n, sum.y / n - kMergeRise);
  for (int32_t index : members) {
    ItemSlot& slot = slots_[static_cast<size_t>(index)];
    const Vector2 p = ScreenPosition(slot);
    slot.itemNode->pos = Vector3(p.x, p.y, kSlotDepth);
    slot.mergedUnits = 0;
    new ItemFlyToMerge(*this, slot);
  }
}

void ItemsSlots::RemoveFullSets() {
  for (ItemSlot& slot : slots_) {
    const BeltPackItemInfo* info = ItemInfo(slot.item);
    if (info == nullptr || !info->AutoDestroyPack || info->childIndex >= 0) continue;
    if (slot.displayedUnits != slot.appearedUnits || slot.displayedUnits < info->count) continue;
    // Changes the inventory but not slots_, so the loop can go on; the slot stays until the next
    // call.
    ConsumeBeltPackItem(*slot.itemNode);
  }
}

void ItemsSlots::Animate(float seconds) {
  for (int32_t i = 0; i < Count(); ++i) {
    ItemSlot& slot = slots_[static_cast<size_t>(i)];
    if (slot.appearedUnits <= 0) continue;
    const bool hovered = i == hovered_;
    slot.home.z = hovered ? kHoveredDepth : kSlotDepth;
    slot.homeNode->pos.z = slot.home.z;
    Vector2& scale = slot.itemNode->Scale().scale;
    // Grows or shrinks by 2 a second within its limits, so 0.05 s changes it by 0.1. A flight of
    // itemNode itself sets its own scale after this.
    const float s = hovered ? std::min(scale.x + 2.0f * seconds, kHoverScale) : std::max(scale.x - 2.0f * seconds, 1.0f);
    scale = Vector2(s, s);
    // New animations made here run from the next update on.
    const std::vector<ItemSlotAnimaPtr> running = slot.animas;
    for (const ItemSlotAnimaPtr& anima : running) {
      if (anima->Update(*this, slot, seconds)) continue;
      anima->Done(*this, slot);
      // Looked up again because Update and Done may have added to the list; running keeps the
      // animation alive until the loop ends.
      slot.animas.erase(std::find(slot.animas.begin(), slot.animas.end(), anima));
    }
  }
}

void ItemsSlots::SetHeld(int32_t index) {
  if (index == held_) return;
  if (ItemSlot* previous = At(held_)) {
    previous->flags &= ~ItemSlot::kHeld;
    const Vector2 home = ScreenPosition(*previous);
    const float dx = previous->itemNode->pos.x - home.x, dy = previous->itemNode->pos.y - home.y;
    // itemNode itself flies back and Done adds the unit to displayedUnits; a unit that has hardly
    // moved is added at once.
    if (dx * dx + dy * dy >= kMovedSquared)
      new ItemFlyToSlot(*this, *previous, previous->itemNode.get());
    else
      ++previous->displayedUnits;
  }
  held_ = -1;
  ItemSlot* slot = At(index);
  const BeltPackItemInfo* info = slot != nullptr ? ItemInfo(slot->item) : nullptr;
  if (slot == nullptr || slot->displayedUnits <= 0 || (info != nullptr && info->ReadOnly)) return;
  held_ = index;
  slot->flags |= ItemSlot::kHeld;
  --slot->displayedUnits;
  // The held unit starts where it rested; the board moves it from there.
  const Vector2 home = ScreenPosition(*slot);
  slot->itemNode->pos = Vector3(home.x, home.y, kSlotDepth);
}

// Takes row coordinates, as home is relative to origin_. A distance of exactly 65 does not count,
// and of two equally near slots the one with the higher index wins.
int32_t ItemsSlots::Nearest(float x, float y, bool (*counts)(const ItemSlot&)) const {
  int32_t best = -1;
  float bestDistance = kHoverRadiusSquared;
  for (int32_t i = Count() - 1; i >= 0; --i) {
    const ItemSlot& slot = slots_[static_cast<size_t>(i)];
    if (!counts(slot)) continue;
    const float dx = slot.home.x - x, dy = slot.home.y - y;
    const float distance = dx * dx + dy * dy;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

int32_t ItemsSlots::SlotUnder(float x, float y) const {
  return Nearest(x, y, [](const ItemSlot& slot) { return slot.appearedUnits > 0; });
}

int32_t ItemsSlots::SlotNear(float x, float y) const {
  const int32_t best = Nearest(x, y, [](const ItemSlot& slot) { return slot.displayedUnits > 0; });
  // When the nearest slot is busy the answer is -1; the next nearest is not tried.
  const ItemSlot* slot = At(best);
  if (slot == nullptr || !slot->animas.empty() || (slot->flags & (ItemSlot::kHeld | ItemSlot::kMerging)) != 0)
    return -1;
  return best;
}

void ItemsSlots::SetHovered(int32_t index) {
  if (index == hovered_) return;
  if (ItemSlot* old = At(hovered_)) old->flags &= ~ItemSlot::kHovered;
  hovered_ = At(index) != nullptr ? index : -1;
  if (ItemSlot* slot = At(hovered_)) slot->flags |= ItemSlot::kHovered;
}

void ItemsSlots::VisitChildren(SGxVisitor& visitor) {
  for (int32_t i = 0; i < Count(); ++i) {
    ItemSlot& slot = slots_[static_cast<size_t>(i)];
    // The resting units of a slot are drawn as one picture, whatever their number.
    if (slot.displayedUnits > 0 && slot.appearedUnits > 0) slot.homeNode->Accept(visitor);
    // The held unit is drawn by the game board, over everything, where the
    // pointer takes it.
    for (const ItemSlotAnimaPtr& anima : slot.animas) anima->Node().Accept(visitor);
  }
}

}  // namespace Orix
