// The frame the social-network dialogs are drawn in: a translucent rounded
// panel, the title bar with its outline, the outline of the page area and the
// close button (a cross) at the title bar's right end. A tap on the close
// button calls `onClose`.
#pragma once

#include <functional>

#include "standin/pixel_view.h"

namespace social {

class SNDialogFrameView : public standin::PixelView {
 public:
  static constexpr float kPadding = 10.0f;
  static constexpr float kCornerRadius = 10.0f;
  static constexpr float kTitleHeight = 24.0f;
  static constexpr float kTabletTitleHeight = 28.0f;

  explicit SNDialogFrameView(standin::Rect frame);

  // Lays the frame out for `frame` (points) and draws it at `scale` pixels per point.
  void layout(standin::Rect frame, float scale);
  // Where the page goes, in the frame's own points.
  standin::Rect webArea() const;
  standin::Rect closeButtonArea() const;
  float titleHeight() const { return titleHeight_; }

  std::function<void()> onClose;

  void touchesEnded(const standin::TouchSet& touches, const standin::UIEvent& event) override;

 private:
  void paint(float scale);
  float titleHeight_ = kTitleHeight;
};

}  // namespace social
