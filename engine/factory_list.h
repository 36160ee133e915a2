// Self-registering named factories: static objects whose base constructor
// pushes them at the head of one global singly linked list per factory kind,
// so the list runs from the newest registration to the oldest. They stay
// registered until the process ends.
#pragma once

namespace Orix {

template <class Kind>
class FactoryList {
 public:
  explicit FactoryList(const char* name) : name_(name), next_(Head()) { Head() = this; }
  virtual ~FactoryList() = default;
  FactoryList(const FactoryList&) = delete;
  FactoryList& operator=(const FactoryList&) = delete;

  const char* GetName() const { return name_; }
  FactoryList* GetNext() const { return next_; }

  // The newest registration, or null before any.
  static FactoryList*& Head() {
    static FactoryList* head = nullptr;
    return head;
  }

 private:
  const char* name_;
  FactoryList* next_;
};

}  // namespace Orix
