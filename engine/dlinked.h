// Intrusive ring lists. A node is two pointers; a list is a head node of the
// same shape; an empty list and a node in no list point to themselves. The
// lists own nothing: unlinking never frees.
#pragma once

namespace Orix {

struct DLinkedBase {
  DLinkedBase* next;
  DLinkedBase* prev;

  DLinkedBase() : next(this), prev(this) {}
  // A copied node is in no list.
  DLinkedBase(const DLinkedBase&) : next(this), prev(this) {}
  DLinkedBase& operator=(const DLinkedBase&) { return *this; }
  ~DLinkedBase() { Unlink(this); }

  bool IsLinked() const { return next != this; }
  bool IsEmpty() const { return next == this; }

  // Inserts a node that is in no list right before pos.
  static void LinkBefore(DLinkedBase* node, DLinkedBase* pos);
  // Takes the node out of its ring and leaves it linked to itself.
  static void Unlink(DLinkedBase* node);
  // Unlinks node and inserts it right before pos.
  static void MoveBefore(DLinkedBase* pos, DLinkedBase* node);
  // Unlinks node and inserts it right after pos (pos = head pushes at the front).
  static void LinkAfter(DLinkedBase* pos, DLinkedBase* node);
  // Joins the ring of b into the ring of a: b follows a, and the node that
  // preceded b now precedes the node that followed a.
  static void Splice(DLinkedBase* a, DLinkedBase* b);
  // Exchanges the positions of two nodes; swapping an empty head with a list
  // head moves the whole list.
  static void Swap(DLinkedBase* a, DLinkedBase* b);
};

// Base of the list heads.
struct DLinkedBaseClass : DLinkedBase {};

// A class that sits in several lists derives from several DLinked<T, N>.
template <class T, int N = 0>
struct DLinked : DLinkedBase {
  static T* From(DLinkedBase* node) { return static_cast<T*>(static_cast<DLinked*>(node)); }
  static const T* From(const DLinkedBase* node) {
    return static_cast<const T*>(static_cast<const DLinked*>(node));
  }
};

}  // namespace Orix
