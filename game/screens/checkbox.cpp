/*
 * Shows a two-state box with a label and flips it on a mouse press. The checked flag, the disabled
 * flag and the four images together decide currentImage_, which ChooseImage works out again after
 * each change; drawing and the point test then use that cached choice. A new setter that touches
 * any of these inputs must therefore end with ChooseImage too.
 */
#include "game/screens/checkbox.h"

#include "framework/font.h"
#include "framework/graphics.h"
#include "game/screens/menus_widgets.h"

namespace {

// Of a pair, the only image there is, else the one for the state.
Stage::Image* PickImage(Stage::Image* forChecked, Stage::Image* forUnchecked, bool checked) {
  if (forChecked == nullptr) return forUnchecked;
  if (forUnchecked == nullptr) return forChecked;
  return checked ? forChecked : forUnchecked;
}

}  // namespace

CCheckbox::CCheckbox(const std::string& label, const std::string& fontId, Stage::Image* uncheckedImage,
                     Stage::Image* checkedImage, int id, Stage::CheckboxListener* listener)
    : id_(id),
      listener_(listener),
      uncheckedImage_(uncheckedImage),
      checkedImage_(checkedImage),
      label_(label),
      font_(MenuFont(fontId)) {
  ChooseImage();
}

void CCheckbox::ChooseImage() {
  Stage::Image* image = nullptr;
  // A single disabled image serves both states. With none, a disabled box falls back to its normal
  // pair.
  if (IsDisabled()) image = PickImage(checkedDisabledImage_, uncheckedDisabledImage_, checked_);
  if (image == nullptr) image = PickImage(checkedImage_, uncheckedImage_, checked_);
  currentImage_ = image;
  MarkDirty();
}

void CCheckbox::SetDisabledImages(Stage::Image* uncheckedDisabled, Stage::Image* checkedDisabled) {
  uncheckedDisabledImage_ = uncheckedDisabled;
  checkedDisabledImage_ = checkedDisabled;
  ChooseImage();
}

void CCheckbox::SetChecked(bool checked, bool notify) {
  checked_ = checked;
  // The listener already finds the new state in IsChecked, but GetCurrentImage still answers the
  // old image. It must not delete the checkbox, whose members are used right after the call.
  if (notify && listener_ != nullptr) listener_->CheckboxChecked(id_, checked);
  ChooseImage();
}

void CCheckbox::SetDisabled(bool disabled) {
  Stage::Widget::SetDisabled(disabled);
  ChooseImage();
}

void CCheckbox::MouseButtonDown(int x, int y, int button, int clickCount) {
  Stage::Widget::MouseButtonDown(x, y, button, clickCount);
  if (!IsDisabled()) SetChecked(!checked_, true);
}

bool CCheckbox::IsPointVisible(int x, int y) {
  return IsPointOnImage(currentImage_, x, y);
}

void CCheckbox::Draw(Stage::Graphics* g) {
  const int width = GetWidth();
  const int height = GetHeight();
  // The normal pair decides, not currentImage_: a box given nothing but disabled images still gets
  // the drawn frame.
  if (checkedImage_ != nullptr || uncheckedImage_ != nullptr) {
    if (currentImage_ != nullptr) g->DrawImage(currentImage_, 0, 0);
  } else {
    g->SetColor(kFrameOuter);
    g->FillRect(0, 0, width, height);
    g->SetColor(kFrameInner);
    g->FillRect(1, 1, width - 2, height - 2);
    if (checked_) {
      g->SetColor(kCrossColour);
      g->DrawLine(1, 1, width - 2, height - 2);
      g->DrawLine(width - 1, 1, 1, height - 2);
    }
  }
  if (label_.empty()) return;
  // The font borrowed from the graphics is kept for later draws.
  if (font_ == nullptr) font_ = g->GetFont();
  if (font_ == nullptr) return;
  // Both at 0 means not placed yet. The result is kept, so a later change of height does not move
  // the label. With height 30, font height 20 and ascent 15, y is 15 + 1 + 5 = 21.
  if (labelX_ == 0 && labelY_ == 0) {
    labelX_ = 0;
    labelY_ = font_->GetAscent() + 1 + (height - font_->GetHeight()) / 2;
  }
  g->SetFont(font_);
  g->SetColor(IsDisabled() ? kDisabledTextColour : kTextColour);
  g->DrawString(label_, labelX_, labelY_);
}
