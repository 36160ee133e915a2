// A spatial index of axis-aligned boxes for line queries: items (polygons, geometry objects) sit in
// a tree of cells whose keys interleave the axes bit by bit; an item too large for the cells below
// a node hangs in that node's chain. The index never allocates: every item brings one spare
// internal node, and splits and collapses trade nodes with the free list.
#pragma once

#include <cstdint>

namespace TUNE {

struct IndexNode {
  enum Flags : uint32_t { kAxisMask = 0x3, kItem = 0x4, kInIndex = 0x40, kSpareGiven = 0x400 };
  enum Box { kMinX, kMaxX, kMinY, kMaxY, kMinZ, kMaxZ };

  float box[6] = {};
  uint32_t flags = 0;
  // Items: the highest set bit of their largest extent in key units. Internal nodes: the split bit.
  uint32_t sizeKey = 0;
  uint32_t key[3] = {};
  // The internal node above, or for a chain member the member or node it hangs after.
  IndexNode* parent = nullptr;
  IndexNode* child[2] = {};
  // The next item of the chain hanging on this node.
  IndexNode* next = nullptr;
  // What the item stands for (the polygon or geometry object).
  void* owner = nullptr;

  bool isItem() const { return (flags & kItem) != 0; }
  bool inIndex() const { return (flags & kInIndex) != 0; }
  int axis() const { return static_cast<int>(flags & kAxisMask); }
};

// Called for each item a line walk reaches; false stops the walk.
using IndexLineCallback = bool (*)(IndexNode* item, void* data);

class SpatialIndex {
 public:
  // Keys place a point p at 2^30 + scale * (p - origin) * 2^30 on each axis.
  void setFrame(const float origin[3], float scale);
  // Gives the index a spare internal node (one per item it will hold).
  void addSpare(IndexNode* spare);

  // The item's box must be set. Inserting an item that is in the index does nothing.
  void insert(IndexNode* item);
  void remove(IndexNode* item);
  // After the item's box changed: moves it only when its cell changed.
  void update(IndexNode* item);
  // 1 when the walk ran to its end (also in an empty index), 0 when the callback stopped it.
  int walkLine(IndexLineCallback callback, void* data, const float start[3], const float end[3]) const;

  IndexNode* root() const { return mRoot; }
  // The union of every item's box; false when the index is empty.
  bool bounds(float box[6]) const;

 private:
  void computeKeys(IndexNode* item) const;
  void insertFrom(IndexNode* start, IndexNode* item);
  void chainInsert(IndexNode* node, IndexNode* item);
  void splitAbove(IndexNode* victim, IndexNode* item, uint32_t bit, int axis);
  void replaceInParent(IndexNode* old, IndexNode* replacement);
  void reinsertChain(IndexNode* first, IndexNode* start);
  void refreshFrom(IndexNode* node);
  IndexNode* takeSpare();
  void giveSpare(IndexNode* node);
  static int walkNode(const IndexNode* node, IndexLineCallback callback, void* data, float start[3], float end[3]);

  IndexNode* mRoot = nullptr;
  IndexNode* mFree = nullptr;
  float mOrigin[3] = {};
  float mScale = 1.0f;
};

}  // namespace TUNE
