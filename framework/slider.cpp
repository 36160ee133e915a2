/*
 * Keeps a slider's value and its thumb's pixel position in step. SetValue derives the position
 * from the value, while MouseDrag goes the other way; both tell the listener only of changes.
 * UsableRange, which depends on width, margins and thumb, links the two, so a change to any of
 * these must be followed by SetValue. Slider2 sets margins and also reports mouse release.
 */
#include "framework/slider.h"

#include "framework/app_base.h"
#include "framework/graphics.h"
#include "framework/image.h"

namespace Stage {

namespace {
const Color kBlack{0, 0, 0, 255};
}

Slider::Slider(Image* track, Image* thumb, int id, SliderListener* listener)
    : trackImage_(track), thumbImage_(thumb), listener_(listener), id_(id) {
  if (thumb != nullptr) {
    thumbWidth_ = thumb->width;
    thumbHeight_ = thumb->height;
  }
}

void Slider::SetAppCursor(int cursor) {
  if (AppBase* app = AppBase::Get()) app->SetCursor(cursor);
}

void Slider::SetValue(float value) {
  const bool changed = value != value_;
  // Stored as given, without clamping, so callers have to keep it between 0 and 1.
  value_ = value;
  const int range = UsableRange();
  // No travel: the thumb stays at the start.
  thumbPosition_ = range > 0 ? static_cast<int>(value * static_cast<float>(range)) : 0;
  if (changed && listener_ != nullptr) listener_->SliderValue(id_, value);
  MarkDirtyFull();
}

void Slider::Resize(int x, int y, int width, int height) {
  Widget::Resize(x, y, width, height);
  // The value is unchanged, so the listener stays silent; the call only refits the thumb to the
  // new width.
  SetValue(value_);
}

// Only x is tested, so a press above or below the thumb image still grabs it.
bool Slider::OnThumb(int x) const {
  const int start = thumbPosition_ + leftMargin_;
  return x >= start && x < start + thumbWidth_;
}

void Slider::MouseMove(int x, int /*y*/) {
  SetAppCursor(OnThumb(x) ? AppBase::kCursorDrag : AppBase::kCursorNormal);
}

void Slider::MouseDown(int x, int y, int clickCount) {
  Widget::MouseDown(x, y, clickCount);
  if (!OnThumb(x)) return;
  SetAppCursor(AppBase::kCursorDrag);
  dragging_ = true;
  // Remembers where the thumb was grabbed, so it does not jump: thumb at 66, no margin and a press
  // at 70 give 4, and a drag to 100 puts the thumb at 96.
  dragOffset_ = x - (thumbPosition_ + leftMargin_);
}

void Slider::MouseDrag(int x, int /*y*/) {
  if (!dragging_) return;
  const int range = UsableRange();
  int position = x - leftMargin_ - dragOffset_;
  if (position > range) position = range;
  // Comes after the upper bound, so a negative range also ends at 0.
  if (position < 0) position = 0;
  if (position == thumbPosition_) return;
  thumbPosition_ = position;
  // range > 0 here: with no travel the position is pinned at 0 and never changes.
  value_ = static_cast<float>(position) / static_cast<float>(range);
  if (listener_ != nullptr) listener_->SliderValue(id_, value_);
  MarkDirtyFull();
}

void Slider::MouseUp(int x, int y, int clickCount) {
  Widget::MouseUp(x, y, clickCount);
  dragging_ = false;
  SetAppCursor(AppBase::kCursorNormal);
}

void Slider::MouseLeave() {
  // During a drag the pointer may leave the slider, and the drag cursor stays until the button is
  // released.
  if (!dragging_) SetAppCursor(AppBase::kCursorNormal);
}

void Slider::DrawTrack(Graphics* g) {
  // The image is used in thirds: left cap, repeated middle, right cap.
  const int t = trackImage_->width / 3;
  const int h = trackImage_->height;
  const int y = (height_ - h) / 2;
  g->DrawImageSrcRect(trackImage_, 0, y, {0, 0, t, h});
  // An image narrower than 3 pixels has no middle to repeat, and the division below needs t above
  // 0.
  if (t > 0) {
    g->PushState();
    g->ClipRect(t, y, width_ - 2 * t, h);
    // Rounds up: width 100 and t = 12 leave 76 pixels, so 87 / 12 gives 7 tiles, and the clip cuts
    // the last one off at the right cap.
    const int repeats = (width_ - 1 + t - 2 * t) / t;
    for (int i = 0; i < repeats; ++i) g->DrawImageSrcRect(trackImage_, t + i * t, y, {t, 0, t, h});
    g->PopState();
  }
  g->DrawImageSrcRect(trackImage_, width_ - t, y, {2 * t, 0, t, h});
}

void Slider::DrawThumb(Graphics* g) {
  const int x = thumbPosition_ + leftMargin_;
  if (thumbImage_ != nullptr) {
    g->DrawImage(thumbImage_, x, (height_ - thumbImage_->height) / 2);
  } else {
    g->SetColor(kBlack);
    g->FillRect(x, (height_ - thumbHeight_) / 2, thumbWidth_, thumbHeight_);
  }
}

void Slider::Draw(Graphics* g) {
  if (trackImage_ != nullptr) {
    DrawTrack(g);
  } else {
    g->SetColor(kBlack);
    g->DrawRect(0, 0, width_ - 1, height_ - 1);
  }
  DrawThumb(g);
}

Slider2::Slider2(Image* track, Image* thumb, int id, int leftMargin, int rightMargin,
                 SliderListener* listener)
    : Slider(track, thumb, id, listener) {
  leftMargin_ = leftMargin;
  rightMargin_ = rightMargin;
  // Places the thumb again now that the margins are known; the value was already 0, so nothing is
  // reported.
  SetValue(0.0f);
}

void Slider2::Draw(Graphics* g) {
  if (trackImage_ != nullptr) {
    DrawTrack(g);
  } else if (outline) {
    g->SetColor(kBlack);
    g->DrawRect(0, 0, width_ - 1, height_ - 1);
  }
  DrawThumb(g);
}

void Slider2::MouseUp(int x, int y, int clickCount) {
  // Runs first, so dragging_ is already false when the listener is called.
  Slider::MouseUp(x, y, clickCount);
  if (listener_ != nullptr) listener_->SliderReleased(id_, value_);
}

}  // namespace Stage
