#include "game/screens/message_window.h"

#include "framework/graphics.h"
#include "game/app/game_trace.h"
#include "game/app/screen_size.h"
#include "game/screens/confirm_dialog.h"

namespace {

constexpr const char* kCaptionFont = "FONT_CAPTION_IMAGE";

}  // namespace

MessageWindow::MessageWindow(const std::string& textKey)
    : textKey_(textKey),
      ok_(CreateDialogButton(kButtonOk, "BUTTON_OK", 0.0f, 0.0f, this)),
      caption_(CreateCaptionWindow(CommonString(textKey), kCaptionFont,
                                   static_cast<float>(ScreenSize::width * 3 / 4))) {
  SetAlwaysHit(true);
  // The caption and the button below it, centred on the screen together.
  const int captionHeight = caption_ ? caption_->GetHeight() : 0;
  const int buttonHeight = ok_->GetHeight();
  const int gap = ScreenSize::height * 20 / 768;
  const int top = (ScreenSize::height - captionHeight - gap - buttonHeight) / 2;
  captionY_ = static_cast<float>(top + captionHeight / 2);
  ok_->Resize(ScreenSize::width / 2 - ok_->GetWidth() / 2, top + captionHeight + gap, ok_->GetWidth(),
              buttonHeight);
}

MessageWindow::~MessageWindow() {
  delete ok_;
}

void MessageWindow::AddedToManager(Stage::WidgetManager* manager) {
  PSOwnerWidget::AddedToManager(manager);
  Resize(0, 0, ScreenSize::width, ScreenSize::height);
  AddWidget(ok_);
  // The game lifts the notice back to the front by taking it out and adding it
  // again whenever another window opens over it: it is shown once all the same.
  if (announced_) return;
  announced_ = true;
  GameTrace("window: save notice %s, ok at %d %d", textKey_.c_str(), ok_->GetX() + ok_->GetWidth() / 2,
            ok_->GetY() + ok_->GetHeight() / 2);
}

void MessageWindow::RemovedFromManager(Stage::WidgetManager* manager) {
  RemoveWidget(ok_);
  PSOwnerWidget::RemovedFromManager(manager);
}

void MessageWindow::Draw(Stage::Graphics* g) {
  g->SetColor(Color{0, 0, 0, kShadeAlpha});
  g->FillRect(0, 0, GetWidth(), GetHeight());
  DrawCaption(g, caption_.get(), static_cast<float>(ScreenSize::width / 2), captionY_);
  PSOwnerWidget::Draw(g);
}

void MessageWindow::ButtonDepress(int id) {
  if (id == kButtonOk) closed_ = true;
}
