// The scroll bar: a track with a draggable thumb and two arrow buttons,
// running along y unless set along x. Every value change is told to its
// scroll listener (the list widget).
#pragma once

#include "framework/button_listener.h"
#include "framework/button_widget.h"
#include "framework/widget.h"

namespace Stage {

class ScrollListener {
 public:
  virtual void ScrollPosition(int id, double position) = 0;
  virtual ~ScrollListener() = default;
};

// An arrow button of a scroll bar, drawn with a grey bevel.
class ScrollbuttonWidget : public ButtonWidget {
 public:
  ScrollbuttonWidget(int id, ButtonListener* listener) : ButtonWidget(id, listener) {}
  void Draw(Graphics* g) override;

  bool arrowAlongX = false;
  int arrowType = 0;  // 1 up, 3 left, 4 right; others follow the button id
};

class ScrollbarWidget : public Widget, public ButtonListener {
 public:
  static constexpr int kMinThumbSize = 8;
  // Frames before a held track repeats, and the counter it restarts from.
  static constexpr int kRepeatDelay = 25;

  ScrollbarWidget(int id, ScrollListener* listener);
  ~ScrollbarWidget() override;

  using Widget::MouseUp;
  using Widget::MouseWheel;
  void Update() override;
  void Draw(Graphics* g) override;
  void MouseDown(int x, int y, int clickCount) override;
  void MouseUp(int x, int y, int clickCount) override;
  void MouseDrag(int x, int y) override;

  virtual void SetInvisIfNoScroll(bool on);
  virtual void SetMaxValue(double value);
  virtual void SetPageSize(double value);
  virtual void SetValue(double value);
  virtual void SetAlongX(bool alongX);
  virtual void ResizeScrollbar(int x, int y, int width, int height);
  virtual bool AtBottom();
  virtual void GoToBottom();
  virtual void DrawThumb(Graphics* g, int x, int y, int width, int height);
  virtual int GetTrackSize();
  virtual int GetThumbSize();
  virtual int GetThumbPosition();
  virtual void ClampValue();
  virtual void SetThumbPosition(int position);
  using ButtonListener::ButtonPress;
  void ButtonPress(int buttonId) override;
  void ButtonDepress(int /*buttonId*/) override {}
  void ButtonDownTick(int buttonId) override;
  // -1 before the thumb, 1 at or after its end, 0 on it.
  virtual int ThumbCompare(int x, int y);

  double GetValue() const { return value_; }
  double GetMaxValue() const { return limit_; }
  double GetPageSize() const { return pageSize_; }
  int GetPressMode() const { return pressMode_; }
  bool IsDraggingThumb() const { return dragging_; }
  int GetId() const { return id_; }
  void SetListener(ScrollListener* listener) { listener_ = listener; }
  ScrollbuttonWidget* GetUpButton() const { return upButton_; }
  ScrollbuttonWidget* GetDownButton() const { return downButton_; }

 private:
  void StepPageRepeat(int direction);

  ScrollbuttonWidget* upButton_;
  ScrollbuttonWidget* downButton_;
  bool invisIfNoScroll_ = false;
  int id_;
  double value_ = 0.0;
  double limit_ = 0.0;
  double pageSize_ = 0.0;
  bool alongX_ = false;
  bool dragging_ = false;
  int dragOffset_ = 0;
  int pressX_ = 0, pressY_ = 0;
  int pressMode_ = 0;  // 0 none, 1 track before the thumb, 2 after it
  int pageRepeat_ = 0;
  int arrowRepeat_ = 0;
  int lastMouseX_ = 0, lastMouseY_ = 0;
  ScrollListener* listener_;
};

}  // namespace Stage
