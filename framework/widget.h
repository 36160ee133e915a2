// A widget: a container with visibility, focus, mouse and key notifications,
// a colour table, insets and small text-drawing helpers. Every screen, board,
// dialog and button derives from it.
#pragma once

#include <string>
#include <vector>

#include "framework/color.h"
#include "framework/widget_container.h"

namespace Stage {

struct Image;

class Widget : public WidgetContainer {
 public:
  Widget() = default;
  ~Widget() override = default;

  // Called on a widget moved by PutInFront.
  virtual void OrderChanged() {}
  virtual void SetVisible(bool visible);
  // RGB triples (alpha 255) or RGBA quads; the table is replaced.
  virtual void SetColors(const int (*rgb)[3], int count);
  virtual void SetColors(const int (*rgba)[4], int count);
  virtual void SetColor(int index, const Color& color);
  // Past the end of the table: opaque black.
  virtual const Color& GetColor(int index) const;
  virtual const Color& GetColor(int index, const Color& fallback) const;
  virtual void SetDisabled(bool disabled);
  virtual void ShowFinger(bool on);
  virtual void Resize(int x, int y, int width, int height);
  virtual void Resize(const TRect<int>& rect);
  virtual void Move(int x, int y);
  virtual bool WantsFocus() { return wantsFocus_; }
  // The manager's deferred overlay pass, translated to the widget's position.
  virtual void DrawOverlay(Graphics* /*g*/) {}
  virtual void GotFocus() { hasFocus_ = true; }
  virtual void LostFocus() { hasFocus_ = false; }
  // A whole UTF-16 code unit.
  virtual void KeyChar(char16_t /*unit*/) {}
  virtual void KeyDown(int key);
  virtual void KeyUp(int /*key*/) {}
  virtual void MouseEnter() {}
  virtual void MouseLeave() {}
  virtual void MouseMove(int /*x*/, int /*y*/) {}
  // Click count 1 left, negative right (its size the count), 3 middle.
  virtual void MouseDown(int x, int y, int clickCount);
  // Button 0 left, 1 right, 2 middle.
  virtual void MouseButtonDown(int /*x*/, int /*y*/, int /*button*/, int /*count*/) {}
  virtual void MouseUp(int /*x*/, int /*y*/) {}
  virtual void MouseUp(int x, int y, int clickCount);
  virtual void MouseButtonUp(int /*x*/, int /*y*/, int /*button*/, int /*count*/) {}
  virtual void MouseDrag(int /*x*/, int /*y*/) {}
  virtual void MouseWheel(int /*delta*/) {}
  virtual void MouseWheel(float delta);
  // Shaped widgets answer whether the point (own coordinates) hits them.
  virtual bool IsPointVisible(int /*x*/, int /*y*/) { return true; }
  // Whether a press of two fingers landing together (a pinch) is for this
  // widget; to any other it is nothing at all (AppBase::PressIsPinch).
  virtual bool TakesPinch() const { return false; }
  // The text in the context's font, centred along x, baseline at yOffset;
  // answers the text's rectangle (empty without a font).
  virtual TRect<int> DrawCenteredLine(Graphics* g, int yOffset, const std::string& text);
  // The same, first in the shadow colour displaced by the offset, then in the
  // colour; answers the rectangle covering both.
  virtual TRect<int> DrawCenteredLineShadowed(Graphics* g, int yOffset, const std::string& text,
                                              const Color& color, const Color& shadowColor,
                                              TPoint<int> shadowOffset);
  // The shadow displaced by the same amount along x and y.
  TRect<int> DrawCenteredLineShadowed(Graphics* g, int yOffset, const std::string& text, const Color& color,
                                      const Color& shadowColor, int shadowOffset) {
    return DrawCenteredLineShadowed(g, yOffset, text, color, shadowColor,
                                    TPoint<int>(shadowOffset, shadowOffset));
  }
  // Text helpers over the drawing context's writers, colour codes on for the call.
  virtual int DrawStringClipped(Graphics* g, const std::string& text, int x, int y, int width,
                                int justification, bool draw, int offset, int length);
  virtual int DrawWordWrapped(Graphics* g, const TRect<int>& rect, const std::string& text, int lineSpacing,
                              int justification);
  virtual int GetWordWrappedHeight(Graphics* g, int width, const std::string& text, int lineSpacing);
  virtual int CountDigits(int number);
  // The decimal digits of number from a strip of ten equal cells.
  virtual void DrawNumberFromStrip(Graphics* g, int number, int x, int y, Image* strip, int spacing);
  // Parent coordinates, half-open.
  virtual bool Contains(int x, int y) const;
  virtual TRect<int> GetInsetRect() const;
  virtual bool ContainsInset(int x, int y) const;

  // Hands this widget to the manager's overlay pass at the priority.
  void DeferOverlay(int priority);

  bool IsVisible() const { return visible_; }
  bool IsMouseVisible() const { return mouseVisible_; }
  void SetMouseVisible(bool on) { mouseVisible_ = on; }
  bool IsDisabled() const { return disabled_; }
  bool HasFocus() const { return hasFocus_; }
  bool IsDown() const { return isDown_; }
  bool IsOver() const { return isOver_; }
  bool HasTransparencies() const { return hasTransparencies_; }
  void SetHasTransparencies(bool on) { hasTransparencies_ = on; }
  void SetInsets(int left, int top, int right, int bottom) {
    insetLeft_ = left;
    insetTop_ = top;
    insetRight_ = right;
    insetBottom_ = bottom;
  }
  void SetFingerWhenOver(bool on) { fingerWhenOver_ = on; }
  bool GetFingerWhenOver() const { return fingerWhenOver_; }
  void SetWantsFocus(bool on) { wantsFocus_ = on; }
  void SetTabWidgets(Widget* previous, Widget* next) {
    tabPrevious_ = previous;
    tabNext_ = next;
  }

 protected:
  friend class WidgetManager;
  friend class WidgetContainer;

  bool visible_ = true;
  bool mouseVisible_ = true;
  bool disabled_ = false;
  bool hasFocus_ = false;
  bool isDown_ = false;
  bool isOver_ = false;
  bool hasTransparencies_ = false;
  std::vector<Color> colors_;
  int insetLeft_ = 0, insetTop_ = 0, insetRight_ = 0, insetBottom_ = 0;
  bool fingerWhenOver_ = false;
  bool wantsFocus_ = false;
  Widget* tabPrevious_ = nullptr;
  Widget* tabNext_ = nullptr;
};

}  // namespace Stage
