/*
 * Gives widgets their default behaviour: setters store the new state, mark the affected area dirty
 * through the container code and inform the manager. A widget may have no manager, so those calls
 * are guarded. Presses and releases arrive as signed click counts and are split into button and
 * count for handlers that subclasses override. The drawing helpers work on the Graphics passed in
 * and use its current font.
 */
#include "framework/widget.h"

#include <cstdint>

#include "framework/app_base.h"
#include "framework/font.h"
#include "framework/graphics.h"
#include "framework/image.h"
#include "framework/widget_manager.h"

namespace Stage {

namespace {
constexpr int kKeyTab = 9;
constexpr int kKeyShift = 16;
const Color kDefaultColor{0, 0, 0, 255};

// Mouse-style click counts to (button, count): 3 middle, negative right, else left.
void SplitClickCount(int clickCount, int* button, int* count) {
  // So -2 becomes button 1 with count 2, while 2 becomes button 0 with count 2. Since 3 is taken
  // for the middle button, a left triple click cannot be expressed.
  if (clickCount == 3) {
    *button = 2;
    *count = 1;
  } else if (clickCount < 0) {
    *button = 1;
    *count = -clickCount;
  } else {
    *button = 0;
    *count = clickCount;
  }
}

// Colour codes are on for the length of one text call, then as they were.
class ColorCodesOn {
 public:
  // The old setting is read in the initialiser list, before the body changes it, so nested scopes
  // unwind correctly.
  explicit ColorCodesOn(Graphics* g) : g_(g), was_(g->GetState().colorCodes != 0) { g_->SetColorCodes(true); }
  ~ColorCodesOn() { g_->SetColorCodes(was_); }

 private:
  Graphics* g_;
  bool was_;
};
}  // namespace

void Widget::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  // Hiding uncovers what lies beneath, so the widgets below must be redrawn too; showing normally
  // concerns this widget and those above it.
  if (visible) {
    MarkDirty();
  } else {
    MarkDirtyFull();
  }
  if (manager_) manager_->RehupMouse();
}

void Widget::SetColors(const int (*rgb)[3], int count) {
  colors_.clear();
  for (int i = 0; i < count; ++i) colors_.emplace_back(rgb[i][0], rgb[i][1], rgb[i][2], 255);
  MarkDirty();
}

void Widget::SetColors(const int (*rgba)[4], int count) {
  colors_.clear();
  for (int i = 0; i < count; ++i) colors_.emplace_back(rgba[i][0], rgba[i][1], rgba[i][2], rgba[i][3]);
  MarkDirty();
}

void Widget::SetColor(int index, const Color& color) {
  if (index < 0) return;
  // Setting index 4 in a table of two also creates entries 2 and 3 in opaque black. They then
  // count as present, so GetColor no longer answers its fallback for them.
  if (static_cast<size_t>(index) >= colors_.size())
    colors_.resize(static_cast<size_t>(index) + 1, kDefaultColor);
  colors_[static_cast<size_t>(index)] = color;
  MarkDirty();
}

const Color& Widget::GetColor(int index) const {
  return GetColor(index, kDefaultColor);
}

const Color& Widget::GetColor(int index, const Color& fallback) const {
  // The result may refer to the caller's fallback, which must outlive its use, or into the table,
  // where a later SetColor or SetColors can invalidate it.
  if (index < 0 || static_cast<size_t>(index) >= colors_.size()) return fallback;
  return colors_[static_cast<size_t>(index)];
}

void Widget::SetDisabled(bool disabled) {
  if (disabled == disabled_) return;
  // Set before the manager is called, so code reached from there already sees the widget as
  // disabled.
  disabled_ = disabled;
  if (disabled) {
    if (manager_) manager_->DisableWidget(this);
    MarkDirty();
    return;
  }
  MarkDirty();
  if (manager_ && Contains(manager_->GetLastMouseX(), manager_->GetLastMouseY())) {
    manager_->MouseMove(manager_->GetLastMouseX(), manager_->GetLastMouseY());
  }
}

void Widget::ShowFinger(bool on) {
  if (AppBase* app = AppBase::Get()) app->SetCursor(on ? AppBase::kCursorHand : AppBase::kCursorNormal);
}

void Widget::Resize(int x, int y, int width, int height) {
  if (x == x_ && y == y_ && width == width_ && height == height_) return;
  // Must come before the fields change: the uncovered neighbours are found from the current
  // rectangle.
  MarkDirtyFull();
  x_ = x;
  y_ = y;
  width_ = width;
  height_ = height;
  MarkDirty();
  if (manager_) manager_->RehupMouse();
}

void Widget::Resize(const TRect<int>& rect) {
  // Like Move, this ends in the four-integer version, so a subclass need override just that one to
  // see these changes.
  Resize(rect.x, rect.y, rect.width, rect.height);
}

void Widget::Move(int x, int y) {
  Resize(x, y, width_, height_);
}

void Widget::KeyDown(int key) {
  if (key != kKeyTab || !manager_) return;
  // A null link leaves the focus where it is.
  Widget* target = manager_->IsKeyDown(kKeyShift) ? tabPrevious_ : tabNext_;
  if (target) manager_->SetFocus(target);
}

