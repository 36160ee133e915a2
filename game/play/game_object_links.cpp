/*
 * Builds the child lists that GameObjectNormal later walks to find, reveal and show objects.
 * LinkNormalObjects goes through the objects and, by kind, hands keys to LinkKeyParts and
 * containers to LinkContents. The slots hold plain pointers into the same object list, so the
 * objects must outlive the links. RevealRestoredKeyParts works on lists already built and sets
 * places and visibility again from the current states.
 */
#include "game/play/game_object_links.h"

#include <algorithm>
#include <limits>

#include "game/app/level_info.h"

namespace {

void LinkKeyParts(GameObjectNormal& key, const std::vector<std::unique_ptr<GameObjectNormal>>& objects) {
  const std::vector<int32_t>& pieces = key.description->pieces;
  for (const auto& object : objects) {
    const GameObjectDesc* desc = object->description;
    if (object.get() == &key || desc == nullptr) continue;
    // A part can be tied from either side: by its index among the key's pieces, or by its own
    // keyIndex.
    const bool listed = std::find(pieces.begin(), pieces.end(), desc->index) != pieces.end();
    if (!listed && desc->keyIndex != key.description->index) continue;
    object->parent = &key;
    key.children.push_back({object.get(), false, 0.0f});
  }
  // Sorted before places are given out, since indexInParent and the revealed count both follow
  // this order.
  std::stable_sort(key.children.begin(), key.children.end(),
                   [](const GameObjectNormal::ChildSlot& a, const GameObjectNormal::ChildSlot& b) {
                     return a.child->description->priority < b.child->description->priority;
                   });
  const int32_t revealed = key.description->accessiblePieces;
  for (size_t i = 0; i < key.children.size(); ++i) {
    GameObjectNormal::ChildSlot& slot = key.children[i];
    slot.child->indexInParent = static_cast<int>(i);
    slot.accessible = revealed < 0 || static_cast<int32_t>(i) < revealed ||
                      slot.child->GetState() >= GameObjectNormal::kFound;
  }
}

void LinkContents(GameObjectNormal& container, const std::vector<std::unique_ptr<GameObjectNormal>>& objects,
                  const LevelInfo& level) {
  for (const ContainerChild& pair : level.containerChildren) {
    if (pair.container != container.description->path) continue;
    for (const auto& object : objects) {
      if (object.get() == &container || object->description->path != pair.child) continue;
      container.children.push_back({object.get(), true, 0.0f});
      // Put at the front because Container() and CanBeFound() read slot 0 as the container,
      // whatever other children the object has.
      object->children.insert(object->children.begin(), {&container, true, 0.0f});
      object->inContainer = true;
    }
  }
}

}  // namespace

void RevealRestoredKeyParts(GameObjectNormal& key) {
  const int32_t limit = key.description != nullptr ? key.description->accessiblePieces : -1;
  int32_t shownUnfound = 0;
  for (size_t i = 0; i < key.children.size(); ++i) {
    GameObjectNormal::ChildSlot& slot = key.children[i];
    if (slot.child == nullptr) continue;
    slot.child->indexInParent = static_cast<int>(i);
    const bool found = slot.child->GetState() >= GameObjectNormal::kFound;
    if (!found) {
      // Found parts don't use up the limit: with a limit of 2 and the order found, unfound,
      // unfound, unfound, the first three are shown and the fourth is skipped.
      if (limit >= 0 && shownUnfound >= limit) continue;
      ++shownUnfound;
    }
    slot.accessible = true;
    slot.flight = std::numeric_limits<float>::max();  // already at its slot
  }
}

void LinkNormalObjects(const std::vector<std::unique_ptr<GameObjectNormal>>& objects, const LevelInfo& level) {
  for (const auto& object : objects) {
    if (object->description == nullptr) continue;
    if (object->GetKind() == kKeyObj) LinkKeyParts(*object, objects);
    if (object->GetKind() == kContObj) LinkContents(*object, objects, level);
  }
}
