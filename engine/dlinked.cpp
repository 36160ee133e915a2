/*
 * Edits rings in constant time by rewriting neighbour pointers; a head node is handled like any
 * other, so no operation tests for an empty list.
 */
#include "engine/dlinked.h"

namespace Orix {

void DLinkedBase::LinkBefore(DLinkedBase* node, DLinkedBase* pos) {
  node->next = pos;
  node->prev = pos->prev;
  pos->prev->next = node;
  pos->prev = node;
}

void DLinkedBase::Unlink(DLinkedBase* node) {
  node->prev->next = node->next;
  node->next->prev = node->prev;
  node->next = node;
  node->prev = node;
}

void DLinkedBase::MoveBefore(DLinkedBase* pos, DLinkedBase* node) {
  if (node == pos) return;
  Unlink(node);
  LinkBefore(node, pos);
}

void DLinkedBase::LinkAfter(DLinkedBase* pos, DLinkedBase* node) {
  if (node == pos) return;
  Unlink(node);
  LinkBefore(node, pos->next);
}

void DLinkedBase::Splice(DLinkedBase* a, DLinkedBase* b) {
  DLinkedBase* afterA = a->next;
  DLinkedBase* beforeB = b->prev;
  a->next = b;
  b->prev = a;
  beforeB->next = afterA;
  afterA->prev = beforeB;
}

// temp marks the place of b while b moves before a; a then moves before temp. If b was alone, a
// ends alone.
void DLinkedBase::Swap(DLinkedBase* a, DLinkedBase* b) {
  if (a == b) return;
  DLinkedBase temp;
  LinkBefore(&temp, b);
  MoveBefore(a, b);
  MoveBefore(&temp, a);
  Unlink(&temp);
}

}  // namespace Orix
