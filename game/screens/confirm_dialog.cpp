/*
 * Builds modal-style questions with a caption and two buttons, and hands the answer to an owner, a
 * listener, a callback or the profile. The base class owns the caption and buttons and attaches
 * the buttons when the window joins a manager; each concrete constructor works out the layout from
 * the screen size. The fading windows add a cycle driven by UpdateF: fade in, wake the buttons,
 * take one answer, fade out, leave the parent, then call Closed. Their flags closing_, answerable_
 * and removed_ keep these steps in order.
 */
#include "game/screens/confirm_dialog.h"

#include <algorithm>
#include <cmath>

#include "framework/font.h"
#include "framework/graphics.h"
#include "framework/image.h"
#include "framework/widget_manager.h"
#include "game/app/profile_access.h"
#include "game/app/screen_size.h"
#include "game/screens/window_frames.h"

namespace {

constexpr const char* kButtonImage = "IMAGE_BUTTON_MINI";
constexpr const char* kButtonHoverImage = "IMAGE_BUTTON_MINI_HOVER";
constexpr const char* kButtonPressedImage = "IMAGE_BUTTON_MINI_ON";
constexpr const char* kButtonFont = "FONT_MENU_BUTTON";
constexpr const char* kBackdropImage = "IMAGE_CONFIRM_EXIT_GAME_BACKGR";
const Color kBlack{0, 0, 0, 255};

}  // namespace

PSButtonWidget* CreateDialogButton(int id, const char* labelKey, float x, float y,
                                   Stage::ButtonListener* listener) {
  // The button is handed over as a raw pointer that the caller must free; ConfirmDialogBase does
  // so in its destructor.
  PSButtonWidget* button = CreateMenuButton(id, MenuImage(kButtonImage), MenuImage(kButtonHoverImage), x, y,
                                            listener, nullptr, true);
  button->downImage = MenuImage(kButtonPressedImage);
  SetMenuButtonLabel(button, CommonString(labelKey), MenuFont(kButtonFont), kBlack, kMenuLabelCentred);
  return button;
}

// ---------------------------------------------------------------------------

std::unique_ptr<InfoWindowRenderer> CreateCaptionWindow(const std::string& text, const char* fontId,
                                                        float wrapWidth) {
  // Without frames there is no caption window. CaptionHeight and DrawCaption accept that null, so
  // a dialog still lays out and draws its buttons.
  const std::shared_ptr<WindowFrames> frames = MenuWindowFrames();
  if (!frames) return nullptr;
  return frames->CreateTextWindow(kWindowTextFrame, text, true, fontId, Stage::TRect<int>(), "", wrapWidth,
                                  kAlignCentre, false);
}

int CaptionHeight(const InfoWindowRenderer* caption) {
  return caption != nullptr ? caption->GetHeight() : 0;
}

void DrawCaption(Stage::Graphics* g, const InfoWindowRenderer* caption, float x, float y) {
  if (caption == nullptr) return;
  // Replaces the colour left by earlier drawing, such as the black shade of a fading window
  // without a backdrop.
  g->SetColor(Color{255, 255, 255, 255});
  caption->Draw(g, x, y);
}

// ---------------------------------------------------------------------------

ConfirmDialogBase::ConfirmDialogBase(const char* captionKey, const char* captionFont, ButtonSpec first,
                                     ButtonSpec second)
    : first_(CreateDialogButton(first.id, first.label, 0.0f, 0.0f, this)),
      second_(CreateDialogButton(second.id, second.label, 0.0f, 0.0f, this)),
      caption_(CreateCaptionWindow(CommonString(captionKey), captionFont)) {
  SetAlwaysHit(true);
}

// The buttons are plain pointers owned by the window. They should have left the child list through
// RemovedFromManager before they are freed here.
ConfirmDialogBase::~ConfirmDialogBase() {
  delete first_;
  delete second_;
}

void ConfirmDialogBase::RemovedFromManager(Stage::WidgetManager* manager) {
  RemoveWidget(first_);
  RemoveWidget(second_);
  PSOwnerWidget::RemovedFromManager(manager);
}

void ConfirmDialogBase::AddedToManager(Stage::WidgetManager* manager) {
  // The base class is told first here and last in RemovedFromManager. Since removal takes the
  // buttons out, they are added again on each showing.
  PSOwnerWidget::AddedToManager(manager);
  Resize(0, 0, ScreenSize::width, ScreenSize::height);
  AddButtons();
}

