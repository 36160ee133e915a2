// Sliders running left to right: a track image stretched to the width and a
// thumb the player drags; the value runs from 0 to 1. Slider2 adds margins
// that keep the thumb off the track's ends and a report when it is let go.
#pragma once

#include "framework/widget.h"

namespace Stage {

struct Image;

class SliderListener {
 public:
  virtual void SliderValue(int /*id*/, float /*value*/) {}
  // Sent by Slider2 when the thumb is let go.
  virtual void SliderReleased(int /*id*/, double /*value*/) {}
  virtual ~SliderListener() = default;
};

class Slider : public Widget {
 public:
  Slider(Image* track, Image* thumb, int id, SliderListener* listener);

  using Widget::MouseUp;
  using Widget::MouseWheel;
  using Widget::Resize;
  void Resize(int x, int y, int width, int height) override;
  void Draw(Graphics* g) override;
  void MouseMove(int x, int y) override;
  void MouseDown(int x, int y, int clickCount) override;
  void MouseDrag(int x, int y) override;
  void MouseUp(int x, int y, int clickCount) override;
  void MouseLeave() override;

  virtual void SetValue(float value);

  float GetValue() const { return value_; }
  int GetThumbPosition() const { return thumbPosition_; }
  bool IsDragging() const { return dragging_; }
  // Width less the margins and the thumb; 0 or less leaves no travel.
  int UsableRange() const { return width_ - leftMargin_ - rightMargin_ - thumbWidth_; }

 protected:
  bool OnThumb(int x) const;
  void DrawTrack(Graphics* g);
  void DrawThumb(Graphics* g);
  static void SetAppCursor(int cursor);

  Image* trackImage_;
  Image* thumbImage_;
  SliderListener* listener_;
  int id_;
  float value_ = 0.0f;
  int thumbPosition_ = 0;
  bool dragging_ = false;
  int dragOffset_ = 0;
  int thumbWidth_ = 10;
  int thumbHeight_ = 25;
  int leftMargin_ = 0;
  int rightMargin_ = 0;
};

class Slider2 : public Slider {
 public:
  Slider2(Image* track, Image* thumb, int id, int leftMargin, int rightMargin, SliderListener* listener);

  using Slider::MouseUp;
  void Draw(Graphics* g) override;
  void MouseUp(int x, int y, int clickCount) override;

  bool outline = true;  // the plain frame drawn without a track image
};

}  // namespace Stage
