/*
 * Keeps a list of animas and evaluates them in the order added, summing the weights they return.
 */
#include "engine/sgx/animator.h"

namespace Orix {

AbstractAnimator::~AbstractAnimator() {
  while (!entries_.IsEmpty()) {
    Entry* entry = Entry::From(entries_.next);
    DLinkedBase::Unlink(entry);
    delete entry;  // releases the anima
  }
}

void AbstractAnimator::AddAnima(AbstractAnima* anima) {
  if (anima == nullptr) return;
  Entry* entry = new Entry;
  entry->anima = anima;
  DLinkedBase::LinkBefore(entry, &entries_);
}

float AbstractAnimator::Evaluate(float step, void* out) {
  float total = 0.0f;
  for (DLinkedBase* node = entries_.next; node != &entries_; node = node->next) {
    // Each anima gets the same out, so the last one that writes decides the value.
    total += Entry::From(node)->anima->Evaluate(step, out);
  }
  active = total != 0.0f ? 1 : 0;
  return total;
}

}  // namespace Orix