void ConfirmDialogBase::Draw(Stage::Graphics* g) {
  DrawCaption(g, caption_.get(), static_cast<float>(ScreenSize::width / 2), captionY_);
  PSOwnerWidget::Draw(g);
}

void ConfirmDialogBase::AddButtons() {
  AddWidget(first_);
  AddWidget(second_);
}

void ConfirmDialogBase::PlaceButton(PSButtonWidget* button, float x, float y) {
  const int width = button->GetWidth();
  const int height = button->GetHeight();
  // x and y name the button's centre: a button 101 wide placed at x = 512 gets its left edge at
  // 512 - 50 = 462.
  button->Resize(static_cast<int>(x) - width / 2, static_cast<int>(y) - height / 2, width, height);
}

int ConfirmDialogBase::ButtonImageHeight() {
  Stage::Image* image = MenuImage(kButtonImage);
  return image != nullptr ? Stage::Image::GetHeight(image) : 0;
}

int ConfirmDialogBase::ButtonImageWidth() {
  Stage::Image* image = MenuImage(kButtonImage);
  return image != nullptr ? Stage::Image::GetWidth(image) : 0;
}

// ---------------------------------------------------------------------------

NewGameDialog::NewGameDialog(NewGameDialogOwner* owner)
    : ConfirmDialogBase("CAPTION_CONFIRM_NEW_GAME", "FONT_CAPTION_IMAGE", {kButtonOk, "BUTTON_OK"},
                        {kButtonCancel, "BUTTON_CANCEL"}),
      owner_(owner) {
  const int height = ScreenSize::height;
  // Must be set before the buttons are placed, as their height on the screen is counted from it.
  // The factor 357 / 768 scales with the screen; the two constants are added as they are.
  captionY_ = static_cast<float>(height) * 357 / 768 + kDialogOffsetY + kCaptionOffset;
  const float buttonY =
      captionY_ + CaptionHeight(caption_.get()) / 2 + 45 + static_cast<float>(ButtonImageHeight() / 2);
  // The centres lie half an image width to each side of the middle, so buttons as wide as the
  // image just touch: on a 1024 wide screen with a 200 wide image they cover 312 to 512 and 512 to
  // 712.
  const int halfWidth = ButtonImageWidth() / 2;
  PlaceButton(first_, static_cast<float>(ScreenSize::width / 2 - halfWidth), buttonY);
  PlaceButton(second_, static_cast<float>(ScreenSize::width / 2 + halfWidth), buttonY);
}

void NewGameDialog::ButtonPress(int id) {
  if (owner_ != nullptr) owner_->NewGameButtonPress(id);
}

void NewGameDialog::ButtonDepress(int id) {
  if (answered_ || owner_ == nullptr || (id != kButtonOk && id != kButtonCancel)) return;
  // The owner frees this window; a second tap before that must not answer again.
  answered_ = true;
  // Nothing of this object may be used after the call, since the owner may have freed it.
  owner_->OnNewGameDialogClosed(id == kButtonOk);
}

// ---------------------------------------------------------------------------

ExitMainMenuDialog::ExitMainMenuDialog(Stage::ButtonListener* listener)
    : ConfirmDialogBase("CAPTION_CONFIRM_QUIT_TO_MAIN_MENU", "FONT_CAPTION_IMAGE", {kButtonYes, "BUTTON_YES"},
                        {kButtonCancel, "BUTTON_CANCEL"}),
      listener_(listener) {
  // The screen size is fixed for the whole run, so the offset is the same
  // each time it is worked out.
  const int height = ScreenSize::height;
  // Takes the place of the caption offset used by NewGameDialog and grows with the screen: -140 at
  // height 768, -280 at 1536.
  const int offset = -140 * height / 768;
  captionY_ = static_cast<float>(height) * 357 / 768 + kDialogOffsetY + offset;
  const float yesY =
      captionY_ + CaptionHeight(caption_.get()) / 2 + static_cast<float>(ButtonImageHeight() / 2);
  const float x = static_cast<float>(ScreenSize::width / 2);
  PlaceButton(first_, x, yesY);
  // The second button sits below the first, 80 units lower at height 768 and 160 at 1536.
  PlaceButton(second_, x, yesY + static_cast<float>(height * 80 / 768));
}

