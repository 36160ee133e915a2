/*
 * Builds a message box from one widget and up to two button widgets, which the constructor creates
 * and which follow the dialog into and out of its manager. Resize places the buttons in the
 * dialog's own coordinate space, the manager's, while Draw works from the dialog's corner. Draw
 * and GetPreferredHeight step through the same stack of header, body and footer, so a spacing
 * changed in one must change in the other. A button's release arrives in ButtonDepress, which
 * stores the result that ends the loop in WaitForResult.
 */
#include "framework/dialog.h"

#include <algorithm>

#include "framework/app_base.h"
#include "framework/button_widget.h"
#include "framework/graphics.h"
#include "framework/image.h"
#include "framework/sys_font.h"
#include "framework/widget_manager.h"

namespace Stage {

namespace {

// Shared by every dialog: a dialog made without a button image turns the
// button label entries black for all later dialogs.
int gDefaultDialogColors[7][3] = {{255, 255, 255}, {255, 255, 0}, {255, 255, 255}, {255, 255, 255},
                                  {255, 255, 255}, {80, 80, 80},  {255, 255, 255}};

// Pixels by which a dragged dialog may hang over the manager's edges, and the margin the drag
// anchor keeps inside the dialog.
constexpr int kDragSlack = 8;

}  // namespace

Dialog::Dialog(Image* frame, Image* buttonImage, int id, bool isModal, const std::string& headerText,
               const std::string& bodyText, const std::string& footerText, int mode)
    : frameImage(frame),
      header(headerText),
      footer(footerText),
      body(bodyText),
      buttonMode(mode),
      dialogId(id),
      modal(isModal) {
  listener = AppBase::Get();
  if (mode == kModeYesNo || mode == kModeOkCancel) {
    yesButton = new DialogButton(buttonImage, kYesButtonId, this);
    yesButton->label = mode == kModeYesNo ? "YES" : "OK";
    noButton = new DialogButton(buttonImage, kNoButtonId, this);
    noButton->label = mode == kModeYesNo ? "NO" : "CANCEL";
  } else if (mode == kModeFooterButton) {
    yesButton = new DialogButton(buttonImage, kYesButtonId, this);
    // The footer text serves as the label here, so Draw and GetPreferredHeight leave the footer
    // line out in this mode.
    yesButton->label = footer;
  }
  if (buttonImage == nullptr) {
    buttonHeight = 24;
    // Rows 3 and 4 are kColorButtonLabel and kColorButtonLabelOver; they must change before
    // SetColors reads the table below.
    for (int i = 3; i <= 4; ++i)
      gDefaultDialogColors[i][0] = gDefaultDialogColors[i][1] = gDefaultDialogColors[i][2] = 0;
  } else {
    buttonHeight = buttonImage->height;
  }
  SetHasAlpha(true);
  SetHasTransparencies(true);
  SetPriority(1);
  SetColors(gDefaultDialogColors, 7);
}

// The buttons leave the manager in RemovedFromManager, not here, so a dialog has to be taken out
// of its manager before it is deleted.
Dialog::~Dialog() {
  delete yesButton;
  delete noButton;
  delete headerFont;
  delete bodyFont;
}

// The buttons draw their own labels from their own colour tables, so the two label entries are
// passed on to them; the other entries concern the dialog alone.
void Dialog::SetColor(int index, const Color& color) {
  Widget::SetColor(index, color);
  for (DialogButton* button : {yesButton, noButton}) {
    if (button == nullptr) continue;
    if (index == kColorButtonLabel) button->SetColor(ButtonWidget::kColorLabel, color);
    if (index == kColorButtonLabelOver) button->SetColor(ButtonWidget::kColorLabelOver, color);
  }
}

void Dialog::SetButtonFont(Font* font) {
  if (yesButton != nullptr) yesButton->SetFonts(font, nullptr);
  if (noButton != nullptr) noButton->SetFonts(font, nullptr);
}

void Dialog::SetHeaderFont(Font* font) {
  // The old copy goes first, so the argument must not be the dialog's own headerFont. After a null
  // the font stays empty until EnsureFonts puts a system font there.
  delete headerFont;
  headerFont = font != nullptr ? font->Duplicate() : nullptr;
}

void Dialog::SetLinesFont(Font* font) {
  delete bodyFont;
  bodyFont = font != nullptr ? font->Duplicate() : nullptr;
}

void Dialog::EnsureFonts() {
  if (headerFont == nullptr) headerFont = new SysFont("SansSerif", 14);
  if (bodyFont == nullptr) bodyFont = new SysFont("SansSerif", 12);
}

void Dialog::AddedToManager(WidgetManager* manager) {
  Widget::AddedToManager(manager);
  if (yesButton != nullptr) manager->AddWidget(yesButton);
  if (noButton != nullptr) manager->AddWidget(noButton);
}

void Dialog::RemovedFromManager(WidgetManager* manager) {
  Widget::RemovedFromManager(manager);
  if (yesButton != nullptr) manager->RemoveWidget(yesButton);
  if (noButton != nullptr) manager->RemoveWidget(noButton);
}

void Dialog::OrderChanged() {
  Widget::OrderChanged();
  // The order can change while the dialog is in no manager. Inside one, raising the dialog alone
  // would leave it covering its buttons.
  if (manager_ == nullptr) return;
  if (noButton != nullptr) manager_->PutInFront(noButton, this);
  if (yesButton != nullptr) manager_->PutInFront(yesButton, this);
}

void Dialog::Resize(int x, int y, int width, int height) {
  Widget::Resize(x, y, width, height);
  LayoutButtons();
}

void Dialog::LayoutButtons() {
  // The constructor makes a No button only together with a Yes button, so without a Yes button
  // there is nothing to place.
  if (yesButton == nullptr) return;
  const int innerWidth =
      width_ - backgroundInsetLeft - backgroundInsetRight - contentInsetLeft - contentInsetRight;
  const int buttonY = y_ + height_ - contentInsetBottom - backgroundInsetBottom - buttonHeight;
  if (noButton == nullptr) {
    yesButton->Resize(x_ + contentInsetLeft + backgroundInsetLeft, buttonY, innerWidth, buttonHeight);
    return;
  }
  // With a width of 300 and the default insets of 24, innerWidth is 252 and each button gets (252
  // - 8) / 2 = 122: Yes starts at x_ + 24, No at x_ + 154, and No ends 24 short of the right edge.
  const int buttonWidth = (innerWidth - 2 * buttonSideMargin - buttonSpacing) / 2;
  const int yesX = x_ + contentInsetLeft + buttonSideMargin + backgroundInsetLeft;
  yesButton->Resize(yesX, buttonY, buttonWidth, buttonHeight);
  noButton->Resize(yesX + buttonWidth + buttonSpacing, buttonY, buttonWidth, buttonHeight);
}

void Dialog::Draw(Graphics* g) {
  EnsureFonts();
  const int w = width_, h = height_;
  const TRect<int> background(backgroundInsetLeft, backgroundInsetTop,
                              w - backgroundInsetLeft - backgroundInsetRight,
                              h - backgroundInsetTop - backgroundInsetBottom);
  if (frameImage != nullptr) {
    g->DrawImageBoxFull(background, frameImage);
  } else {
    g->SetColor(GetColor(kColorOutline));
    g->DrawRect(12, 12, w - 25, h - 25);
    g->SetColor(GetColor(kColorFace));
    g->FillRect(13, 13, w - 26, h - 26);
    // The half-transparent shadow is two strips. The right one ends at h - 12, where the bottom
    // one begins, so the corner is not darkened twice.
    g->SetColor(Color(0, 0, 0, 128));
    g->FillRect(w - 12, 24, 12, h - 36);
    g->FillRect(24, h - 12, w - 24, 12);
  }
  int y = backgroundInsetTop + contentInsetTop;
  if (!header.empty()) {
    g->SetFont(headerFont);
    g->SetColor(GetColor(kColorHeader));
    // The ascent padding is left out so the header starts right at the content's top;
    // GetPreferredHeight subtracts the same amount.
    const int baseline = y + headerFont->GetAscent() - headerFont->GetAscentPadding();
    DrawCenteredLine(g, baseline, header);
    y = baseline + headerFont->GetHeight() - headerFont->GetAscent() + headerSpacing;
  }
  g->SetFont(bodyFont);
  g->SetColor(GetColor(kColorBody));
  const TRect<int> bodyRect(
      backgroundInsetLeft + contentInsetLeft + 2, y,
      w - contentInsetLeft - contentInsetRight - backgroundInsetLeft - backgroundInsetRight - 4, 0);
  // The rectangle's height of 0 sets no limit: the returned height of the wrapped text places the
  // footer. The width must equal bodyWidth in GetPreferredHeight, or the lines would break
  // differently from those measured.
  const int bodyHeight =
      DrawWordWrapped(g, bodyRect, body, bodyFont->GetLineSpacing() + bodyLineSpacingOffset, bodyJustify);
  if (!footer.empty() && buttonMode != kModeFooterButton) {
    g->SetFont(headerFont);
    g->SetColor(GetColor(kColorFooter));
    DrawCenteredLine(g, y + bodyHeight + 8 + headerFont->GetLineSpacing(), footer);
  }
}

// Gaps are added only after text that exists. With default insets, no header or footer, a body 30
// high and a button 24 high, the sum is 48 + 30 + 8 + 24 + 8 = 118; with an empty body it is 80.
int Dialog::GetPreferredHeight(int width) {
  EnsureFonts();
  int height = backgroundInsetTop + contentInsetTop + contentInsetBottom + backgroundInsetBottom;
  bool earlierText = false;
  if (!header.empty()) {
    height += headerFont->GetHeight() - headerFont->GetAscentPadding();
    earlierText = true;
  }
  if (!body.empty()) {
    if (earlierText) height += headerSpacing;
    Graphics measure;
    measure.SetFont(bodyFont);
    const int bodyWidth =
        width - backgroundInsetLeft - backgroundInsetRight - contentInsetLeft - contentInsetRight - 4;
    height +=
        GetWordWrappedHeight(&measure, bodyWidth, body, bodyFont->GetLineSpacing() + bodyLineSpacingOffset);
    earlierText = true;
  }
  if (!footer.empty() && buttonMode != kModeFooterButton) {
    height += (earlierText ? 8 : 0) + headerFont->GetLineSpacing();
    earlierText = true;
  }
  if (yesButton != nullptr) height += (earlierText ? 8 : 0) + buttonHeight + 8;
  return height;
}

void Dialog::ButtonPress(int id) {
  if (id != kYesButtonId && id != kNoButtonId) return;
  if (listener != nullptr) listener->DialogButtonPress(dialogId, id);
}

void Dialog::ButtonDepress(int id) {
  if (id != kYesButtonId && id != kNoButtonId) return;
  // Stored before the listener is told, so the listener finds the result already set.
  result = id;
  if (listener != nullptr) listener->DialogButtonDepress(dialogId, id);
}

void Dialog::ButtonDownTick(int /*id*/) {}

void Dialog::MouseDown(int x, int y, int clickCount) {
  if (clickCount == 1 && draggable) {
    if (AppBase* app = AppBase::Get()) app->SetCursor(AppBase::kCursorDrag);
    dragging = true;
    dragAnchorX = x;
    dragAnchorY = y;
  }
  Widget::MouseDown(x, y, clickCount);
}

void Dialog::MouseDrag(int x, int y) {
  Widget::MouseDrag(x, y);
  if (!dragging) return;
  const int managerWidth = manager_ != nullptr ? manager_->GetWidth() : 0;
  const int managerHeight = manager_ != nullptr ? manager_->GetHeight() : 0;
  // The mouse position is relative to the dialog. With x_ at 100, the anchor at 30 and the mouse
  // at 50, the left edge moves to 120, which keeps the grabbed point under the mouse.
  int newX = x + x_ - dragAnchorX;
  int newY = y + y_ - dragAnchorY;
  newX = std::min(std::max(newX, -kDragSlack), managerWidth + kDragSlack - width_);
  newY = std::min(std::max(newY, -kDragSlack), managerHeight + kDragSlack - height_);
  // Where the clamp held the dialog back, the anchor moves to the point now under the mouse, so
  // the dialog follows at once when the mouse turns round. This needs the old x_ and y_ and so
  // comes before Move.
  dragAnchorX = std::min(std::max(x + x_ - newX, kDragSlack), width_ - kDragSlack - 1);
  dragAnchorY = std::min(std::max(y + y_ - newY, kDragSlack), height_ - kDragSlack - 1);
  Move(newX, newY);
}

void Dialog::MouseUp(int x, int y, int clickCount) {
  if (dragging) {
    if (AppBase* app = AppBase::Get()) app->SetCursor(AppBase::kCursorNormal);
    dragging = false;
  }
  Widget::MouseUp(x, y, clickCount);
}

int Dialog::WaitForResult(bool removeWhenDone) {
  AppBase* app = AppBase::Get();
  if (app == nullptr) return result;
  // The step itself handles the input that sets result. It runs before the tests, so one step
  // happens even when a result is already stored.
  while (app->UpdateAppStep(nullptr) && manager_ != nullptr && result == kNoResult) {
  }
  if (removeWhenDone) app->KillDialog(dialogId);
  return result;
}

}  // namespace Stage
