#include "game/screens/filling_button.h"

#include <algorithm>

#include "framework/graphics.h"
#include "framework/image.h"
#include "game/app/shared_resources.h"

namespace {

// The fill of a button that does not answer a tap yet is drawn at this alpha.
constexpr int kWaitingFillAlpha = 110;

}  // namespace

CFillingButton::CFillingButton(int id, Stage::ButtonListener* listener, int direction,
                               Stage::Image* fillImage, HookInterface* hook)
    : PSButtonWidget(id, listener, hook), fillImage(fillImage), direction(direction) {}

void CFillingButton::UpdateF(float elapsed) {
  PSButtonWidget::UpdateF(elapsed);
  RunHighlight(AcceptsTap());
  if (!TakesInput() || IsFull()) return;
  elapsed_ = std::clamp(elapsed_ + elapsed * 0.01f, 0.0f, fillTime_);
  if (IsFull()) PlayReadySound();
}

void CFillingButton::MouseEnter() {
  if (!IsFull()) {
    // No over look and no sound yet, but the pointer is over the button all
    // the same: a touch screen sends no new enter before a later tap at the
    // same place.
    SetPointerOver(true);
    isOver_ = false;
    return;
  }
  PSButtonWidget::MouseEnter();
  PlayOverSound();
}

bool CFillingButton::TakesPress() const {
  return TakesInput() && IsFull();
}

bool CFillingButton::TakeClick() {
  if (!TakesInput() || !IsFull() || !IsPointerOver()) return false;
  // Each click empties the button; it recharges from nothing. The pointer
  // may have come over it while it was filling, without the over look the
  // click needs.
  elapsed_ = 0.0f;
  isOver_ = true;
  return true;
}

bool CFillingButton::IsPointVisible(int x, int y) {
  return IsPointOnImage(normalImage, x, y);
}

std::optional<Stage::TRect<int>> CFillingButton::FillPart(int direction, int w, int h, float r) {
  if (r <= 0.0f) return std::nullopt;
  if (r >= 1.0f) return Stage::TRect<int>(0, 0, w, h);
  const int a = static_cast<int>(static_cast<float>(w) * r);
  const int b = static_cast<int>(static_cast<float>(h) * r);
  switch (direction) {
    case kLeftToRight:
      return Stage::TRect<int>(0, 0, a, h);
    case kRightToLeft:
      return Stage::TRect<int>(w - a, 0, a, h);
    case kTopToBottom:
      return Stage::TRect<int>(0, 0, w, b);
    case kBottomToTop:
      return Stage::TRect<int>(0, h - b, w, b);
    default:
      return std::nullopt;
  }
}

void CFillingButton::DrawLabel(Stage::Graphics* g) {
  if (fillImage != nullptr && TakesInput()) {
    const float r = fillTime_ > 0.0f ? elapsed_ / fillTime_ : 1.0f;
    const int w = Stage::Image::GetWidth(fillImage);
    const int h = Stage::Image::GetHeight(fillImage);
    if (const auto part = FillPart(direction, w, h, r)) {
      // The part is drawn where it lies in the image centred on the button.
      // Only a button that answers a tap looks full: one still filling, or
      // switched off, shows its fill faded (the top rows of a round face
      // would otherwise look full well before it is).
      const int x = (GetWidth() - w) / 2 + part->x;
      const int y = (GetHeight() - h) / 2 + part->y;
      g->PushState();
      if (!AcceptsTap()) {
        g->SetColorizeImages(true);
        g->SetColor(Color(255, 255, 255, kWaitingFillAlpha));
      }
      g->DrawImageSrcRect(fillImage, x, y, *part);
      g->PopState();
    }
  }
  PSButtonWidget::DrawLabel(g);
}

void CFillingButton::PlayReadySound() {
  PlayMenuSound("SOUND_GUI_HINT_READY");
}

void CFillingButton::PlayOverSound() {
  PlayMenuSound("SOUND_GUI_HINT_OVER");
}