ExitMainMenuDialog::~ExitMainMenuDialog() {
  // Needed when the window is deleted without an answer. It has to happen here, before the base
  // destructor frees the buttons.
  if (GetParent() != nullptr) GetParent()->RemoveWidget(this);
}

void ExitMainMenuDialog::ButtonDepress(int id) {
  // Other ids are passed to the listener as often as they come; the answered_ guard covers just
  // these two.
  const bool answer = id == kButtonYes || id == kButtonCancel;
  if (answer) {
    // The listener frees this window; a second tap before that must not answer again.
    if (answered_) return;
    answered_ = true;
    // The window leaves its parent before the listener hears the answer, so the listener may free
    // it; hence the call to it is the last statement.
    if (GetParent() != nullptr) GetParent()->RemoveWidget(this);
  }
  if (listener_ != nullptr) listener_->ButtonDepress(id);
}

// ---------------------------------------------------------------------------

FadingConfirmDialog::FadingConfirmDialog(const char* captionKey, const char* yesLabel, const char* noLabel)
    : ConfirmDialogBase(captionKey, "FONT_CAPTION_IMAGE", {21, yesLabel}, {22, noLabel}),
      backdrop_(MenuImage(kBackdropImage)) {
  // Sets the starting state for windows that do not call Activate again when they are added, as
  // TutorialCloseDlg does not.
  Activate();
}

int FadingConfirmDialog::BackdropHeight() const {
  return backdrop_ != nullptr ? Stage::Image::GetHeight(backdrop_) : 0;
}

int FadingConfirmDialog::ShadeAlpha(float fade) {
  // The shade is at its darkest from fade 0.5 on; at 0.25 it has half of kShadeAlphaMax.
  const float alpha = fade * 2 * kShadeAlphaMax;
  if (!(alpha > 0.0f)) return 0;  // NaN too
  // The limit is applied while the value is still a float, because converting one too large for an
  // int is undefined.
  return std::min(static_cast<int>(std::min(alpha, static_cast<float>(kShadeAlphaMax))), kShadeAlphaMax);
}

void FadingConfirmDialog::Activate() {
  // The buttons wake once the window has faded in (UpdateF).
  first_->SetActive(false);
  second_->SetActive(false);
  fade_ = 0.0f;
  closing_ = false;
  removed_ = false;
  answerable_ = false;
}

void FadingConfirmDialog::PlaceAnswers(float yesY, float noY) {
  // On the doubled screen the backdrop keeps its size while the offsets
  // double: the window moves up as far as the lower button needs.
  const float overflow = noY + static_cast<float>(ButtonImageHeight() / 2) - static_cast<float>(ScreenSize::height);
  // For example, on a 1536 high screen a lower button 100 high at noY 1500 sticks out by 1500 + 50
  // - 1536 = 14, so everything moves up 14. The backdrop's top is the limit: at backdropY_ 10 the
  // shift is 10. The inner max keeps the upper bound from falling below 0 when the backdrop is
  // taller than the screen, which std::clamp does not allow.
  const float shift = std::clamp(overflow, 0.0f, std::max(backdropY_, 0.0f));
  // Backdrop, caption and both buttons take the same shift, so their spacing holds. backdropY_ and
  // captionY_ must be set before this method is called.
  backdropY_ -= shift;
  captionY_ -= shift;
  const float x = static_cast<float>(ScreenSize::width / 2);
  PlaceButton(first_, x, yesY - shift);
  PlaceButton(second_, x, noY - shift);
}

// The argument is where the fade-out begins: kFadeMax for the full fade, 0 to have the next
// UpdateF remove the window.
void FadingConfirmDialog::StartClosing(float fade) {
  first_->SetActive(false);
  second_->SetActive(false);
  closing_ = true;
  answerable_ = false;
  fade_ = fade;
}

void FadingConfirmDialog::UpdateF(float elapsed) {
  PSOwnerWidget::UpdateF(elapsed);
  const float step = elapsed * 0.01f;
  // An elapsed value of 100 moves the fade by 1. The clamp lands exactly on the bounds, which
  // makes the equality test below reliable.
  fade_ = std::clamp(closing_ ? fade_ - step : fade_ + step, 0.0f, kFadeMax);
  if (!closing_ && !answerable_ && fade_ == kFadeMax) {
    answerable_ = true;
    first_->SetActive(true);
    second_->SetActive(true);
  }
  // removed_ lets the ending run once per activation, even if UpdateF is called again afterwards.
  if (!closing_ || fade_ > 0.0f || removed_) return;
  removed_ = true;
  if (GetParent() != nullptr) GetParent()->RemoveWidget(this);
  Closed();
}

