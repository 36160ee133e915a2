// Animators: the animas bound to one property, evaluated together every
// frame. Each playing anima writes the same value in turn, so the most
// recently added playing anima's value is the one left; the weights are
// summed, and a non-zero sum marks the animator active.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <boost/noncopyable.hpp>
#include <cstdint>

#include "engine/dlinked.h"
#include "engine/sgx/anima.h"
#include "framework/gc_refable.h"

namespace Orix {

class AbstractAnimator : public GCRefable, private boost::noncopyable {
 public:
  AbstractAnimator() = default;
  ~AbstractAnimator() override;

  // Appends a not-null anima and holds a reference on it.
  void AddAnima(AbstractAnima* anima);
  // Evaluates every anima, oldest first, into out (a value every anima fits)
  // and returns the total weight.
  float Evaluate(float step, void* out);

  bool IsActive() const { return active != 0; }
  bool IsEmpty() const { return entries_.IsEmpty(); }

  uint8_t active = 0;

 private:
  struct Entry : DLinked<Entry> {
    boost::intrusive_ptr<AbstractAnima> anima;
  };

  DLinkedBase entries_;
};

// The animator of one property type of the scene graph.
template <class T>
class SGxAnimator : public AbstractAnimator {
 public:
  using AbstractAnimator::Evaluate;
  float Evaluate(float step, T& out) { return AbstractAnimator::Evaluate(step, &out); }
};

}  // namespace Orix
