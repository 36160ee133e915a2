// Typed publish-subscribe. A generator broadcasts each event to every
// subscriber, highest priority first; equal priorities in subscription order.
// Dispatches may nest (a handler sends through the same generator), and
// subscribers may come and go at any time; subscriptions made during a
// dispatch join when the outermost dispatch of that generator ends.
#pragma once

#include <cstdint>

#include "engine/dlinked.h"

namespace Orix {

class SubscriberBase;

namespace detail {

struct GeneratorNode : DLinkedBase {};
struct SubscriberNode : DLinkedBase {};
class GeneratorLink;

}  // namespace detail

class GeneratorBase {
 public:
  // The call of one event on one subscriber.
  class Predicate {
   public:
    virtual void Call(SubscriberBase* subscriber) = 0;

   protected:
    ~Predicate() = default;
  };

  GeneratorBase() = default;
  GeneratorBase(const GeneratorBase&) = delete;
  GeneratorBase& operator=(const GeneratorBase&) = delete;
  // Destroying a generator while it dispatches is not supported.
  ~GeneratorBase();

  void Dispatch(Predicate& predicate);
  bool IsDispatching() const { return current_ != nullptr; }
  bool HasSubscribers() const { return !ring_.IsEmpty(); }

 protected:
  void Subscribe(SubscriberBase* subscriber, int32_t priority);

 private:
  struct DispatchRecord;

  void InsertOrdered(detail::GeneratorLink* link);

  DispatchRecord* current_ = nullptr;
  DLinkedBase ring_;
};

class SubscriberBase {
 public:
  SubscriberBase() = default;
  SubscriberBase(const SubscriberBase&) = delete;
  SubscriberBase& operator=(const SubscriberBase&) = delete;
  virtual ~SubscriberBase() { UnsubscribeAll(); }

  // Leaves every generator at once (there is no per-generator unsubscribe).
  void UnsubscribeAll();
  bool IsSubscribed() const { return !links_.IsEmpty(); }

 private:
  friend class GeneratorBase;
  DLinkedBase links_;
};

template <class T>
class Subscriber : public SubscriberBase {
 public:
  virtual void OnEvent(T& event) = 0;
};

template <class T>
class Generator : public GeneratorBase {
 public:
  // Only a Subscriber<T> can join, so the predicate's downcast is exact.
  void Subscribe(Subscriber<T>* subscriber, int32_t priority = 0) {
    GeneratorBase::Subscribe(static_cast<SubscriberBase*>(subscriber), priority);
  }

  // Delivers a copy of the event to every subscriber and returns it as the
  // handlers left it.
  T Send(const T& event) {
    EventPredicate predicate(event);
    Dispatch(predicate);
    return predicate.event;
  }

  // The program-wide generator of this event type, made on first use.
  static Generator& Instance() {
    static Generator instance;
    return instance;
  }

 private:
  class EventPredicate final : public Predicate {
   public:
    explicit EventPredicate(const T& e) : event(e) {}
    void Call(SubscriberBase* subscriber) override {
      static_cast<Subscriber<T>*>(subscriber)->OnEvent(event);
    }
    T event;
  };
};

}  // namespace Orix
