// The belt pack on screen: the row of item slots along the bottom (the
// newest item on the bag, older ones further right), kept in step with the
// current profile's inventory every frame, the unit counters, and taking one
// item up (the held item) with a tap. The boards move and apply the held
// item; a release over the widget goes on to the active board.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <string>

#include "engine/sgx/sgx_widget.h"
#include "engine/vector.h"
#include "game/play/belt_pack_slots.h"

namespace Stage {
struct Image;
class Font;
}  // namespace Stage

// What the belt pack asks of the location it belongs to (the game board
// gives the location's own; tests give a fake).
class BeltPackHost {
 public:
  virtual ~BeltPackHost() = default;

  // The location's hook, asked first about a press (down) or a release at
  // (x, y) on the screen; true: it took the event.
  virtual bool HookTakes(int x, int y, bool down) = 0;
  // A release over the belt pack, in screen coordinates, for the active board.
  virtual void ReleaseOnActiveBoard(int x, int y, int button, int count) = 0;
  virtual void SetActiveBoardDragging(bool dragging) = 0;
  // The release ending the tap that took an item does nothing on the board.
  virtual void SkipActiveBoardRelease() = 0;
  // An item was taken up (its id); the location may answer with a tutorial.
  virtual void ItemTaken(const std::string& /*id*/) {}
  // The running dialog takes a press at (x, y) on the screen: it, its moves
  // and its release reach nothing of the belt pack, and the release is a
  // tap on the dialog.
  virtual bool DialogTakesPress(int /*x*/, int /*y*/) { return false; }
  virtual void DialogTapped(int /*x*/, int /*y*/) {}
};

namespace Orix {

class BeltPackWidget : public SGxWidget<Stage::Widget, SGxWidgetBase> {
 public:
  explicit BeltPackWidget(BeltPackHost* host);
  // Leaves its parent and drops every item picture node of the table.
  ~BeltPackWidget() override;

  // Without a background every point of the rectangle is inside.
  void SetBackground(Stage::Image* image) { background_ = image; }
  Stage::Image* GetBackground() const { return background_; }
  // Where the background lies in the widget: it is drawn for the phone's
  // 480-point-wide screen, and stretched by the screen's width over 480 on
  // a larger one, so that its boxes stay under the slots. Empty without one.
  Stage::TRect<int> BackgroundRect() const;
  // The next synchronisation places the items without animation.
  void SetInstant(bool on) { instant_ = on; }

  void Resize(int x, int y, int width, int height) override;
  using Stage::Widget::Resize;
  void UpdateF(float elapsed) override;
  void Draw(Stage::Graphics* g) override;
  bool IsPointVisible(int x, int y) override;
  void MouseEnter() override { pointerInside_ = true; }
  void MouseLeave() override;
  void MouseMove(int x, int y) override;
  void MouseButtonDown(int x, int y, int button, int count) override;
  void MouseButtonUp(int x, int y, int button, int count) override;
  void MouseDrag(int x, int y) override;

  // The widget's square at the bottom-left of the logical screen (the bag).
  static Stage::TRect<int> PlaceOnScreen(int width, int height, bool retina);
  // The counter text of a slot: n, or n "/" m for an item whose set has m
  // units; empty when neither is above 1.
  static std::string CounterText(int32_t displayed, int32_t setCount);

  ItemsSlots& Slots() { return *slots_; }
  // Item node of slot i; null out of range.
  BeltPackItemNode* ItemNode(int32_t i);
  BeltPackItemNode* HeldNode() { return ItemNode(slots_->GetHeld()); }
  // Screen position of the slot holding the item with that id; false when
  // no slot holds it.
  bool FindItemPosition(const std::string& id, Vector2* position) const;
  void SetHeld(int32_t index) { slots_->SetHeld(index); }
  void SetHovered(int32_t index) { slots_->SetHovered(index); }
  // Table indexes of the held and the hovered item; -1 none.
  int GetHeldIndex() const;
  int GetOverIndex() const;
  // Table index of the item whose slot is nearest to a point of the widget,
  // within reach of a finger (the held item's own slot too); -1 none.
  int ItemNear(int x, int y) const;
  // Units are on their way or a merge runs.
  bool IsBusy() const { return slots_->IsBusy(); }

 private:
  // The held item is drawn on the pointer, which a tap leaves on its slot:
  // the slot lights up while it is held.
  void DrawHeldMark(Stage::Graphics* g) const;
  BeltPackHost* host_;
  boost::intrusive_ptr<ItemsSlots> slots_;
  Stage::Image* background_ = nullptr;
  Stage::Font* counterFont_ = nullptr;
  Vector2 pointer_;
  bool instant_ = true;
  bool pointerInside_ = false;
  bool pressToDialog_ = false;  // the running dialog took the present press
};

}  // namespace Orix
