// Node of the sound system's circular doubly linked lists. A list is a
// sentinel node that belongs to no object; an unlinked node points to itself.
#pragma once

namespace TUNE {

class LinkedListNode {
 public:
  constexpr LinkedListNode() : mNodeNext(this), mNodePrev(this) {}
  LinkedListNode(const LinkedListNode&) = delete;
  LinkedListNode& operator=(const LinkedListNode&) = delete;

  void initNode() {
    mNodeNext = this;
    mNodePrev = this;
    mNodeData = nullptr;
  }
  bool isEmpty() const { return mNodeNext == this; }
  LinkedListNode* getNext() const { return mNodeNext; }
  LinkedListNode* getPrev() const { return mNodePrev; }

  // Links this node right after the given one.
  void addAfter(LinkedListNode* node) {
    mNodePrev = node;
    mNodeNext = node->mNodeNext;
    node->mNodeNext->mNodePrev = this;
    node->mNodeNext = this;
  }
  // Links this node right before the given one (at the end, for a sentinel).
  void addBefore(LinkedListNode* node) { addAfter(node->mNodePrev); }
  void removeNode() {
    mNodePrev->mNodeNext = mNodeNext;
    mNodeNext->mNodePrev = mNodePrev;
    mNodeNext = this;
    mNodePrev = this;
  }

  LinkedListNode* mNodeNext;
  LinkedListNode* mNodePrev;
  void* mNodeData = nullptr;
};

}  // namespace TUNE
