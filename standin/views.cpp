/*
 * Holds the view tree as plain pointers in both directions, so a view unlinks itself from its
 * superview and subviews when destroyed. Input that a view does not override climbs the superview
 * chain until some view handles it or the chain ends. The first responder and the key window are
 * single pointers shared by all views, cleared when the view they name is destroyed.
 */
#include "standin/views.h"

#include <algorithm>

namespace standin {

// The host drops the touches that began in a view going away, and the keys
// whose presses went to it.
void forgetView(const View* view);

namespace {
View* currentFirstResponder = nullptr;
Window* currentKeyWindow = nullptr;
}  // namespace

// With no view the window position is returned; otherwise a touch at (50, 45) in a view whose
// origin is (30, 40) gives (20, 5).
Point Touch::locationInView(const View* inView) const {
  if (!inView) return location;
  Point origin = inView->originInWindow();
  return Point{location.x - origin.x, location.y - origin.y};
}

View::View(Rect frame) : frame_(frame) {}

View::~View() {
  forgetView(this);
  if (currentFirstResponder == this) currentFirstResponder = nullptr;
  // Subviews outlive this view, so they must not keep a pointer to it.
  for (View* child : subviews_) child->superview_ = nullptr;
  subviews_.clear();
  removeFromSuperview();
}

void View::addSubview(View* view) {
  if (!view || view == this) return;
  // Leaving the old superview first keeps the view in one list only. Adding it again to the same
  // superview moves it to the end, which hitTest() treats as the top.
  view->removeFromSuperview();
  view->superview_ = this;
  subviews_.push_back(view);
  view->notifyMovedToWindow();
}

void View::removeFromSuperview() {
  if (!superview_) return;
  std::erase(superview_->subviews_, this);
  // Cleared before the notification, so that window() already answers null for a plain view inside
  // didMoveToWindow().
  superview_ = nullptr;
  if (currentFirstResponder == this) currentFirstResponder = nullptr;
  notifyMovedToWindow();
}

void View::notifyMovedToWindow() {
  didMoveToWindow();
  for (View* child : subviews_) child->notifyMovedToWindow();
}

Window* View::window() const {
  return superview_ ? superview_->window() : nullptr;
}

Point View::originInWindow() const {
  Point origin{frame_.x, frame_.y};
  // The topmost view's own origin is left out, because window points are measured from it: a
  // button at (5, 6) in a panel at (10, 20) in a window gives (15, 26), wherever the window lies.
  for (const View* v = superview_; v && v->superview_; v = v->superview_) {
    origin.x += v->frame_.x;
    origin.y += v->frame_.y;
  }
  return origin;
}

View* View::hitTest(Point inWindow) {
  if (hidden_ || !takesTouches_) return nullptr;
  // A view without a superview is the root of the coordinates, so its bounds start at (0, 0)
  // whatever its frame says.
  Point origin = superview_ ? originInWindow() : Point{};
  Rect bounds{origin.x, origin.y, frame_.width, frame_.height};
  // Checked before the subviews, so the part of a subview that sticks out of this view gets no
  // touches.
  if (!bounds.contains(inWindow)) return nullptr;
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    if (View* hit = (*it)->hitTest(inWindow)) return hit;
  }
  return this;
}

// An override ends the climb unless it calls this version; the same holds for the other touch, key
// and text handlers below.
void View::touchesBegan(const TouchSet& touches, const UIEvent& event) {
  if (superview_) superview_->touchesBegan(touches, event);
}

void View::touchesMoved(const TouchSet& touches, const UIEvent& event) {
  if (superview_) superview_->touchesMoved(touches, event);
}

void View::touchesEnded(const TouchSet& touches, const UIEvent& event) {
  if (superview_) superview_->touchesEnded(touches, event);
}

void View::touchesCancelled(const TouchSet& touches, const UIEvent& event) {
  if (superview_) superview_->touchesCancelled(touches, event);
}

void View::keyPressed(int key) {
  if (superview_) superview_->keyPressed(key);
}

void View::keyReleased(int key) {
  if (superview_) superview_->keyReleased(key);
}

void View::textTyped(const std::u16string& text) {
  if (superview_) superview_->textTyped(text);
}

bool View::becomeFirstResponder() {
  // A refusal leaves the present first responder in place.
  if (!canBecomeFirstResponder()) return false;
  currentFirstResponder = this;
  return true;
}

bool View::resignFirstResponder() {
  if (currentFirstResponder == this) currentFirstResponder = nullptr;
  return true;
}

bool View::isFirstResponder() const {
  return currentFirstResponder == this;
}

View* firstResponder() {
  return currentFirstResponder;
}

Window::~Window() {
  if (currentKeyWindow == this) currentKeyWindow = nullptr;
}

void Window::makeKeyAndVisible() {
  currentKeyWindow = this;
  // The former key window is not hidden, it only stops being key.
  setHidden(false);
}

bool Window::isKeyWindow() const {
  return currentKeyWindow == this;
}

Window* Window::keyWindow() {
  return currentKeyWindow;
}

void TextField::insertText(const std::u16string& text) {
  // Text goes in at the end only, so the delegate is asked about an empty range there; its refusal
  // leaves the text as it was.
  size_t end = text_.size();
  if (!delegate_ || delegate_->shouldChangeCharacters(*this, end, 0, text)) text_ += text;
}

void TextField::deleteBackward() {
  if (text_.empty()) {
    // The delegate still hears of a delete in an empty field, but its answer changes nothing.
    if (delegate_) delegate_->shouldChangeCharacters(*this, 0, 0, u"");
    return;
  }
  size_t last = text_.size() - 1;
  if (!delegate_ || delegate_->shouldChangeCharacters(*this, last, 1, u"")) text_.erase(last);
}

void TextField::pressReturn() {
  if (delegate_) delegate_->textFieldShouldReturn(*this);
}

}  // namespace standin
