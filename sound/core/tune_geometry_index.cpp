/*
 * Keeps boxes in a binary tree and finds those a line segment may touch. Each item gets a 32-bit
 * key per axis from its box centre and a size bit from its extent; insertion descends by comparing
 * key bits, splits where two items differ in a bit above their sizes, and otherwise chains them.
 * Boxes of internal nodes are refreshed upwards after a change, and the line walk clips the
 * segment against them to skip subtrees. The frame has to be set and a spare given for each item
 * before items go in.
 */
#include "sound/core/tune_geometry_index.h"

#include <algorithm>
#include <cmath>

namespace TUNE {

namespace {

// The key of the origin, and the key length of one unit after scaling. With a scale of 1/1024, a
// coordinate of -1024 gives key 0, 0 gives 2^30 and 1024 gives 2^31.
constexpr double kKeyUnit = 1073741824.0;  // 2^30

uint32_t highBit(uint32_t value) {
  // Zero is handled apart because __builtin_clz(0) is undefined. Example: 12 gives 8.
  return value ? 1u << (31 - __builtin_clz(value)) : 0u;
}

// The integer part of a key value, held inside 32 bits (and 0 for what is no number).
uint32_t toKey(double value) {
  // The negated test also catches NaN. Both limits are needed, as converting a double outside the
  // range of uint32_t is undefined; points far outside the frame share the border key.
  if (!(value > 0.0)) return 0;
  if (value >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(value);
}

// Keeps the bits at `bit` and above; with no bit, all of them.
uint32_t maskFrom(uint32_t bit) {
  // Example: bit 8 gives 0xFFFFFFF8, so two keys compare equal when they differ only in their
  // lowest three bits.
  return bit ? ~(bit - 1) : ~0u;
}

void unite(float into[6], const float box[6]) {
  for (int axis = 0; axis < 3; ++axis) {
    into[2 * axis] = std::min(into[2 * axis], box[2 * axis]);
    into[2 * axis + 1] = std::max(into[2 * axis + 1], box[2 * axis + 1]);
  }
}

void clearLinks(IndexNode* node) {
  node->parent = nullptr;
  node->child[0] = node->child[1] = nullptr;
  node->next = nullptr;
}

// Clips the segment to the box, one plane after another; false when it lies wholly outside one.
bool clipToBox(const float box[6], float start[3], float end[3]) {
  for (int plane = 0; plane < 6; ++plane) {
    const int axis = plane / 2;
    const bool isMin = plane % 2 == 0;
    // Positive on the inner side of the plane.
    const float d0 = isMin ? start[axis] - box[plane] : box[plane] - start[axis];
    const float d1 = isMin ? end[axis] - box[plane] : box[plane] - end[axis];
    // A point on the plane has distance 0 and counts as inside, so a segment that merely touches
    // the box is kept.
    if (d0 < 0 && d1 < 0) return false;
    if (d0 < 0 && d1 > 0) {
      // Example: with the plane at x = 0, start x = -1 and end x = 3, d0 is -1 and d1 is 3, so t
      // is 0.25 and the start moves to x = 0.
      const float t = d0 / (d0 - d1);
      for (int i = 0; i < 3; ++i) start[i] += (end[i] - start[i]) * t;
      // Set exactly, so that rounding in the line above cannot leave the point just outside the
      // plane.
      start[axis] = box[plane];
    } else if (d1 < 0 && d0 > 0) {
      const float t = d1 / (d1 - d0);
      for (int i = 0; i < 3; ++i) end[i] += (start[i] - end[i]) * t;
      end[axis] = box[plane];
    }
  }
  return true;
}

}  // namespace

// Keys already stored are not computed again, so changing the frame under a filled index would mix
// two scales.
void SpatialIndex::setFrame(const float origin[3], float scale) {
  for (int i = 0; i < 3; ++i) mOrigin[i] = origin[i];
  mScale = scale;
}

// One spare per item is enough: each internal node has two children, so n items need at most n - 1
// of them. The node is wiped, so it must not be in use in the tree.
void SpatialIndex::addSpare(IndexNode* spare) {
  if (!spare) return;
  *spare = IndexNode{};
  spare->flags = IndexNode::kSpareGiven;
  spare->next = mFree;
  mFree = spare;
}

IndexNode* SpatialIndex::takeSpare() {
  IndexNode* node = mFree;
  if (!node) return nullptr;
  mFree = node->next;
  clearLinks(node);
  return node;
}

void SpatialIndex::giveSpare(IndexNode* node) {
  clearLinks(node);
  node->flags = IndexNode::kSpareGiven;
  node->next = mFree;
  mFree = node;
}

void SpatialIndex::computeKeys(IndexNode* item) const {
  const float* box = item->box;
  const float extent = std::max({box[1] - box[0], box[3] - box[2], box[5] - box[4]});
  // With a scale of 1/1024, an extent of 300 is about 0.29 x 2^30 and gives 2^28. A box without
  // extent gives 0 and can be split from others at any bit.
  item->sizeKey = highBit(toKey(static_cast<double>(extent) * mScale * kKeyUnit));
  for (int axis = 0; axis < 3; ++axis) {
    const double centre = (static_cast<double>(box[2 * axis]) + box[2 * axis + 1]) * 0.5;
    item->key[axis] = toKey(kKeyUnit + mScale * (centre - mOrigin[axis]) * kKeyUnit);
  }
}

bool SpatialIndex::bounds(float box[6]) const {
  if (!mRoot) return false;
  for (int i = 0; i < 6; ++i) box[i] = mRoot->box[i];
  // An item at the root has no node above it to hold its followers' boxes.
  for (const IndexNode* member = mRoot->next; member; member = member->next) unite(box, member->box);
  return true;
}

void SpatialIndex::insert(IndexNode* item) {
  if (!item || item->inIndex()) return;
  computeKeys(item);
  clearLinks(item);
  // The spare mark survives, while old axis bits are dropped.
  item->flags = (item->flags & ~IndexNode::kAxisMask) | IndexNode::kItem | IndexNode::kInIndex;
  insertFrom(nullptr, item);
}

void SpatialIndex::insertFrom(IndexNode* start, IndexNode* item) {
  item->flags |= IndexNode::kItem | IndexNode::kInIndex;
  if (!mRoot) {
    mRoot = item;
    item->parent = nullptr;
    return;
  }
  const uint32_t size = item->sizeKey;
  IndexNode* node = start ? start : mRoot;
  for (;;) {
    if (node->isItem()) {
      uint32_t best = 0;
      int bestAxis = 0;
      for (int axis = 0; axis < 3; ++axis) {
        const uint32_t bit = highBit(item->key[axis] ^ node->key[axis]);
        // The bit must exceed both sizes, or an item would be as large as the half cell it is put
        // in. On equal bits the lower axis wins.
        if (bit > size && bit > node->sizeKey && bit > best) {
          best = bit;
          bestAxis = axis;
        }
      }
      if (best) {
        splitAbove(node, item, best, bestAxis);
      } else {
        chainInsert(node, item);
      }
      return;
    }
    const uint32_t split = node->sizeKey;
    const int splitAxis = node->axis();
    const uint32_t mask = maskFrom(split);
    uint32_t best = 0;
    int bestAxis = 0;
    for (int axis = 0; axis < 3; ++axis) {
      const uint32_t bit = highBit((item->key[axis] & mask) ^ (node->key[axis] & mask));
      // At the node's own bit only axes before the split axis count: those were already settled
      // above this node, while the split axis is decided by the children.
      if (bit > size && (bit > split || (bit == split && axis < splitAxis)) && bit > best) {
        best = bit;
        bestAxis = axis;
      }
    }
    if (best) {
      splitAbove(node, item, best, bestAxis);
      return;
    }
    // The item is too large for the half cells below, so it stays in this node's chain.
    if (size >= split) {
      chainInsert(node, item);
      return;
    }
    // Child 0 is the upper half. With split bit 8 and node key 8, an item key of 11 goes to child
    // 0 and 5 to child 1.
    node = node->child[item->key[splitAxis] < node->key[splitAxis] ? 1 : 0];
  }
}

void SpatialIndex::chainInsert(IndexNode* node, IndexNode* item) {
  // For an item the chain starts with the item itself; for an internal node with what hangs on it.
  // An item goes after those of its own size, so the first of equals stays where it is.
  IndexNode* previous = node->isItem() ? nullptr : node;
  IndexNode* current = node->isItem() ? node : node->next;
  while (current && current->sizeKey <= item->sizeKey) {
    previous = current;
    current = current->next;
  }
  if (!previous) {
    // The new item heads the chain: it takes the old head's place.
    replaceInParent(node, item);
    item->next = node;
    // Chain members point back to their predecessor, which is how refreshFrom() climbs out of a
    // chain.
    node->parent = item;
    refreshFrom(item->parent);
    return;
  }
  item->next = current;
  if (current) current->parent = item;
  previous->next = item;
  item->parent = previous;
  refreshFrom(node);
}

void SpatialIndex::replaceInParent(IndexNode* old, IndexNode* replacement) {
  IndexNode* parent = old->parent;
  replacement->parent = parent;
  if (!parent) {
    mRoot = replacement;
  } else if (parent->child[0] == old) {
    parent->child[0] = replacement;
  } else if (parent->child[1] == old) {
    parent->child[1] = replacement;
  } else {
    parent->next = replacement;
  }
}

void SpatialIndex::splitAbove(IndexNode* victim, IndexNode* item, uint32_t bit, int axis) {
  IndexNode* split = takeSpare();
  if (!split) {
    // Every item brings its spare, so this only happens to an index used wrongly: keep the item
    // findable, if not in its best place.
    chainInsert(victim, item);
    return;
  }
  // The node stays marked as a spare already given, so that its polygon does not give it again.
  split->flags = static_cast<uint32_t>(axis) | IndexNode::kSpareGiven;
  split->sizeKey = bit;
  const uint32_t below = maskFrom(bit);
  for (int i = 0; i < 3; ++i) {
    // Example: bit 8 on axis 1 and item keys (10, 5, 3) give (12, 8, 8). The first axis keeps its
    // settled bit 8 and gets the half bit 4; the others get the split bit itself as their
    // midpoint.
    split->key[i] = i < axis ? (item->key[i] & below) | (bit >> 1) : (item->key[i] & below) | bit;
  }
  replaceInParent(victim, split);
  const int side = (item->key[axis] & bit) ? 0 : 1;
  split->child[side] = item;
  split->child[1 - side] = victim;
  item->parent = split;
  victim->parent = split;
  // The victim's followers were placed before this split existed, so they search for their place
  // again from above it, using their stored keys.
  IndexNode* detached = victim->next;
  victim->next = nullptr;
  refreshFrom(split);
  reinsertChain(detached, split->parent);
}

void SpatialIndex::reinsertChain(IndexNode* first, IndexNode* start) {
  while (first) {
    // Read first, because clearLinks() wipes the link.
    IndexNode* following = first->next;
    clearLinks(first);
    insertFrom(start, first);
    first = following;
  }
}

void SpatialIndex::refreshFrom(IndexNode* node) {
  for (; node; node = node->parent) {
    if (node->isItem()) continue;
    float box[6];
    for (int i = 0; i < 6; ++i) box[i] = node->child[0]->box[i];
    unite(box, node->child[1]->box);
    for (const IndexNode* member = node->next; member; member = member->next) unite(box, member->box);
    // An item's box covers only itself, so followers of a child item are added here; an internal
    // child already includes its own chain.
    for (const IndexNode* child : node->child) {
      if (!child->isItem()) continue;
      for (const IndexNode* member = child->next; member; member = member->next) unite(box, member->box);
    }
    for (int i = 0; i < 6; ++i) node->box[i] = box[i];
  }
}

void SpatialIndex::remove(IndexNode* item) {
  if (!item || !item->inIndex()) return;
  IndexNode* parent = item->parent;
  if (!parent) {
    mRoot = item->next;
    if (mRoot) mRoot->parent = nullptr;
  } else if (parent->child[0] != item && parent->child[1] != item) {
    parent->next = item->next;
    if (item->next) item->next->parent = parent;
    if (!parent->isItem()) refreshFrom(parent);
  } else if (item->next) {
    // The next follower moves up into the item's place, so the split above still has two children.
    replaceInParent(item, item->next);
    refreshFrom(parent);
  } else {
    // The split has lost one side: the sibling takes its place and the node returns to the free
    // list before its chain is inserted again, so that a split there can use it.
    IndexNode* sibling = parent->child[parent->child[0] == item ? 1 : 0];
    IndexNode* grand = parent->parent;
    replaceInParent(parent, sibling);
    IndexNode* detached = parent->next;
    giveSpare(parent);
    reinsertChain(detached, grand);
    refreshFrom(grand);
  }
  clearLinks(item);
  item->flags &= ~(IndexNode::kAxisMask | IndexNode::kItem | IndexNode::kInIndex);
}

void SpatialIndex::update(IndexNode* item) {
  if (!item) return;
  if (!item->inIndex()) {
    insert(item);
    return;
  }
  const uint32_t oldSize = item->sizeKey;
  const uint32_t oldKey[3] = {item->key[0], item->key[1], item->key[2]};
  computeKeys(item);
  // Bits below the item's size never decide its place. With size 16, a key moving from 100 to 105
  // stays in cell 96, while 112 begins a new one.
  const uint32_t mask = maskFrom(oldSize);
  bool same = item->sizeKey == oldSize;
  for (int axis = 0; axis < 3 && same; ++axis) same = (item->key[axis] & mask) == (oldKey[axis] & mask);
  if (same) {
    // The place is kept but the box is new, so the boxes above must still follow.
    refreshFrom(item);
    return;
  }
  remove(item);
  insert(item);
}

int SpatialIndex::walkLine(IndexLineCallback callback, void* data, const float start[3], const float end[3]) const {
  if (!mRoot) return 1;
  float a[3] = {start[0], start[1], start[2]};
  float b[3] = {end[0], end[1], end[2]};
  return walkNode(mRoot, callback, data, a, b);
}

int SpatialIndex::walkNode(const IndexNode* node, IndexLineCallback callback, void* data, float start[3],
                           float end[3]) {
  float a[3] = {start[0], start[1], start[2]};
  float b[3] = {end[0], end[1], end[2]};
  for (;;) {
    // Followers are reported without a box test, before the clip, because an item's box does not
    // cover them; the callback has to make the exact test.
    for (IndexNode* member = node->next; member; member = member->next) {
      if (!callback(member, data)) return 0;
    }
    if (!clipToBox(node->box, a, b)) return 1;
    if (node->isItem()) return callback(const_cast<IndexNode*>(node), data) ? 1 : 0;
    // The recursion clips its own copies, so child 1 starts from the segment as clipped to this
    // node.
    if (!walkNode(node->child[0], callback, data, a, b)) return 0;
    node = node->child[1];
  }
}

}  // namespace TUNE
