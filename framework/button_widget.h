// The push button: an id, a text label, optional images for its four looks
// (normal, over, down, disabled), an optional fade of the over image, and a
// listener told of presses, releases and pointer movement. The dialog button
// draws a stretched frame image behind its label.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <string>

#include "framework/button_listener.h"
#include "framework/gc_refable.h"
#include "framework/widget.h"

namespace Stage {

class Font;
struct Image;

// A label colour that changes over time while the pointer is over a button.
class ButtonColorAnimation : public GCRefable {
 public:
  virtual Color GetCurrentColor() = 0;
  virtual void Advance(float seconds) = 0;
};

class ButtonWidget : public Widget {
 public:
  // Colour table entries.
  enum : int {
    kColorLabel = 0,
    kColorLabelOver,
    kColorSecondLabel,
    kColorSecondLabelOver,
    kColorLabelDisabled
  };
  // Label justification.
  enum : int { kJustifyCentre = 0, kJustifyRight = 1, kJustifyLeft = 2 };

  ButtonWidget(int id, ButtonListener* listener);
  ~ButtonWidget() override;

  using Widget::MouseUp;
  using Widget::MouseWheel;
  void Update() override;
  void UpdateF(float elapsed) override;
  void Draw(Graphics* g) override;
  void SetDisabled(bool disabled) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void MouseMove(int x, int y) override;
  void MouseDown(int x, int y, int clickCount) override;
  void MouseUp(int x, int y, int clickCount) override;

  // A part of the normal image when the rectangle has a width, else the
  // state's image whole.
  virtual void DrawStateImage(Graphics* g, Image* image, const TRect<int>& src, int x, int y);
  // Copies of the fonts; no second font removes it.
  virtual void SetFonts(Font* font, Font* secondFont);
  virtual bool IsHeldOver();
  virtual void DrawLabel(Graphics* g);

  // Held down and over, unless disabled differs from inverted.
  bool IsPressedLook();
  bool HasNormal() const { return normalImage != nullptr || normalRect.width != 0; }
  bool HasOver() const { return overImage != nullptr || overRect.width != 0; }
  bool HasDown() const { return downImage != nullptr || downRect.width != 0; }
  bool HasDisabled() const { return disabledImage != nullptr || disabledRect.width != 0; }
  int GetId() const { return id; }

  boost::intrusive_ptr<ButtonColorAnimation> colorAnimation;
  int id;
  std::string label;
  int labelJustify = kJustifyCentre;
  Font* labelFont = nullptr;   // owned
  Font* secondFont = nullptr;  // owned
  Image* normalImage = nullptr;
  Image* overImage = nullptr;
  Image* downImage = nullptr;
  Image* disabledImage = nullptr;
  TRect<int> normalRect, overRect, downRect, disabledRect;
  TPoint<int> downOffset{1, 1};
  bool inverted = false;
  bool noDraw = false;
  bool frameNoDraw = false;
  bool greyWhenDisabled = false;
  ButtonListener* listener;
  float overAlpha = 0.0f;
  float overAlphaFadeOutSpeed = 0.0f;
  float overAlphaFadeInSpeed = 0.0f;

 protected:
  void DrawPlainLook(Graphics* g, bool pressed);
  void DrawImageLook(Graphics* g, bool pressed);
  // Dirty unless idle, without an over look and with equal label colours.
  void MarkDirtyForHover();
};

class DialogButton : public ButtonWidget {
 public:
  DialogButton(Image* frame, int id, ButtonListener* listener);
  void Draw(Graphics* g) override;

  Image* frameImage;
  TPoint<int> labelPressOffset{1, 1};
  TPoint<int> labelOffset{0, 0};
};

}  // namespace Stage
