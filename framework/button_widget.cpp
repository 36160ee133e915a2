/*
 * Draws push buttons and turns pointer events into redraws and listener calls. The pointer
 * handlers call the Widget version first, then update the button's own state where needed, and
 * tell the listener last. Update moves overAlpha at most one step per call, and drawing reads it
 * together with the isDown_, isOver_ and disabled_ flags to choose a look. DialogButton replaces
 * the drawing when it has a frame image and keeps the event handling.
 */
#include "framework/button_widget.h"

#include "framework/graphics.h"
#include "framework/sys_font.h"
#include "framework/widget_manager.h"

namespace Stage {

namespace {

// Rows follow the order of the colour entries in the header, so a new entry needs a row in both
// tables and a larger count in both SetColors calls.
const int kButtonColors[][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {170, 170, 170}};
const int kDialogButtonColors[][3] = {
    {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {0, 0, 0}, {0, 0, 0}};

const Color kFace(180, 180, 180, 255);
const Color kShade(132, 132, 132, 255);
const Color kBlack(0, 0, 0, 255);
const Color kWhite(255, 255, 255, 255);

}  // namespace

ButtonWidget::ButtonWidget(int buttonId, ButtonListener* buttonListener)
    : id(buttonId), listener(buttonListener) {
  SetHasAlpha(true);
  SetColors(kButtonColors, 5);
}

// The two fonts are the button's own copies; the images and the listener are not deleted here.
ButtonWidget::~ButtonWidget() {
  delete labelFont;
  delete secondFont;
}

bool ButtonWidget::IsHeldOver() {
  return isDown_ && isOver_ && !disabled_;
}

bool ButtonWidget::IsPressedLook() {
  // Holding flips the look of an enabled button, so an inverted one looks raised while held. On a
  // disabled button holding changes nothing: !disabled_ is false, and false != inverted is
  // inverted itself.
  if (isDown_ && isOver_) return !disabled_ != inverted;
  return inverted;
}

void ButtonWidget::SetFonts(Font* font, Font* second) {
  delete labelFont;
  labelFont = font != nullptr ? font->Duplicate() : nullptr;
  delete secondFont;
  secondFont = second != nullptr ? second->Duplicate() : nullptr;
}

void ButtonWidget::DrawStateImage(Graphics* g, Image* image, const TRect<int>& src, int x, int y) {
  if (src.width != 0) {
    g->DrawImageSrcRect(normalImage, x, y, src);
  } else if (image != nullptr) {
    g->DrawImage(image, x, y);
  }
}

void ButtonWidget::Draw(Graphics* g) {
  if (noDraw) return;
  const bool pressed = IsPressedLook();
  if (!HasNormal() && !HasDown()) {
    DrawPlainLook(g, pressed);
  } else {
    DrawImageLook(g, pressed);
  }
  DrawLabel(g);
}

void ButtonWidget::DrawPlainLook(Graphics* g, bool pressed) {
  if (frameNoDraw) return;
  const int w = width_, h = height_;
  g->SetColor(kFace);
  g->FillRect(0, 0, w, h);
  const Color& topLeft = pressed ? kBlack : kWhite;
  const Color& bottomRight = pressed ? kWhite : kBlack;
  g->SetColor(topLeft);
  // The top and left edges stop a pixel short, leaving the shared corners to the other colour: at
  // width 80 the top covers x 0 to 78 and the right edge takes x 79.
  g->FillRect(0, 0, w - 1, 1);
  g->FillRect(0, 0, 1, h - 1);
  g->SetColor(bottomRight);
  g->FillRect(0, h - 1, w, 1);
  g->FillRect(w - 1, 0, 1, h);
  g->SetColor(kShade);
  if (pressed) {
    g->FillRect(1, 1, w - 3, 1);
    g->FillRect(1, 1, 1, h - 3);
  } else {
    g->FillRect(1, h - 2, w - 2, 1);
    g->FillRect(w - 2, 1, 1, h - 2);
  }
}

void ButtonWidget::DrawImageLook(Graphics* g, bool pressed) {
  if (pressed) {
    if (HasDown()) {
      DrawStateImage(g, downImage, downRect, 0, 0);
    } else if (HasOver()) {
      DrawStateImage(g, overImage, overRect, downOffset.x, downOffset.y);
    } else {
      DrawStateImage(g, normalImage, normalRect, downOffset.x, downOffset.y);
    }
    // The pressed look is settled before the disabled one, so a disabled inverted button still
    // shows its down image.
    return;
  }
  if (disabled_ && HasDisabled()) {
    DrawStateImage(g, disabledImage, disabledRect, 0, 0);
  } else if (overAlpha > 0.0f && HasOver()) {
    // The normal image goes underneath because the over image is translucent during a fade:
    // overAlpha 0.5 gives alpha 127.
    if (HasNormal()) DrawStateImage(g, normalImage, normalRect, 0, 0);
    g->SetColorizeImages(true);
    g->SetColor(Color(255, 255, 255, static_cast<int>(overAlpha * 255.0f)));
    DrawStateImage(g, overImage, overRect, 0, 0);
    g->SetColorizeImages(false);
  } else if ((isOver_ || isDown_) && HasOver()) {
    DrawStateImage(g, overImage, overRect, 0, 0);
  } else if (HasNormal()) {
    DrawStateImage(g, normalImage, normalRect, 0, 0);
  }
}

void ButtonWidget::DrawLabel(Graphics* g) {
  if (labelFont == nullptr) {
    if (label.empty()) return;
    labelFont = new SysFont("SansSerif", 10);
  }
  const bool pressed = IsPressedLook();
  const float labelWidth = static_cast<float>(labelFont->StringWidth(label));
  float x = 0.0f;
  if (labelJustify == kJustifyCentre) {
    x = (static_cast<float>(width_) - labelWidth) * 0.5f;
  } else if (labelJustify == kJustifyRight) {
    x = static_cast<float>(width_) - labelWidth;
  }
  // This is the text's baseline: height 20 with ascent 10 gives 15, so the ascent spans 5 to 15,
  // centred.
  float y = static_cast<float>(height_ + labelFont->GetAscent()) * 0.5f;
  if (pressed) {
    x += static_cast<float>(downOffset.x);
    y += static_cast<float>(downOffset.y);
  }
  if (secondFont != nullptr) {
    g->SetFont(secondFont);
    g->SetColor(GetColor(isOver_ ? kColorSecondLabelOver : kColorSecondLabel));
    g->DrawString(label, static_cast<int>(x), static_cast<int>(y));
  }
  g->SetFont(labelFont);
  Color color = GetColor(kColorLabel);
  if (isOver_) color = colorAnimation ? colorAnimation->GetCurrentColor() : GetColor(kColorLabelOver);
  // Comes last of the colour choices, so grey wins over hover and animation.
  if (greyWhenDisabled && disabled_) color = GetColor(kColorLabelDisabled);
  g->SetColor(color);
  g->DrawString(label, static_cast<int>(x), static_cast<int>(y));
}

void ButtonWidget::Update() {
  Widget::Update();
  if (isDown_ && isOver_) {
    if (listener != nullptr) listener->ButtonDownTick(id);
  } else if (isDown_) {
    // While held with the pointer outside, the fade stands still.
    return;
  }
  if (!isDown_ && !isOver_) {
    if (overAlpha > 0.0f) {
      // A speed of 0 drops the over image at once; 0.25 takes four updates from 1 to 0.
      overAlpha = overAlphaFadeOutSpeed == 0.0f ? 0.0f : overAlpha - overAlphaFadeOutSpeed;
      if (overAlpha < 0.0f) overAlpha = 0.0f;
    } else {
      return;
    }
  } else {
    if (overAlphaFadeInSpeed == 0.0f || overAlpha >= 1.0f) return;
    overAlpha += overAlphaFadeInSpeed;
    if (overAlpha > 1.0f) overAlpha = 1.0f;
  }
  MarkDirty();
}

void ButtonWidget::UpdateF(float elapsed) {
  Widget::UpdateF(elapsed);
  if (isOver_ && colorAnimation) colorAnimation->Advance(elapsed * 0.01f);
}

void ButtonWidget::MarkDirtyForHover() {
  if (!isDown_ && !HasOver() && GetColor(kColorLabel) == GetColor(kColorLabelOver)) return;
  MarkDirty();
}

void ButtonWidget::MouseEnter() {
  Widget::MouseEnter();
  // Without a fade-in, alpha 0 makes DrawImageLook show the over image whole through its isOver_
  // branch. With one, the remaining alpha is kept, so coming back during a fade-out continues from
  // there.
  if (overAlphaFadeInSpeed == 0.0f) overAlpha = 0.0f;
  MarkDirtyForHover();
  if (listener != nullptr) listener->ButtonMouseEnter(id);
}

void ButtonWidget::MouseLeave() {
  Widget::MouseLeave();
  if (overAlphaFadeOutSpeed == 0.0f) {
    overAlpha = 0.0f;
  } else if (overAlphaFadeOutSpeed > 0.0f && overAlpha == 0.0f) {
    // Alpha is still 0 when the over image was shown without a fade-in; starting from 1 gives
    // Update something to fade.
    overAlpha = 1.0f;
  }
  MarkDirtyForHover();
  if (listener != nullptr) listener->ButtonMouseLeave(id);
}

void ButtonWidget::MouseMove(int x, int y) {
  Widget::MouseMove(x, y);
  if (listener != nullptr) listener->ButtonMouseMove(id, x, y);
}

void ButtonWidget::MouseDown(int x, int y, int clickCount) {
  Widget::MouseDown(x, y, clickCount);
  MarkDirty();
  // The two-argument form falls back to ButtonPress(id) in ButtonListener, so a listener may
  // override either.
  if (listener != nullptr) listener->ButtonPress(id, clickCount);
}

void ButtonWidget::MouseUp(int x, int y, int clickCount) {
  Widget::MouseUp(x, y, clickCount);
  MarkDirty();
  // Releasing outside the button cancels the click, as does an application without focus.
  if (isOver_ && manager_ != nullptr && manager_->HasAppFocus() && listener != nullptr) {
    listener->ButtonDepress(id);
  }
}

void ButtonWidget::SetDisabled(bool disabled) {
  Widget::SetDisabled(disabled);
  if (HasDisabled()) MarkDirty();
}

DialogButton::DialogButton(Image* frame, int buttonId, ButtonListener* buttonListener)
    : ButtonWidget(buttonId, buttonListener), frameImage(frame) {
  SetFingerWhenOver(true);
  SetColors(kDialogButtonColors, 5);
}

void DialogButton::Draw(Graphics* g) {
  if (noDraw) return;
  if (frameImage == nullptr) {
    ButtonWidget::Draw(g);
    return;
  }
  if (labelFont == nullptr && !label.empty()) labelFont = new SysFont("SansSerif", 12);
  const bool pressed = IsPressedLook();
  const TRect<int> whole(0, 0, width_, height_);
  int movedX = 0, movedY = 0;
  if (normalRect.width != 0) {
    const TRect<int>* src = &normalRect;
    if (disabled_ && disabledRect.width > 0 && disabledRect.height > 0) {
      src = &disabledRect;
    } else if (pressed) {
      src = &downRect;
    } else if (isOver_) {
      src = &overRect;
    }
    g->DrawImageBox(*src, whole, frameImage);
    if (pressed) {
      movedX = labelPressOffset.x;
      movedY = labelPressOffset.y;
      // With state rectangles the box is already drawn, so just the label shifts; without them the
      // shift comes first and moves box and label together.
      g->Translate(movedX, movedY);
    }
  } else {
    if (pressed) {
      movedX = labelPressOffset.x;
      movedY = labelPressOffset.y;
      g->Translate(movedX, movedY);
    }
    g->DrawImageBoxFull(whole, frameImage);
  }
  g->SetColorizeImages(true);
  g->SetColor(GetColor(isOver_ ? kColorLabelOver : kColorLabel));
  if (labelFont != nullptr) {
    const int ascent = labelFont->GetAscent();
    const float x =
        static_cast<float>(labelOffset.x) + static_cast<float>(width_ - labelFont->StringWidth(label)) * 0.5f;
    // Height 40, ascent 12, padding 2 and no offset give (40 - 1 + 12 - 2 - 2) * 0.5 = 23.5, drawn
    // at 23.
    const float y =
        static_cast<float>(labelOffset.y) +
        static_cast<float>(height_ - 1 + ascent - labelFont->GetAscentPadding() - ascent / 6) * 0.5f;
    g->SetFont(labelFont);
    g->DrawString(label, static_cast<int>(x), static_cast<int>(y));
  }
  g->SetColorizeImages(false);
  // Undoes the press shift, so later drawing with g finds its origin unchanged.
  if (movedX != 0 || movedY != 0) g->Translate(-movedX, -movedY);
}

}  // namespace Stage
