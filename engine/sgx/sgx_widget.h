// A widget that shows a scene graph. SGxWidgetBase keeps the time since the
// last scene draw (fed by the widget's fractional updates, in hundredths of a
// second) and turns a scene into one sorted frame; SGxWidget joins it to a
// framework widget. Boards and dialogs derive from SGxWidget and call
// DrawScene from their own Draw.
#pragma once

#include <boost/noncopyable.hpp>

#include "framework/widget.h"

namespace Stage {
class Graphics;
class WidgetManager;
}  // namespace Stage

namespace Orix {

class SGxNode;
class DrawSortVisitor;

class SGxWidgetBase {
 public:
  virtual ~SGxWidgetBase() = default;

  virtual void OnAddedToManager() { accum = 0.0f; }
  virtual void OnRemovedFromManager() { accum = 0.0f; }
  virtual void OnUpdateF(float frac) { accum += frac; }
  virtual void OnDraw(Stage::Graphics* /*g*/) {}
  // Draws root (or, without one, what AcceptScene lets visit) into g with
  // the time gathered since the last scene draw, at most a tenth of a
  // second, and starts gathering again.
  virtual void DrawScene(Stage::Graphics* g, SGxNode* root);
  // Lets the widget's own scenes accept the visitor when DrawScene has no root.
  virtual void AcceptScene(DrawSortVisitor& /*visitor*/) {}

  // The scene step, in seconds, for that much gathered time in hundredths.
  static float StepFor(float hundredths) { return hundredths > 10.0f ? 0.1f : hundredths * 0.01f; }

  float accum = 0.0f;  // hundredths of a second since the last scene draw
};

template <class W = Stage::Widget, class B = SGxWidgetBase>
class SGxWidget : public W, public B, private boost::noncopyable {
 public:
  // The host's own operations are called, not overrides of them.
  void AddedToManager(Stage::WidgetManager* manager) override {
    B::OnAddedToManager();
    W::AddedToManager(manager);
  }
  void RemovedFromManager(Stage::WidgetManager* manager) override {
    B::OnRemovedFromManager();
    W::RemovedFromManager(manager);
  }
  void UpdateF(float frac) override {
    B::OnUpdateF(frac);
    W::UpdateF(frac);
  }
  void Draw(Stage::Graphics* g) override {
    B::OnDraw(g);
    W::Draw(g);
  }
};

}  // namespace Orix