void Widget::MouseDown(int x, int y, int clickCount) {
  int button = 0, count = 0;
  SplitClickCount(clickCount, &button, &count);
  MouseButtonDown(x, y, button, count);
}

void Widget::MouseUp(int x, int y, int clickCount) {
  // The plain handler runs before the button handler, and a release reaches both. A subclass
  // overriding the three-argument form must call this one to keep that.
  MouseUp(x, y);
  int button = 0, count = 0;
  SplitClickCount(clickCount, &button, &count);
  MouseButtonUp(x, y, button, count);
}

void Widget::MouseWheel(float delta) {
  // Out-of-range steps would not convert; no wheel gives that many.
  if (!(delta > -1e9f && delta < 1e9f)) return;
  MouseWheel(static_cast<int>(delta));
}

TRect<int> Widget::DrawCenteredLine(Graphics* g, int yOffset, const std::string& text) {
  Font* font = g->GetFont();
  if (!font) return {};
  const int textWidth = font->StringWidth(text);
  // Text wider than the widget starts left of it: width 100 and text 130 give x -15.
  const int x = static_cast<int>(static_cast<float>(width_ - textWidth) * 0.5f);
  g->DrawString(text, x, yOffset);
  return {x, yOffset - font->GetAscent(), textWidth, font->GetHeight()};
}

TRect<int> Widget::DrawCenteredLineShadowed(Graphics* g, int yOffset, const std::string& text,
                                            const Color& color, const Color& shadowColor,
                                            TPoint<int> shadowOffset) {
  Font* font = g->GetFont();
  if (!font) return {};
  const int textWidth = font->StringWidth(text);
  const int x = static_cast<int>(static_cast<float>(width_ - textWidth) * 0.5f);
  g->SetColor(shadowColor);
  g->DrawString(text, x + shadowOffset.x, yOffset + shadowOffset.y);
  g->SetColor(color);
  g->DrawString(text, x, yOffset);
  const int dx = shadowOffset.x;
  const int dy = shadowOffset.y;
  // The rectangle grows towards the shadow: an offset of (-2, 3) moves left by -2, widens by 2,
  // keeps the top and adds 3 to the height.
  const int left = dx < 0 ? x + dx : x;
  const int top = yOffset - font->GetAscent() + (dy < 0 ? dy : 0);
  return {left, top, textWidth + (dx < 0 ? -dx : dx), font->GetHeight() + (dy < 0 ? -dy : dy)};
}

int Widget::DrawStringClipped(Graphics* g, const std::string& text, int x, int y, int width,
                              int justification, bool draw, int offset, int length) {
  ColorCodesOn codes(g);
  return g->WriteString(text, x, y, width, justification, draw, offset, length);
}

int Widget::DrawWordWrapped(Graphics* g, const TRect<int>& rect, const std::string& text, int lineSpacing,
                            int justification) {
  ColorCodesOn codes(g);
  return g->WriteWordWrapped(rect, text, lineSpacing, justification, nullptr);
}

int Widget::GetWordWrappedHeight(Graphics* g, int width, const std::string& text, int lineSpacing) {
  return g->GetWordWrappedHeight(width, text, lineSpacing, nullptr);
}

int Widget::CountDigits(int number) {
  int digits = 1;
  // The power is 64-bit because for 2000000000 it must reach 10000000000 to stop the loop. Zero
  // and negative numbers give 1.
  for (int64_t power = 10; power <= number; power *= 10) ++digits;
  return digits;
}

void Widget::DrawNumberFromStrip(Graphics* g, int number, int x, int y, Image* strip, int spacing) {
  if (!strip) return;
  const int cellWidth = strip->width / 10;
  const int cellHeight = strip->height;
  // Widened before negation, since the lowest int has no positive counterpart. No sign is drawn.
  int64_t magnitude = number < 0 ? -static_cast<int64_t>(number) : number;
  char digits[24];
  int count = 0;
  // Digits come out lowest first, 305 as 5, 0, 3, and the loop below reads them backwards. The do
  // loop gives zero its one digit.
  do {
    digits[count++] = static_cast<char>(magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  while (count > 0) {
    const int digit = digits[--count];
    g->DrawImageSrcRect(strip, x, y, {digit * cellWidth, 0, cellWidth, cellHeight});
    x += cellWidth + spacing;
  }
}

bool Widget::Contains(int x, int y) const {
  return GetRect().Contains(x, y);
}

TRect<int> Widget::GetInsetRect() const {
  // At x 10 and width 100, insets of 5 left and 8 right give x 15 and width 87. GetWidgetAtHelper
  // tests the mouse against this rectangle.
  return {x_ + insetLeft_, y_ + insetTop_, width_ - insetLeft_ - insetRight_,
          height_ - insetTop_ - insetBottom_};
}

bool Widget::ContainsInset(int x, int y) const {
  return GetInsetRect().Contains(x, y);
}

void Widget::DeferOverlay(int priority) {
  if (manager_) manager_->DeferOverlay(this, priority);
}

}  // namespace Stage
