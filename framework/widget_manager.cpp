/*
 * Routes pointer and key input to single widgets, and runs each frame's update and drawing over
 * the top-level children. A press is captured: MouseDown picks a target, and drags and releases go
 * to it until its last button is up, while over_ follows the pointer through paired enter and
 * leave calls. A base modal widget splits the tree into two sets of flags, and earlier modal
 * states wait on a stack that RemoveBaseModal unwinds. Widget callbacks can call back in here, so
 * references are mostly cleared before the widget is told.
 */
#include "framework/widget_manager.h"

#include <cstdint>

#include "framework/app_base.h"
#include "framework/graphics.h"

namespace Stage {

namespace {
constexpr int kKeyTab = 9;
constexpr int kKeyControl = 17;
constexpr int kButtonLeft = 1, kButtonRight = 2, kButtonMiddle = 4;

int gTouchSlop = 12;

int ApplyMask(int flags, int add, int remove) {
  // Removal wins: a bit in both masks ends up clear. Flags 5 with 16 added and 4 removed go to 21,
  // then 17.
  return (flags | add) & ~remove;
}

int ButtonBit(int clickCount) {
  // A negative count is the right button and 3 the middle one; the rest, the repeat count 2
  // included, is the left.
  if (clickCount < 0) return kButtonRight;
  return clickCount == 3 ? kButtonMiddle : kButtonLeft;
}

bool WithinSlop(int from, int to) {
  // Widened first, since kForgottenPosition minus a far negative coordinate would overflow an int.
  // The limit itself is still inside: with a slop of 12, a press at 100 tolerates 112 but not 113.
  const int64_t d = static_cast<int64_t>(from) - to;
  return (d < 0 ? -d : d) <= gTouchSlop;
}
}  // namespace

WidgetManager::WidgetManager(AppBase* app) : app_(app) {
  manager_ = this;
}

WidgetManager::~WidgetManager() = default;

void WidgetManager::SetTouchSlop(int slop) {
  gTouchSlop = slop;
}

int WidgetManager::GetTouchSlop() {
  return gTouchSlop;
}

void WidgetManager::Resize(int width, int height) {
  width_ = width;
  height_ = height;
}

int WidgetManager::GetWidgetFlags() const {
  return hasFocus_ ? widgetFlags_ : ApplyMask(widgetFlags_, lostFocusAdd_, lostFocusRemove_);
}

void WidgetManager::InitModalFlags(ModalFlags* flags) const {
  // Without a modal widget everything counts as over; otherwise a walk starts under and switches
  // at the modal widget. The under flags derive from the over flags: 61 with the default 48
  // removed leaves 13, the update, draw and clip bits.
  flags->isOver = baseModal_ == nullptr;
  flags->overFlags = GetWidgetFlags();
  flags->underFlags = ApplyMask(flags->overFlags, belowModalAdd_, belowModalRemove_);
}

Widget* WidgetManager::GetAnyWidgetAt(int x, int y, int* localX, int* localY) {
  bool found = false;
  return GetWidgetAtHelper(x, y, GetWidgetFlags(), &found, localX, localY);
}

Widget* WidgetManager::GetWidgetAt(int x, int y, int* localX, int* localY) {
  Widget* widget = GetAnyWidgetAt(x, y, localX, localY);
  // A disabled widget still covers what lies beneath it: the answer is none, not the next widget
  // down.
  return widget && widget->disabled_ ? nullptr : widget;
}

bool WidgetManager::UpdateFrame() {
  ModalFlags flags;
  InitModalFlags(&flags);
  ++updateCount_;
  lastUpdateCount_ = updateCount_;
  UpdateAll(&flags);
  return dirty_;
}

bool WidgetManager::UpdateFrameF(float elapsed) {
  ModalFlags flags;
  InitModalFlags(&flags);
  UpdateFAll(&flags, elapsed);
  return dirty_;
}

bool WidgetManager::DrawScreen() {
  ModalFlags flags;
  InitModalFlags(&flags);
  int dirtyChildren = 0;
  // Counted before PreDrawScreen. With no dirty child the walk is skipped, yet the application's
  // hooks and the overlays still run.
  for (const Widget* child : children_) dirtyChildren += child->dirty_ ? 1 : 0;
  overlays_.clear();
  lowestOverlayPriority_ = kNoOverlayPriority;

  Graphics g(screenImage_);
  currentGraphics_ = &g;
  if (app_) app_->PreDrawScreen(&g);
  const bool linear = app_ ? app_->UsesLinearFiltering() : true;
  bool drawn = false;
  if (dirtyChildren > 0) {
    for (Widget* child : children_) {
      // Has to come before the skip below, so that a clean or hidden modal widget still puts the
      // siblings after it in the over state.
      if (child == baseModal_) flags.isOver = true;
      // A hidden child keeps its dirty mark and so is drawn once it is visible again.
      if (!child->dirty_ || !child->visible_) continue;
      g.PushState();
      g.SetFastStretch(false);
      g.SetLinearBlend(linear);
      g.Translate(child->x_, child->y_);
      child->DrawAll(&flags, &g);
      child->dirty_ = false;
      g.PopState();
      drawn = true;
    }
  }
  if (app_) app_->PostDrawScreen(&g);
  // currentGraphics_ must still be set here, because DrawOverlays does nothing without it. The
  // sentinel as limit drains every priority.
  DrawOverlays(kNoOverlayPriority);
  currentGraphics_ = nullptr;
  return drawn;
}

void WidgetManager::DeferOverlay(Widget* widget, int priority) {
  overlays_.emplace_back(widget, priority);
  if (priority < lowestOverlayPriority_) lowestOverlayPriority_ = priority;
}

void WidgetManager::DrawOverlays(int upToPriority) {
  if (!currentGraphics_) return;
  Graphics* g = currentGraphics_;
  // Each pass draws one priority, then looks for the next lowest: entries of 5, 2 and 5 draw the 2
  // first and then both 5s in the order they were deferred.
  while (lowestOverlayPriority_ != kNoOverlayPriority) {
    const int current = lowestOverlayPriority_;
    // By index: an overlay may defer another one while it draws.
    for (size_t i = 0; i < overlays_.size(); ++i) {
      Widget* widget = overlays_[i].first;
      if (!widget || overlays_[i].second != current) continue;
      // Emptied before drawing so that the entry is drawn once, and not erased so that the indices
      // of the others hold.
      overlays_[i].first = nullptr;
      g->PushState();
      g->Translate(widget->x_, widget->y_);
      widget->DrawOverlay(g);
      g->PopState();
    }
    // A fresh scan also finds entries deferred during this pass, even of a lower priority than the
    // one just drawn.
    int next = kNoOverlayPriority;
    for (const auto& [widget, priority] : overlays_) {
      if (widget && priority < next) next = priority;
    }
    lowestOverlayPriority_ = next;
    if (next == kNoOverlayPriority) {
      overlays_.clear();
      break;
    }
    if (next >= upToPriority) break;
  }
}

void WidgetManager::SetFocus(Widget* widget) {
  if (widget == focus_) return;
  if (Widget* old = focus_) {
    // Cleared first, so that a LostFocus handler already sees no focus widget.
    focus_ = nullptr;
    old->LostFocus();
  }
  // A widget outside this tree is refused, but the old focus is gone by then.
  if (!widget || widget->manager_ != this) return;
  focus_ = widget;
  // Without application focus the widget is only remembered, not told.
  if (hasFocus_) widget->GotFocus();
}

void WidgetManager::EnterWidget(Widget* widget) {
  widget->isOver_ = true;
  widget->MouseEnter();
  if (widget->fingerWhenOver_ && !widget->disabled_) widget->ShowFinger(true);
}

void WidgetManager::LeaveWidget(Widget* widget) {
  widget->isOver_ = false;
  widget->MouseLeave();
  // Unlike on entry, disabled_ is not asked: the widget may have been disabled while it showed the
  // finger.
  if (widget->fingerWhenOver_) widget->ShowFinger(false);
}

void WidgetManager::ReleaseHeldButtons(Widget* widget) {
  static constexpr struct {
    int bit;
    int clickCount;
  } kButtons[] = {{kButtonLeft, 1}, {kButtonRight, -1}, {kButtonMiddle, 3}};
  // A copy, so a MouseUp handler that changes downButtons_ does not alter the round. A mask of 5
  // sends click counts 1 and 3. The callers clear downButtons_ themselves, and only afterwards,
  // since it is read here.
  const int held = downButtons_;
  for (const auto& button : kButtons) {
    if (!(held & button.bit)) continue;
    widget->isDown_ = false;
    widget->MouseUp(lastMouseX_ - widget->x_, lastMouseY_ - widget->y_, button.clickCount);
  }
}

void WidgetManager::DisableWidget(Widget* widget) {
  if (!widget) return;
  if (over_ == widget) {
    over_ = nullptr;
    LeaveWidget(widget);
  }
  if (lastDown_ == widget) {
    lastDown_ = nullptr;
    ReleaseHeldButtons(widget);
    downButtons_ = 0;
  }
  if (seriesTaker_ == widget) seriesTaker_ = nullptr;
  if (focus_ == widget) {
    focus_ = nullptr;
    widget->LostFocus();
  }
  if (baseModal_ == widget) baseModal_ = nullptr;
}

void WidgetManager::ForgetInSavedModalStates(const Widget* widget) {
  for (SavedModalState& state : savedModalStates_) {
    // A null base makes RemoveBaseModal go on to the state saved before this one.
    if (state.previousBaseModal == widget) state.previousBaseModal = nullptr;
    if (state.previousFocus == widget) state.previousFocus = nullptr;
  }
}

void WidgetManager::AddBaseModal(Widget* widget) {
  AddBaseModal(widget, 0, kDefaultBelowModalRemove);
}

void WidgetManager::AddBaseModal(Widget* widget, int belowAdd, int belowRemove) {
  // Saved before SetBaseModal, which may take the focus away and overwrites both masks.
  savedModalStates_.push_back({widget, baseModal_, focus_, belowModalAdd_, belowModalRemove_});
  SetBaseModal(widget, belowAdd, belowRemove);
}

void WidgetManager::SetBaseModal(Widget* widget, int belowAdd, int belowRemove) {
  baseModal_ = widget;
  belowModalAdd_ = belowAdd;
  belowModalRemove_ = belowRemove;
  if (!widget) return;
  if (belowRemove & kWidgetFlagAllowMouse) {
    // Just a widget that the walk meets before the modal one loses the pointer; one stacked later
    // keeps it.
    if (over_ && IsBelow(over_, widget)) {
      Widget* over = over_;
      over_ = nullptr;
      LeaveWidget(over);
    }
    if (lastDown_ && IsBelow(lastDown_, widget)) {
      Widget* down = lastDown_;
      ReleaseHeldButtons(down);
      downButtons_ = 0;
      lastDown_ = nullptr;
    }
  }
  // Focus has its own bit, so a mask that removes only the mouse leaves it alone.
  if ((belowRemove & kWidgetFlagAllowFocus) && focus_ && IsBelow(focus_, widget)) {
    Widget* focus = focus_;
    focus_ = nullptr;
    focus->LostFocus();
  }
}

void WidgetManager::RemoveBaseModal(Widget* widget) {
  // Modal widgets come off in reverse order: unless this one was pushed last, nothing happens.
  if (savedModalStates_.empty() || savedModalStates_.back().widget != widget) return;
  // Usually one round. If B was opened over A and A has left the tree, B's state restores a null
  // base, so the loop goes on and restores what preceded A.
  do {
    const SavedModalState state = savedModalStates_.back();
    SetBaseModal(state.previousBaseModal, state.previousBelowAdd, state.previousBelowRemove);
    // Focus taken by another widget in the meantime is not overridden.
    if (!focus_ && state.previousFocus) {
      focus_ = state.previousFocus;
      focus_->GotFocus();
    }
    savedModalStates_.pop_back();
  } while (!baseModal_ && !savedModalStates_.empty());
}

void WidgetManager::ClosePopup() {
  if (!popup_) return;
  Widget* popup = popup_;
  // Cleared before the removal, so a nested call finds no popup and returns.
  popup_ = nullptr;
  RemoveWidget(popup);
}

void WidgetManager::KeyDown(int key) {
  lastInputUpdateCount_ = updateCount_;
  // Codes outside the table are not recorded but still reach the focus widget.
  if (key >= 0 && key < kKeyStateCount) keyStates_[key] = true;
  if (focus_) focus_->KeyDown(key);
}

void WidgetManager::KeyUp(int key) {
  lastInputUpdateCount_ = updateCount_;
  if (key >= 0 && key < kKeyStateCount) keyStates_[key] = false;
  // The counterpart of KeyChar, which hands Control with Tab to defaultTab_: the focus widget does
  // not see this release.
  if (key == kKeyTab && keyStates_[kKeyControl]) return;
  if (focus_) focus_->KeyUp(key);
}

void WidgetManager::KeyChar(char16_t unit) {
  lastInputUpdateCount_ = updateCount_;
  if (unit == kKeyTab && keyStates_[kKeyControl]) {
    if (defaultTab_) defaultTab_->KeyChar(unit);
    return;
  }
  if (focus_) focus_->KeyChar(unit);
}

void WidgetManager::MouseWheel(float delta) {
  if (focus_) focus_->MouseWheel(delta);
}

void WidgetManager::MouseMove(int x, int y) {
  lastInputUpdateCount_ = updateCount_;
  if (repeatHeldByNone_) return;  // the pointer of a press nobody took moves nothing
  // Either axis alone can start the drag. Until then a held pointer still goes through
  // MousePosition like a free one.
  if (downButtons_ != 0 && !(WithinSlop(lastDownX_, x) && WithinSlop(lastDownY_, y))) {
    // Past the slop every later move of this press is a drag.
    lastDownX_ = kForgottenPosition;
    lastDownY_ = kForgottenPosition;
    MouseDrag(x, y);
    return;
  }
  mouseIn_ = true;
  MousePosition(x, y);
}

void WidgetManager::MousePosition(int x, int y) {
  const int previousX = lastMouseX_, previousY = lastMouseY_;
  lastMouseX_ = x;
  lastMouseY_ = y;
  int localX = 0, localY = 0;
  Widget* widget = GetWidgetAt(x, y, &localX, &localY);
  if (widget == over_) {
    // Nothing is sent for an unmoved pointer, as when MouseDown repeats the last position.
    if (widget && (previousX != x || previousY != y)) widget->MouseMove(localX, localY);
    return;
  }
  if (Widget* old = over_) {
    over_ = nullptr;
    LeaveWidget(old);
  }
  over_ = widget;
  if (widget) {
    EnterWidget(widget);
    widget->MouseMove(localX, localY);
  }
}

void WidgetManager::MouseDrag(int x, int y) {
  lastInputUpdateCount_ = updateCount_;
  mouseIn_ = true;
  lastMouseX_ = x;
  lastMouseY_ = y;
  // During a press only the widget that holds it may count as under the pointer.
  if (over_ && over_ != lastDown_) {
    Widget* over = over_;
    over_ = nullptr;
    LeaveWidget(over);
  }
  if (!lastDown_) return;
  const TPoint<int> at = GetAbsPos(lastDown_);
  lastDown_->MouseDrag(x - at.x, y - at.y);
  if (!lastDown_) return;  // the drag let go of it
  int localX = 0, localY = 0;
  Widget* widget = GetWidgetAt(x, y, &localX, &localY);
  // Leaving and coming back toggles over_ while the capture stays, so the held widget can tell
  // whether a release would land on it.
  if (widget == lastDown_) {
    if (!over_) {
      over_ = widget;
      EnterWidget(widget);
    }
  } else if (over_) {
    Widget* over = over_;
    over_ = nullptr;
    LeaveWidget(over);
  }
}

void WidgetManager::MouseDown(int x, int y, int clickCount) {
  lastInputUpdateCount_ = updateCount_;
  const int bit = ButtonBit(clickCount);
  actualDownButtons_ |= bit;
  int localX = 0, localY = 0;
  if (!lastDown_ && clickCount == kRepeatClick &&
      (seriesTaker_ == nullptr || GetWidgetAt(x, y, &localX, &localY) != seriesTaker_)) {
    // What the press it repeats went to is gone from under the pointer (or
    // gave that press to a window over it): the repeat is nobody's. It is no
    // new press, and neither it nor its moves take the pointer onto what now
    // lies there.
    HoldPressForNone();
    return;
  }
  repeatHeldByNone_ = false;  // a release it never had is past
  ++pressCount_;
  mouseIn_ = true;
  MousePosition(x, y);
  if (popup_ && !popup_->Contains(x, y)) ClosePopup();
  // Looked up again, because closing the popup can uncover another widget.
  Widget* widget = GetWidgetAt(x, y, &localX, &localY);
  Widget* target = lastDown_ ? lastDown_ : widget;
  // A press on empty space stores null here, which sends its repeats to none.
  if (!lastDown_ && clickCount != kRepeatClick) seriesTaker_ = target;
  lastDownButton_ = clickCount == 3 ? 2 : clickCount < 0 ? -1 : 1;
  downButtons_ |= bit;
  // Set before the focus and press callbacks, so that they already see the capture.
  lastDown_ = target;
  if (target) {
    if (widget != target) {
      // A press while another button holds a widget goes to the held widget,
      // so the point is made local to it, not to what lies under the pointer.
      const TPoint<int> at = GetAbsPos(target);
      localX = x - at.x;
      localY = y - at.y;
    }
    if (target->WantsFocus()) SetFocus(target);
    target->isDown_ = true;
    target->MouseDown(localX, localY, clickCount);
  }
  // Replaces the forgotten position an earlier drag left, which gives this press its slop again.
  lastDownX_ = lastMouseX_;
  lastDownY_ = lastMouseY_;
}

void WidgetManager::HoldPressForNone() {
  lastInputUpdateCount_ = updateCount_;
  // downButtons_ stays untouched, as no widget captures this press; the flag below is what stops
  // MouseMove and the left release.
  actualDownButtons_ |= kButtonLeft;
  seriesTaker_ = nullptr;
  repeatHeldByNone_ = true;
}

void WidgetManager::MouseUp(int x, int y, int clickCount) {
  lastInputUpdateCount_ = updateCount_;
  const int bit = ButtonBit(clickCount);
  actualDownButtons_ &= ~bit;
  if (repeatHeldByNone_ && bit == kButtonLeft) {
    repeatHeldByNone_ = false;
    return;
  }
  if (lastDown_ && (downButtons_ & bit)) {
    downButtons_ &= ~bit;
    Widget* widget = lastDown_;
    // The capture lasts until the last button is up: with left and right held the mask is 3, and
    // releasing left leaves 2 and the same widget.
    if (downButtons_ == 0) lastDown_ = nullptr;
    widget->isDown_ = false;
    widget->MouseUp(x - widget->x_, y - widget->y_, clickCount);
    return;
  }
  downButtons_ &= ~bit;
}

void WidgetManager::CancelPress() {
  lastInputUpdateCount_ = updateCount_;
  actualDownButtons_ = 0;
  repeatHeldByNone_ = false;
  seriesTaker_ = nullptr;
  if (Widget* over = over_) {
    over_ = nullptr;
    LeaveWidget(over);
  }
  if (Widget* down = lastDown_) {
    lastDown_ = nullptr;
    // Needs the mask that is zeroed below, or no button would be released.
    ReleaseHeldButtons(down);
  }
  downButtons_ = 0;
}

void WidgetManager::RehupMouse() {
  // Can only end a hover during a press; it enters no widget.
  if (!lastDown_ || !over_) return;
  int localX = 0, localY = 0;
  if (GetWidgetAt(lastMouseX_, lastMouseY_, &localX, &localY) != lastDown_) {
    Widget* over = over_;
    over_ = nullptr;
    LeaveWidget(over);
  }
}

}  // namespace Stage
