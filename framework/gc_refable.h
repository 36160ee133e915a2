// Intrusively reference-counted base of engine and game objects. The count
// starts at 0; holders (boost::intrusive_ptr) add and release references, and
// the release that brings it back to 0 calls Destroy.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>

class GCRefable {
 public:
  GCRefable() = default;
  // A copy is a new object: it starts without holders of its own.
  GCRefable(const GCRefable&) : count_(0) {}
  GCRefable& operator=(const GCRefable&) { return *this; }
  virtual ~GCRefable() = default;

  // Called when the last reference goes; deletes the object unless a derived
  // class recycles or defers it. Defined out of line: inlined where the
  // compiler guesses the dynamic type, it reads as a delete of a base part.
  virtual void Destroy();

  static void AddRef(GCRefable* object) {
    if (object) ++object->count_;
  }
  // Null is ignored; the object is destroyed when its count reaches 0.
  static void ReleaseRef(GCRefable* object) {
    if (object && --object->count_ == 0) object->Destroy();
  }
  // Gives back a reference without ever destroying, for holders whose object
  // must outlive them.
  static void DecRef(GCRefable* object) {
    if (object) --object->count_;
  }

  int32_t GetRefCount() const { return count_; }

 private:
  int32_t count_ = 0;
};

inline void intrusive_ptr_add_ref(GCRefable* object) {
  GCRefable::AddRef(object);
}
inline void intrusive_ptr_release(GCRefable* object) {
  GCRefable::ReleaseRef(object);
}
