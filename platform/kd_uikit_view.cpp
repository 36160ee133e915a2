// The platform view: touches, the on-screen keyboard, the desktop's keyboard
// and the shake gesture.
#include <algorithm>
#include <cmath>

#include "platform/kd_platform.h"
#include "platform/kd_uikit.h"

namespace {
constexpr standin::Rect kTextFieldFrame{0, 0, 100, 100};
constexpr int kReturnKeyType = 9;
constexpr KDuint32 kLineFeed = 10;

// Cuts toward zero: 12.9 gives 12 and -0.5 gives 0.
KDint16 truncatePoint(float value) {
  return static_cast<KDint16>(std::trunc(value));
}
}  // namespace

kdUIKitView::kdUIKitView(standin::Rect frame) : standin::View(frame), textField_(kTextFieldFrame) {
  initializeKeyboard();
  for (auto& pointer : pointers_) pointer.reset();
  setMultipleTouchEnabled(true);
}

// The text field is a member and may still be a subview, so it leaves the view tree before it is
// destroyed.
kdUIKitView::~kdUIKitView() {
  textField_.resignFirstResponder();
  textField_.removeFromSuperview();
}

void kdUIKitView::initializeKeyboard() {
  textField_.setDelegate(this);
  // A field without text has nothing to delete and would report no backspace, so it starts with
  // one character.
  textField_.setText(u" ");
  standin::TextInputTraits& traits = textField_.traits();
  traits.autocapitalizationType = 0;
  traits.autocorrectionType = 1;
  traits.enablesReturnKeyAutomatically = false;
  traits.keyboardAppearance = 0;
  traits.keyboardType = 0;
  traits.returnKeyType = kReturnKeyType;
  traits.secureTextEntry = false;
  textField_.setHidden(true);
  keyboardVisible_ = false;
}

void kdUIKitView::showKeyboard() {
  keyboardVisible_ = true;
  // The field has to be in the view tree before it can become first responder.
  addSubview(&textField_);
  textField_.becomeFirstResponder();
}

void kdUIKitView::hideKeyboard() {
  keyboardVisible_ = false;
  textField_.resignFirstResponder();
  textField_.removeFromSuperview();
  // The desktop's keys come back to the view at once, not at the next touch.
  if (window()) becomeFirstResponder();
}

void kdUIKitView::didMoveToWindow() {
  if (window()) becomeFirstResponder();
}

// Touches are matched by address, which stays unique because the slot's shared pointer keeps the
// touch alive. Passing null finds the lowest free slot; -1 then means that all slots are taken.
int kdUIKitView::slotOf(const standin::Touch* touch) const {
  for (int slot = 0; slot < kPointerSlots; ++slot) {
    if (pointers_[slot].get() == touch) return slot;
  }
  return -1;
}

InputRecord kdUIKitView::touchRecord(KDuint32 kind, int slot, KDint16 select,
                                     const standin::Touch& touch) const {
  standin::Point location = touch.locationInView(this);
  InputRecord record{};
  record.kind = kind;
  record.touch.slot = static_cast<KDint16>(slot);
  record.touch.select = select;
  record.touch.x = truncatePoint(location.x);
  record.touch.y = truncatePoint(location.y);
  // Tap counts are held to 1 to 255: 0 becomes 1 and 300 becomes 255.
  record.touch.taps = static_cast<KDint16>(std::clamp(touch.tapCount, 1, 255));
  return record;
}

// Input is dropped silently when there is no window or the record translates to no event.
void kdUIKitView::post(const InputRecord& record, bool dropMoves) {
  if (!kdwindow) return;
  KDEvent* event = inputTranslate(kdwindow, &record);
  if (!event) return;
  // Runs before the post, so the new move is not yet in the queue when moves are dropped from it.
  if (dropMoves) eventQueueDropPointerMoves(event);
  kdPostEvent(event);
}

void kdUIKitView::touchesBegan(const standin::TouchSet& touches, const standin::UIEvent&) {
  for (const auto& touch : touches) touchBegan(touch);
  // While the keyboard shows, the text field is first responder; taking that over here would send
  // the keyboard away.
  if (!keyboardVisible_) becomeFirstResponder();
}

void kdUIKitView::touchesMoved(const standin::TouchSet& touches, const standin::UIEvent&) {
  for (const auto& touch : touches) touchMoved(touch);
}

void kdUIKitView::touchesEnded(const standin::TouchSet& touches, const standin::UIEvent&) {
  for (const auto& touch : touches) touchEnded(touch);
}

void kdUIKitView::touchesCancelled(const standin::TouchSet& touches, const standin::UIEvent&) {
  for (const auto& touch : touches) touchCancelled(touch);
}

