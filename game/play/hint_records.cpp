#include "game/play/hint_records.h"

#include <algorithm>

#include "game/play/game_object_normal.h"

namespace {

constexpr uint32_t kInOpenContainer = 5;
constexpr uint32_t kFreeObjHint = 4;
constexpr uint32_t kKeyPiece = 3;
constexpr uint32_t kOwnedItem = 3;
constexpr uint32_t kSharedClosedContainer = 3;
constexpr uint32_t kApplicablePair = 2;
constexpr uint32_t kAppObjHint = 1;
constexpr uint32_t kJumpToPopup = 0;
constexpr uint32_t kShowOnce = 0;
// A belt-pack slot is marked by a small square.
constexpr int kSlotSize = 20;

HintEndpoint EndOf(GameObjectNormal& object) {
  return HintEndOf(object, object.GetName());
}

// A free hint on the object, or on its closed container when that can be found.
void AddFree(std::vector<HintRecord>& records, GameObjectNormal& object, uint32_t priority) {
  HintRecord record;
  record.free = 1;
  record.priority = priority;
  record.first = EndOf(object);
  if (GameObjectNormal* container = object.Container()) {
    if (container->open) {
      record.priority = kInOpenContainer;
    } else if (container->CanBeFound(false)) {
      record.first = EndOf(*container);
      record.priority = priority + 1;
    }
  }
  records.push_back(record);
}

void AddKeyPieces(std::vector<HintRecord>& records, GameObjectNormal& key) {
  const int32_t limit = key.description != nullptr ? key.description->accessiblePieces : -1;
  int32_t unfound = 0;
  for (const GameObjectNormal::ChildSlot& slot : key.children) {
    if (limit >= 0 && unfound >= limit) break;
    GameObjectNormal* piece = slot.child;
    if (piece == nullptr || piece->GetState() >= GameObjectNormal::kFound) continue;
    ++unfound;
    if (piece->GetState() != GameObjectNormal::kActive) continue;
    HintRecord record;
    record.priority = kKeyPiece;
    record.first = EndOf(key);
    record.second = EndOf(*piece);
    if (GameObjectNormal* container = piece->Container()) {
      if (container->GetState() != GameObjectNormal::kActive) continue;
      if (container->open) {
        record.priority = kInOpenContainer;
      } else {
        record.second = EndOf(*container);
      }
    }
    records.push_back(record);
  }
}

void AddTalker(std::vector<HintRecord>& records, GameObjectNormal& talker,
               const std::vector<GameObjectNormal*>& countable, const OwnedItemSlot& ownedItem) {
  const std::string item = talker.description != nullptr ? talker.description->item.str() : std::string();
  Vector2 slot;
  if (!item.empty() && ownedItem && ownedItem(item, &slot)) {
    HintRecord record;
    record.priority = kOwnedItem;
    record.first.x = slot.x;
    record.first.y = slot.y;
    record.first.rect = {0, 0, kSlotSize, kSlotSize};
    record.second = EndOf(talker);
    if (GameObjectNormal* container = talker.Container()) {
      if (container->GetState() != GameObjectNormal::kActive) return;
      record.second = EndOf(*container);
      if (container->open) record.priority = kInOpenContainer;
    }
    records.push_back(record);
    return;
  }
  const std::string wanted = talker.description != nullptr ? talker.description->applicableObj.str() : "";
  for (GameObjectNormal* partner : countable) {
    if (partner == &talker || partner->description == nullptr) continue;
    const std::string offered = partner->description->applicableObj.str();
    if ((!wanted.empty() && wanted == partner->GetShortName()) || (!offered.empty() && offered == talker.GetShortName())) {
      AddApplicableHint(records, *partner, talker);
      return;
    }
  }
  if (talker.description != nullptr && talker.description->showHintOnce && !talker.touched)
    AddFree(records, talker, kShowOnce);
}

}  // namespace

HintEndpoint HintEndOf(GameObject& object, const std::string& name) {
  HintEndpoint end;
  const Vector2 at = object.GetPos();
  end.x = at.x;
  end.y = at.y;
  end.rect = object.GetBounds();
  end.name = name;
  return end;
}

void AddApplicableHint(std::vector<HintRecord>& records, GameObjectNormal& a, GameObjectNormal& o) {
  GameObjectNormal* aBox = a.Container();
  GameObjectNormal* oBox = o.Container();
  if ((aBox != nullptr && aBox->GetState() != GameObjectNormal::kActive) ||
      (oBox != nullptr && oBox->GetState() != GameObjectNormal::kActive))
    return;
  HintRecord record;
  if (aBox != nullptr && aBox == oBox && !aBox->open) {
    record.free = 1;
    record.priority = kSharedClosedContainer;
    record.first = EndOf(*aBox);
    records.push_back(record);
    return;
  }
  record.priority = (aBox != nullptr && aBox->open) || (oBox != nullptr && oBox->open) ? kInOpenContainer
                                                                                       : kApplicablePair;
  record.first = aBox != nullptr && !aBox->open ? EndOf(*aBox) : EndOf(a);
  record.second = oBox != nullptr && !oBox->open ? EndOf(*oBox) : EndOf(o);
  records.push_back(record);
}

std::vector<HintRecord> CollectNormalHints(const std::vector<GameObjectNormal*>& objects, const IsPopupLevel& isPopup,
                                           const OwnedItemSlot& ownedItem) {
  std::vector<GameObjectNormal*> countable;
  for (GameObjectNormal* object : objects) {
    if (object->CanBeFound(false)) countable.push_back(object);
  }
  std::vector<HintRecord> records;
  for (GameObjectNormal* object : countable) {
    switch (object->GetKind()) {
      case kKeyObj:
        AddKeyPieces(records, *object);
        break;
      case kQuestObj:
      case kCharacterObj:
        AddTalker(records, *object, countable, ownedItem);
        break;
      case kFreeObj:
        AddFree(records, *object, kFreeObjHint);
        break;
      case kAppObj:
        AddFree(records, *object, kAppObjHint);
        break;
      case kJumpObj: {
        const std::string level = object->description != nullptr ? object->description->targetLevel.str() : "";
        if (!level.empty() && isPopup && isPopup(level)) AddFree(records, *object, kJumpToPopup);
        break;
      }
      default:
        break;
    }
  }
  return records;
}

bool ChooseHint(const std::vector<HintRecord>& records, const std::function<size_t(size_t)>& pick,
                HintRecord* chosen) {
  if (records.empty()) return false;
  uint32_t top = 0;
  for (const HintRecord& record : records) top = std::max(top, record.priority);
  std::vector<const HintRecord*> best;
  for (const HintRecord& record : records) {
    if (record.priority == top) best.push_back(&record);
  }
  *chosen = *best[pick(best.size()) % best.size()];
  return true;
}
