// The hints a hidden-object level could give now: one record per thing the
// player could do next, with a priority (higher first), one end where the
// hint points and, for a two-end hint, the thing to fetch first. The hint
// button's effects pick one of the top records and mark its ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/vector.h"
#include "framework/stage_rect.h"

class GameObject;
class GameObjectNormal;

struct HintEndpoint {
  float x = 0.0f;
  float y = 0.0f;
  Stage::TRect<int> rect;
  std::string name;  // empty for a belt-pack slot
};

struct HintRecord {
  uint32_t priority = 0;
  uint32_t free = 0;  // 1: the first end alone
  HintEndpoint first;
  HintEndpoint second;
};

// An end at the object's board position and bounds, under that name.
HintEndpoint HintEndOf(GameObject& object, const std::string& name);

// Where the belt pack shows an owned item (board coordinates); false when
// the player does not own it.
using OwnedItemSlot = std::function<bool(const std::string& item, Vector2* at)>;
// Whether a level of the location is one of its popups (jumps to them can be hinted).
using IsPopupLevel = std::function<bool(const std::string& level)>;

// The records of the findable objects, visited in the board's order.
std::vector<HintRecord> CollectNormalHints(const std::vector<GameObjectNormal*>& objects, const IsPopupLevel& isPopup,
                                           const OwnedItemSlot& ownedItem);

// The pair of an applicable object a and the quest or character object o it
// is carried to; no record while a container of either is not active.
void AddApplicableHint(std::vector<HintRecord>& records, GameObjectNormal& a, GameObjectNormal& o);

// One of the records of the highest priority, by pick (called with the
// number of them; the caller's random choice); false for an empty list.
bool ChooseHint(const std::vector<HintRecord>& records, const std::function<size_t(size_t)>& pick,
                HintRecord* chosen);