void FadingConfirmDialog::Draw(Stage::Graphics* g) {
  const int width = ScreenSize::width;
  // The shade alone follows fade_; the backdrop is drawn at full opacity until the window is
  // removed.
  g->SetColor(Color{0, 0, 0, ShadeAlpha(fade_)});
  g->FillRect(0, 0, width, ScreenSize::height);
  if (backdrop_ != nullptr) {
    g->SetColor(Color{255, 255, 255, 255});
    g->DrawImage(backdrop_, width / 2 - Stage::Image::GetWidth(backdrop_) / 2, static_cast<int>(backdropY_));
  }
  ConfirmDialogBase::Draw(g);
}

void FadingConfirmDialog::ButtonDepress(int id) {
  // Inactive buttons take no clicks; the check also stops an answer that
  // reaches the window directly while it fades out.
  if (closing_ || (id != first_->GetId() && id != second_->GetId())) return;
  // Closing starts before the answer is handed on, so a second answer from inside the handler is
  // refused, and a handler that calls Close can still cut the fade short.
  StartClosing(kFadeMax);
  Answered(id == first_->GetId());
}

// ---------------------------------------------------------------------------

ConfirmSkipPuzzleDlg::ConfirmSkipPuzzleDlg(ResultHandler onResult, bool mainScreenShown)
    : FadingConfirmDialog("CAPTION_CONFIRM_SKIP_PUZZLE", "BUTTON_YES", "BUTTON_NO"),
      onResult_(std::move(onResult)) {
  const int height = ScreenSize::height;
  Resize(0, 0, ScreenSize::width, height);
  // Over the main screen the backdrop has a fixed place, 186 at height 768 and 372 at 1536;
  // otherwise it is centred.
  backdropY_ = static_cast<float>(mainScreenShown ? height * 186 / 768 : (height - BackdropHeight()) / 2);
  captionY_ = backdropY_ + static_cast<float>(height) * 110 / 768;
  // Counted from the backdrop's unshifted top; PlaceAnswers then moves all of it together if the
  // lower button would not fit.
  const float yesY = backdropY_ + static_cast<float>(height) * 400 / 768;
  PlaceAnswers(yesY, yesY + static_cast<float>(height * 90 / 768));
}

void ConfirmSkipPuzzleDlg::AddedToManager(Stage::WidgetManager* manager) {
  // Skips ConfirmDialogBase's version: the constructor has already sized the window, and Activate
  // must run so that a window shown again fades in from the start.
  PSOwnerWidget::AddedToManager(manager);
  Activate();
  AddButtons();
}

void ConfirmSkipPuzzleDlg::Close() {
  // Ends the window without an answer, so onResult_ is not called.
  StartClosing(0.0f);
}

void ConfirmSkipPuzzleDlg::Answered(bool yes) {
  // The handler gets the answer inverted: false for yes, true for no. It runs as the fade-out
  // begins, not after the window is gone. An empty handler is allowed.
  if (onResult_) onResult_(!yes);
}

// ---------------------------------------------------------------------------

TutorialCloseDlg::TutorialCloseDlg()
    : FadingConfirmDialog("CAPTION_CONFIRM_CLOSE_TUTORIAL", "BUTTON_YES", "BUTTON_NO") {
  const int height = ScreenSize::height;
  backdropY_ = static_cast<float>((height - BackdropHeight()) / 2);
  captionY_ = backdropY_ + static_cast<float>(height) * 110 / 768;
  const float yesY = backdropY_ + static_cast<float>(height) * 415 / 768;
  PlaceAnswers(yesY, yesY + static_cast<float>(height * 75 / 768));
}

void TutorialCloseDlg::Answered(bool yes) {
  // Kept as 0 for yes and 1 for no until the fade-out ends; Closed then writes it to the profile,
  // after the window has left its parent.
  answer_ = yes ? 0 : 1;
}

void TutorialCloseDlg::Closed() {
  EditCurrentProfile().progress.tutorialAnswer = answer_;
}
