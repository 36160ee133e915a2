/*
 * Shows a screen with two exclusive difficulty boxes, a caption that follows the selection, and OK
 * and Cancel buttons. A box tap reaches CheckboxChecked, which stores the selection that Draw uses
 * to pick the caption and that ButtonDepress writes to the profile on OK. The owner is told of
 * either outcome and is left to close the screen. The buttons and boxes are built once in the
 * constructor, attached while the screen is in a widget manager, and deleted in the destructor.
 */
#include "game/screens/difficulty.h"

#include "framework/image.h"
#include "game/app/profile_access.h"
#include "game/app/screen_size.h"

namespace {

constexpr Color kBlack{0, 0, 0, 255};
constexpr Color kDisabledTint{0, 0, 0, 100};

}  // namespace

CChooseDifficulty::CChooseDifficulty(ChooseDifficultyOwner* owner) : owner_(owner) {
  Stage::Image* checked = MenuImage("IMAGE_MENU_CHECKBOX_DIFF_ON");
  Stage::Image* unchecked = MenuImage("IMAGE_MENU_CHECKBOX_DIFF_OFF");
  // Both boxes take the size of the checked image, or 0 by 0 if it is missing. On a screen 1024
  // wide with an image 200 wide, the easy box spans 312 to 512 and the hard box 512 to 712.
  const int w = checked != nullptr ? Stage::Image::GetWidth(checked) : 0;
  const int h = checked != nullptr ? Stage::Image::GetHeight(checked) : 0;
  const int boxY = ScreenSize::Y(170) + MenuOffsetY - h / 2;
  // The two boxes meet at the screen centre.
  easyBox_ =
      new CCheckbox(CommonString("BUTTON_EASY_DIFF"), "FONT_MENU_BUTTON", unchecked, checked, kEasyBox, this);
  easyBox_->Resize(ScreenSize::width / 2 - w, boxY, w, h);
  hardBox_ =
      new CCheckbox(CommonString("BUTTON_HARD_DIFF"), "FONT_MENU_BUTTON", unchecked, checked, kHardBox, this);
  hardBox_->Resize(ScreenSize::width / 2, boxY, w, h);

  okButton_ = MakeButton(kOkId, 550, "BUTTON_OK");
  okButton_->SetDisabled(true);  // until a box is checked
  cancelButton_ = MakeButton(kCancelId, 630, "BUTTON_CANCEL");

  // The descriptions wrap inside 840/1024 of the screen width.
  const float wrapWidth = static_cast<float>(ScreenSize::X(840));
  // The order matters: Draw picks the window at selected_ + 1, so the general description comes
  // first, then the text for 0 and the text for 1.
  windows_[0] = CreateCaptionWindow(CommonString("DIFFICULTY_DESCRIPTION"), "FONT_CAPTION_IMAGE", wrapWidth);
  windows_[1] = CreateCaptionWindow(CommonString("DIFFICULTY_1"), "FONT_CAPTION_IMAGE", wrapWidth);
  windows_[2] = CreateCaptionWindow(CommonString("DIFFICULTY_2"), "FONT_CAPTION_IMAGE", wrapWidth);

  // A choice made before shows checked; OK and the selection wait for a tap.
  const int difficulty = CurrentProfile().difficulty;
  // A stored value other than 0 or 1 leaves both boxes empty.
  if (difficulty == 0) easyBox_->SetChecked(true, false);
  if (difficulty == 1) hardBox_->SetChecked(true, false);
}

PSButtonWidget* CChooseDifficulty::MakeButton(int id, int designY, const char* labelKey) {
  // The button reports its taps to this object through ButtonDepress. It is not attached here;
  // AddedToManager does that, and the destructor deletes it.
  PSButtonWidget* button =
      CreateMenuButton(id, MenuImage("IMAGE_BUTTON_MINI"), MenuImage("IMAGE_BUTTON_MINI_HOVER"),
                       static_cast<float>(ScreenSize::width / 2),
                       static_cast<float>(ScreenSize::Y(designY) + MenuOffsetY), this, nullptr, true);
  button->downImage = MenuImage("IMAGE_BUTTON_MINI_ON");
  button->disabledImage = MenuImage("IMAGE_BUTTON_MINI_DIS");
  SetMenuButtonLabel(button, CommonString(labelKey), MenuFont("FONT_MENU_BUTTON"), kBlack, kMenuLabelCentred);
  button->disabledTint = kDisabledTint;
  return button;
}

CChooseDifficulty::~CChooseDifficulty() {
  for (Stage::Widget* widget :
       {static_cast<Stage::Widget*>(okButton_), static_cast<Stage::Widget*>(cancelButton_),
        static_cast<Stage::Widget*>(easyBox_), static_cast<Stage::Widget*>(hardBox_)}) {
    DetachAndDelete(widget);
  }
}

void CChooseDifficulty::AddedToManager(Stage::WidgetManager* manager) {
  PSOwnerWidget::AddedToManager(manager);
  Resize(0, 0, ScreenSize::width, ScreenSize::height);
  AddWidget(okButton_);
  AddWidget(cancelButton_);
  AddWidget(easyBox_);
  AddWidget(hardBox_);
}

void CChooseDifficulty::RemovedFromManager(Stage::WidgetManager* manager) {
  // Undoes AddedToManager in reverse order, children first. The widgets must survive this, since
  // the destructor still deletes them.
  RemoveAllWidgets(false, false);
  PSOwnerWidget::RemovedFromManager(manager);
}

void CChooseDifficulty::MouseMove(int x, int y) {
  PSOwnerWidget::MouseMove(x, y);
  if (owner_ != nullptr) owner_->MouseMove(x, y);
}

void CChooseDifficulty::ButtonDepress(int id) {
  if (id == kOkId) {
    // The profile is written before the owner is called, so the owner already finds the new value
    // there. Cancel leaves the profile as it was and passes true.
    EditCurrentProfile().difficulty = selected_;
    if (owner_ != nullptr) owner_->OnChooseDifficultyClosed(false);
  } else if (id == kCancelId) {
    if (owner_ != nullptr) owner_->OnChooseDifficultyClosed(true);
  }
}

void CChooseDifficulty::CheckboxChecked(int id, bool checked) {
  PlayClickSound();
  // Exclusive boxes: the tapped one ends checked even when the tap unchecked it.
  if (id == kEasyBox) {
    selected_ = 0;
    easyBox_->SetChecked(true, false);
    hardBox_->SetChecked(false, false);
  } else if (id == kHardBox) {
    selected_ = 1;
    easyBox_->SetChecked(false, false);
    hardBox_->SetChecked(true, false);
  }
  if (checked) okButton_->SetDisabled(false);
  MarkDirty();
}

void CChooseDifficulty::Draw(Stage::Graphics* g) {
  PSOwnerWidget::Draw(g);
  // A selection of -1 gives index 0, the general description; 0 and 1 give the texts of the two
  // difficulties. Half the caption's height is added to the y below, so a caption 80 high is
  // placed 40 further down than the line at 205.
  const InfoWindowRenderer* window = windows_[static_cast<size_t>(selected_ + 1)].get();
  DrawCaption(g, window, static_cast<float>(ScreenSize::width / 2),
              static_cast<float>(ScreenSize::Y(205) + MenuOffsetY) +
                  static_cast<float>(CaptionHeight(window)) / 2.0f);
}
