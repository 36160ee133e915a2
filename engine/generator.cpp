#include "engine/generator.h"

#include <cassert>

namespace Orix {

namespace detail {

// One subscription, shared by both sides: its generator-side node sits in the
// generator's ring or in a dispatch's undelivered or pending ring, its
// subscriber-side node in the subscriber's ring.
class GeneratorLink : public GeneratorNode, public SubscriberNode {
 public:
  GeneratorLink(GeneratorBase* g, SubscriberBase* s, int32_t p) : generator(g), subscriber(s), priority(p) {}

  static GeneratorLink* FromGenerator(DLinkedBase* node) {
    return static_cast<GeneratorLink*>(static_cast<GeneratorNode*>(node));
  }
  static GeneratorLink* FromSubscriber(DLinkedBase* node) {
    return static_cast<GeneratorLink*>(static_cast<SubscriberNode*>(node));
  }
  DLinkedBase* GeneratorSide() { return static_cast<GeneratorNode*>(this); }
  DLinkedBase* SubscriberSide() { return static_cast<SubscriberNode*>(this); }

  GeneratorBase* generator;
  SubscriberBase* subscriber;
  int32_t priority;
};

}  // namespace detail

using detail::GeneratorLink;

// One per running dispatch, on the dispatching call's stack.
struct GeneratorBase::DispatchRecord {
  DispatchRecord* outer = nullptr;
  DLinkedBase pending;
  DLinkedBase undelivered;
};

GeneratorBase::~GeneratorBase() {
  assert(current_ == nullptr && "a generator destroyed while it dispatches");
  while (!ring_.IsEmpty()) {
    GeneratorLink* link = GeneratorLink::FromGenerator(ring_.next);
    DLinkedBase::Unlink(link->GeneratorSide());
    DLinkedBase::Unlink(link->SubscriberSide());
    delete link;
  }
}

void GeneratorBase::Subscribe(SubscriberBase* subscriber, int32_t priority) {
  auto* link = new GeneratorLink(this, subscriber, priority);
  DLinkedBase::LinkBefore(link->SubscriberSide(), &subscriber->links_);
  if (current_ == nullptr) {
    InsertOrdered(link);
  } else {
    DLinkedBase::LinkAfter(&current_->pending, link->GeneratorSide());
  }
}

// Front = lowest priority. A new link goes before its equals when it lands at
// the front or is placed by the forward walk, after them otherwise.
void GeneratorBase::InsertOrdered(GeneratorLink* link) {
  DLinkedBase* node = link->GeneratorSide();
  int32_t v = link->priority;
  if (ring_.IsEmpty() || v <= GeneratorLink::FromGenerator(ring_.next)->priority) {
    DLinkedBase::LinkAfter(&ring_, node);
    return;
  }
  if (v >= GeneratorLink::FromGenerator(ring_.prev)->priority) {
    DLinkedBase::LinkBefore(node, &ring_);
    return;
  }
  if (v > 0) {
    DLinkedBase* pos = ring_.prev->prev;
    while (pos != &ring_ && v < GeneratorLink::FromGenerator(pos)->priority) pos = pos->prev;
    DLinkedBase::LinkAfter(pos, node);
    return;
  }
  DLinkedBase* pos = ring_.next->next;
  while (pos != &ring_ && GeneratorLink::FromGenerator(pos)->priority < v) pos = pos->next;
  DLinkedBase::LinkBefore(node, pos);
}

void GeneratorBase::Dispatch(Predicate& predicate) {
  DispatchRecord record;
  record.outer = current_;
  current_ = &record;

  // Serve the generator's own ring, then the links every outer dispatch has
  // not served yet; each link goes back to where it came from before its call.
  DLinkedBase* home = &ring_;
  DispatchRecord* next = record.outer;
  for (;;) {
    DLinkedBase::Swap(&record.undelivered, home);
    while (!record.undelivered.IsEmpty()) {
      DLinkedBase* node = record.undelivered.prev;
      DLinkedBase::LinkAfter(home, node);
      predicate.Call(GeneratorLink::FromGenerator(node)->subscriber);
    }
    if (next == nullptr) break;
    home = &next->undelivered;
    next = next->outer;
  }

  current_ = record.outer;
  if (record.outer != nullptr) {
    if (!record.pending.IsEmpty()) {
      DLinkedBase* first = record.pending.next;
      DLinkedBase::Unlink(&record.pending);
      DLinkedBase::Splice(&record.outer->pending, first);
    }
    return;
  }
  while (!record.pending.IsEmpty()) {
    DLinkedBase* node = record.pending.prev;
    DLinkedBase::Unlink(node);
    InsertOrdered(GeneratorLink::FromGenerator(node));
  }
}

void SubscriberBase::UnsubscribeAll() {
  while (!links_.IsEmpty()) {
    GeneratorLink* link = GeneratorLink::FromSubscriber(links_.next);
    DLinkedBase::Unlink(link->GeneratorSide());
    DLinkedBase::Unlink(link->SubscriberSide());
    delete link;
  }
}

}  // namespace Orix
