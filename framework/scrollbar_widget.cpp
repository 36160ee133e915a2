/*
 * Draws a scroll bar from plain rectangles and turns arrow presses, track presses and thumb drags
 * into a value from 0 to limit_ - pageSize_. User input ends in SetValue, which clamps the value,
 * tells the listener and asks for a redraw. The thumb's size and position are computed from the
 * value whenever needed, so drawing and hit testing agree. Held presses repeat by counting calls
 * to Update for the track and to ButtonDownTick for the arrows.
 */
#include "framework/scrollbar_widget.h"

#include "framework/graphics.h"

namespace Stage {

namespace {

const Color kTrackIdle{232, 232, 232, 255};
const Color kTrackPressed{48, 48, 48, 255};
const Color kFace{212, 212, 212, 255};
const Color kShade{132, 132, 132, 255};
const Color kLight{255, 255, 255, 255};
const Color kDark{0, 0, 0, 255};

// The grey bevel of the thumb and the unpressed arrow buttons.
void DrawBevel(Graphics* g, int x, int y, int w, int h) {
  g->SetColor(kFace);
  g->FillRect(x, y, w, h);
  g->SetColor(kLight);
  g->FillRect(x + 1, y + 1, w - 2, 1);
  g->FillRect(x + 1, y + 1, 1, h - 2);
  g->SetColor(kDark);
  g->FillRect(x, y + h - 1, w, 1);
  g->FillRect(x + w - 1, y, 1, h);
  g->SetColor(kShade);
  // Drawn after the light lines, so the corners they share end up in the shade colour.
  g->FillRect(x + 1, y + h - 2, w - 2, 1);
  g->FillRect(x + w - 2, y + 1, 1, h - 2);
}

}  // namespace

void ScrollbuttonWidget::Draw(Graphics* g) {
  const int w = width_, h = height_;
  const bool pressed = isDown_ && isOver_ && !disabled_;
  if (pressed) {
    g->SetColor(kFace);
    g->FillRect(0, 0, w, h);
    g->SetColor(kShade);
    g->DrawRect(0, 0, w - 1, h - 1);
  } else {
    DrawBevel(g, 0, 0, w, h);
  }
  // The arrow moves one pixel right and down while the button is pressed.
  const int o = pressed ? 1 : 0;
  g->SetColor(disabled_ ? kShade : kDark);
  const bool horizontal = arrowAlongX || arrowType == 3 || arrowType == 4;
  // Four strips, 1, 3, 5 and 7 pixels long, build the triangle. For up and left the shortest comes
  // first; 3 - i reverses the order for down and right.
  for (int i = 0; i < 4; ++i) {
    if (!horizontal) {
      const bool up = id == 0 || arrowType == 1;
      const int y = o + (h - 4) / 2 + (up ? i : 3 - i);
      g->FillRect(w / 2 - 1 + o - i, y, 2 * i + 1, 1);
    } else {
      const bool left = id == 0 || arrowType == 3;
      const int x = o + (w - 4) / 2 + (left ? i : 3 - i);
      g->FillRect(x, h / 2 - 1 + o - i, 1, 2 * i + 1);
    }
  }
}

// Starts disabled because the limit is still 0; ClampValue enables the bar once the limit exceeds
// the page size. The ids 0 and 1 given to the buttons are what ButtonPress uses to tell up from
// down.
ScrollbarWidget::ScrollbarWidget(int id, ScrollListener* listener)
    : upButton_(new ScrollbuttonWidget(0, this)),
      downButton_(new ScrollbuttonWidget(1, this)),
      id_(id),
      listener_(listener) {
  disabled_ = true;
  upButton_->SetDisabled(true);
  downButton_->SetDisabled(true);
  AddWidget(upButton_);
  AddWidget(downButton_);
}

ScrollbarWidget::~ScrollbarWidget() {
  // The buttons are owned here and leave the child list before they are deleted, so the list holds
  // no dangling pointers.
  RemoveWidget(upButton_);
  RemoveWidget(downButton_);
  delete upButton_;
  delete downButton_;
}

void ScrollbarWidget::SetInvisIfNoScroll(bool on) {
  invisIfNoScroll_ = on;
  if (on) {
    // Hidden at once, whatever the range; the next ClampValue shows the bar again if it can
    // scroll.
    SetVisible(false);
    upButton_->SetVisible(false);
    downButton_->SetVisible(false);
  }
}

void ScrollbarWidget::SetMaxValue(double value) {
  limit_ = value;
  // A lower limit can pull the value down, and ClampValue then reports the new value itself.
  ClampValue();
  MarkDirty();
}

void ScrollbarWidget::SetPageSize(double value) {
  pageSize_ = value;
  ClampValue();
  MarkDirty();
}

void ScrollbarWidget::SetValue(double value) {
  value_ = value;
  ClampValue();
  // Reported even when the value is unchanged. If clamping moved it, ClampValue has already
  // reported it, so the listener hears the same value twice.
  if (listener_ != nullptr) listener_->ScrollPosition(id_, value_);
  MarkDirty();
}

// Sets the direction without moving the buttons, so ResizeScrollbar has to follow.
void ScrollbarWidget::SetAlongX(bool alongX) {
  alongX_ = alongX;
  upButton_->arrowAlongX = alongX;
  downButton_->arrowAlongX = alongX;
}

void ScrollbarWidget::ResizeScrollbar(int x, int y, int width, int height) {
  Resize(x, y, width, height);
  if (!alongX_) {
    // The buttons are squares as wide as the bar is thick: in a 20 by 200 bar the lower one starts
    // at 180.
    upButton_->Resize(0, 0, width, width);
    downButton_->Resize(0, height - width, width, width);
  } else {
    upButton_->Resize(0, 0, height, height);
    downButton_->Resize(width - height, 0, height, height);
  }
}

bool ScrollbarWidget::AtBottom() {
  // Counts as bottom within one unit of the end: limit 100, page 20 and value 79 give 1, which is
  // true.
  return limit_ - pageSize_ - value_ <= 1.0;
}

void ScrollbarWidget::GoToBottom() {
  value_ = limit_ - pageSize_;
  ClampValue();
  SetValue(value_);
}

int ScrollbarWidget::GetTrackSize() {
  // The button width serves both directions because the buttons are square; a 200 long bar with
  // buttons of 20 leaves 160.
  return (alongX_ ? width_ : height_) - 2 * upButton_->GetWidth();
}

int ScrollbarWidget::GetThumbSize() {
  // No range to show (or none at all): no thumb, never a division by zero.
  if (pageSize_ > limit_ || limit_ <= 0.0) return 0;
  // The thumb takes the page's share of the track: page 20 of limit 100 on a track of 160 gives
  // 32. Very small shares are raised to kMinThumbSize.
  const int size = static_cast<int>(pageSize_ * GetTrackSize() / limit_ + 0.5);
  return size < kMinThumbSize ? kMinThumbSize : size;
}

int ScrollbarWidget::GetThumbPosition() {
  const int start = upButton_->GetWidth();
  const double range = limit_ - pageSize_;
  const int travel = GetTrackSize() - GetThumbSize();
  if (pageSize_ > limit_ || range <= 0.0 || travel <= 0) return start;
  // With limit 100, page 20, track 160 and buttons of 20, value 40 gives 40 * 128 / 80 + 20 = 84.
  return static_cast<int>(value_ * travel / range + 0.5) + start;
}

void ScrollbarWidget::SetThumbPosition(int position) {
  const int travel = GetTrackSize() - GetThumbSize();
  // With no room to travel the position says nothing about the value.
  if (travel <= 0) return;
  // The inverse of GetThumbPosition: 84 gives (84 - 20) * 80 / 128 = 40. Positions beyond the
  // track are clamped by SetValue.
  SetValue((position - upButton_->GetWidth()) * (limit_ - pageSize_) / travel);
}

int ScrollbarWidget::ThumbCompare(int x, int y) {
  const int t = alongX_ ? x : y;
  const int position = GetThumbPosition();
  if (t < position) return -1;
  if (t >= position + GetThumbSize()) return 1;
  return 0;
}

void ScrollbarWidget::ClampValue() {
  const double old = value_;
  if (value_ > limit_ - pageSize_) value_ = limit_ - pageSize_;
  // Must follow the upper bound: with limit 5 and page 10 that bound is -5, and this brings the
  // value back to 0.
  if (value_ < 0.0) value_ = 0.0;
  const bool canScroll = pageSize_ < limit_;
  SetDisabled(!canScroll);
  upButton_->SetDisabled(!canScroll);
  downButton_->SetDisabled(!canScroll);
  if (invisIfNoScroll_) {
    SetVisible(canScroll);
    upButton_->SetVisible(canScroll);
    downButton_->SetVisible(canScroll);
  }
  if (value_ != old && listener_ != nullptr) listener_->ScrollPosition(id_, value_);
}

void ScrollbarWidget::ButtonPress(int buttonId) {
  arrowRepeat_ = 0;
  SetValue(buttonId == 0 ? value_ - 1.0 : value_ + 1.0);
}

void ScrollbarWidget::ButtonDownTick(int buttonId) {
  if (++arrowRepeat_ < kRepeatDelay) return;
  SetValue(buttonId == 0 ? value_ - 1.0 : value_ + 1.0);
  // One short of the delay, so after the first wait each further tick moves the value by one.
  arrowRepeat_ = kRepeatDelay - 1;
}

void ScrollbarWidget::MouseDown(int x, int y, int clickCount) {
  Widget::MouseDown(x, y, clickCount);
  if (disabled_) return;
  const int where = ThumbCompare(x, y);
  if (where == 0) {
    dragging_ = true;
    pressX_ = x;
    pressY_ = y;
    // Despite its name this holds the thumb's position at the press. Dragging adds the pointer's
    // total movement to it, so rounding does not build up: thumb at 84, pressed at 90 and dragged
    // to 100, goes to 94.
    dragOffset_ = GetThumbPosition();
  } else if (where > 0) {
    // Pages once right away; StepPageRepeat adds more only after the press has been held for
    // kRepeatDelay updates.
    SetValue(value_ + pageSize_);
    pressMode_ = 2;
    pageRepeat_ = 0;
  } else {
    SetValue(value_ - pageSize_);
    pressMode_ = 1;
    pageRepeat_ = 0;
  }
  lastMouseX_ = x;
  lastMouseY_ = y;
}

void ScrollbarWidget::MouseDrag(int x, int y) {
  if (dragging_) SetThumbPosition(alongX_ ? dragOffset_ - pressX_ + x : dragOffset_ - pressY_ + y);
  // Kept up to date without a thumb drag too, because track paging compares the thumb with the
  // latest pointer position.
  lastMouseX_ = x;
  lastMouseY_ = y;
}

void ScrollbarWidget::MouseUp(int x, int y, int clickCount) {
  Widget::MouseUp(x, y, clickCount);
  pressMode_ = 0;
  dragging_ = false;
  MarkDirty();
}

void ScrollbarWidget::StepPageRepeat(int direction) {
  // The track keeps paging toward the pointer until the thumb reaches it.
  if (ThumbCompare(lastMouseX_, lastMouseY_) != direction) {
    // Ends paging for this press; moving the pointer away from the thumb again does not restart
    // it.
    pressMode_ = 0;
    MarkDirty();
    return;
  }
  if (++pageRepeat_ < kRepeatDelay) return;
  SetValue(value_ + direction * pageSize_);
  // Five short of the delay, so later pages follow every fifth update.
  pageRepeat_ = kRepeatDelay - 5;
}

void ScrollbarWidget::Update() {
  Widget::Update();
  if (pressMode_ == 1) {
    StepPageRepeat(-1);
  } else if (pressMode_ == 2) {
    StepPageRepeat(1);
  }
}

void ScrollbarWidget::Draw(Graphics* g) {
  const int position = GetThumbPosition();
  const int size = GetThumbSize();
  g->SetColor(pressMode_ == 1 ? kTrackPressed : kTrackIdle);
  if (!alongX_) {
    g->FillRect(0, 0, width_, position);
  } else {
    g->FillRect(0, 0, position, height_);
  }
  g->SetColor(pressMode_ == 2 ? kTrackPressed : kTrackIdle);
  if (!alongX_) {
    // Starts where the thumb ends. With no thumb the size is 0 and the two track parts meet,
    // leaving no gap.
    g->FillRect(0, position + size, width_, height_ - position - size);
  } else {
    g->FillRect(position + size, 0, width_ - position - size, height_);
  }
  if (size > 0) {
    if (!alongX_) {
      DrawThumb(g, 0, position, width_, size);
    } else {
      DrawThumb(g, position, 0, size, height_);
    }
  }
}

void ScrollbarWidget::DrawThumb(Graphics* g, int x, int y, int width, int height) {
  DrawBevel(g, x, y, width, height);
}

}  // namespace Stage