// A finger keeps its slot until it ends or is cancelled, so its number is stable. With fingers in
// slots 0 and 1, lifting the first leaves the second in 1, and the next finger to land gets 0.
void kdUIKitView::touchBegan(const std::shared_ptr<standin::Touch>& touch) {
  if (!touch || touch->view != this) return;
  int slot = slotOf(nullptr);
  if (slot < 0) return;  // a sixth finger is ignored entirely
  pointers_[slot] = touch;
  post(touchRecord(kInputTouchBegan, slot, 1, *touch), false);
}

void kdUIKitView::touchMoved(const std::shared_ptr<standin::Touch>& touch) {
  if (!touch || touch->view != this) return;
  int slot = slotOf(touch.get());
  // A finger that found no free slot when it landed is passed over here, and likewise when it
  // ends.
  if (slot < 0) return;
  post(touchRecord(kInputTouchMoved, slot, 0, *touch), true);
}

void kdUIKitView::touchEnded(const std::shared_ptr<standin::Touch>& touch) {
  if (!touch || touch->view != this) return;
  int slot = slotOf(touch.get());
  if (slot < 0) return;
  // Moving the pointer out frees the slot before the event is posted, while the local one keeps
  // the touch alive for the record.
  std::shared_ptr<standin::Touch> ended = std::move(pointers_[slot]);
  pointers_[slot].reset();
  post(touchRecord(kInputTouchEnded, slot, 0, *ended), false);
}

// Frees the slot as touchEnded does but posts a kind of its own, so a touch taken away can be told
// from a finger lifted.
void kdUIKitView::touchCancelled(const std::shared_ptr<standin::Touch>& touch) {
  if (!touch || touch->view != this) return;
  int slot = slotOf(touch.get());
  if (slot < 0) return;
  std::shared_ptr<standin::Touch> cancelled = std::move(pointers_[slot]);
  pointers_[slot].reset();
  post(touchRecord(kInputTouchCancelled, slot, 0, *cancelled), false);
}

// Sends held touches through touchEnded, as the delegate needs before focus is lost. When the real
// end arrives later, its slot is already empty and it is ignored, so the release is posted once.
void kdUIKitView::resetInput() {
  for (auto& pointer : pointers_) {
    if (pointer) {
      // A copy, because touchEnded takes its argument by reference and empties the very slot that
      // pointer refers to.
      std::shared_ptr<standin::Touch> touch = pointer;
      touchEnded(touch);
    }
  }
}

void kdUIKitView::motionBegan(int, const standin::UIEvent&) {}

void kdUIKitView::motionCancelled(int, const standin::UIEvent&) {}

void kdUIKitView::motionEnded(int subtype, const standin::UIEvent& event) {
  if (subtype != standin::kMotionShake || !kdwindow) return;
  KDEvent* shake = kdCreateEvent();
  if (!shake) return;
  shake->type = KD_EVENT_SHAKE;  // a shake belongs to the device, not the window: no user pointer
  shake->timestamp = static_cast<KDust>(event.timestamp * 1e9);
  shake->data.shake.index = KD_INPUT_SHAKE;
  kdPostEvent(shake);
}

void kdUIKitView::postKey(KDuint32 kind, KDuint32 code) {
  // While the host holds the game (a dialog stands over it) what is typed is
  // nobody's: queued, it would reach the game once the dialog had gone. A
  // release still goes, so that the game lets go of a key it had down.
  if (uikitBusyCount > 0 && kind != kInputKeyUp) return;
  InputRecord record{};
  record.kind = kind;
  record.key.code = code;
  record.key.modifiers = 0;
  post(record, false);
}

void kdUIKitView::keyPressed(int key) {
  postKey(kInputKeyDown, static_cast<KDuint32>(key));
}

void kdUIKitView::keyReleased(int key) {
  postKey(kInputKeyUp, static_cast<KDuint32>(key));
}

// Posts one event per UTF-16 unit, so a character above U+FFFF arrives as two: U+1F600 comes as
// 0xD83D, then 0xDE00.
void kdUIKitView::textTyped(const std::u16string& text) {
  for (char16_t unit : text) postKey(kInputCharacter, unit);
}

// Plays a full press of the key: down, character, up. If the host holds the game, postKey lets
// just the release through; the keyboard is put away either way.
bool kdUIKitView::textFieldShouldReturn(standin::TextField&) {
  postKey(kInputKeyDown, kKeyReturn);
  postKey(kInputCharacter, kLineFeed);
  postKey(kInputKeyUp, kKeyReturn);
  hideKeyboard();
  return true;
}

// An empty replacement means a deletion and is played as a full backspace press. Other text, which
// may be several units when pasted, comes as characters without key down or up.
bool kdUIKitView::shouldChangeCharacters(standin::TextField&, size_t, size_t,
                                         const std::u16string& replacement) {
  if (replacement.empty()) {
    postKey(kInputKeyDown, kKeyBackspace);
    postKey(kInputCharacter, kKeyBackspace);
    postKey(kInputKeyUp, kKeyBackspace);
  } else {
    for (char16_t unit : replacement) postKey(kInputCharacter, unit);
  }
  return false;  // the field keeps its one space, so deleting keeps working
}
