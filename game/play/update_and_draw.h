// Short-lived effects that update themselves until they are done and draw
// themselves, and the list that runs them: counted items, updated in the
// order they were added and released by the update that finishes them.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <list>

#include "framework/gc_refable.h"

namespace Stage {
class Graphics;
}

class UpdateAndDraw : public GCRefable {
 public:
  // True while the item is still alive.
  virtual bool Update(float /*seconds*/) { return true; }
  virtual void Draw(Stage::Graphics* /*g*/) {}
};

class UpdateAndDrawManager : public GCRefable {
 public:
  // Items added during an update are appended and may run in the same walk.
  virtual void Update(float seconds);
  // Every item in list order, within a saved graphics state.
  virtual void Draw(Stage::Graphics* g);
  // Appended at the end; the list keeps a reference.
  virtual void Add(UpdateAndDraw* item);

  size_t Size() const { return items_.size(); }

 protected:
  void DrawItems(Stage::Graphics* g);

 private:
  std::list<boost::intrusive_ptr<UpdateAndDraw>> items_;
};
