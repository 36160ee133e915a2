// The frame the social-network dialogs are drawn in: a translucent rounded
// panel, the title bar with its outline, the network's icon and the title
// label in it, the outline of the page area and the close button at the
// title bar's right end. A tap on the close button calls `onClose`.
#pragma once

#include <functional>
#include <string>

#include "standin/canvas.h"
#include "standin/pixel_view.h"

namespace social {

class SNDialogFrameView : public standin::PixelView {
 public:
  static constexpr float kPadding = 10.0f;
  static constexpr float kCornerRadius = 10.0f;
  static constexpr float kTitleHeight = 24.0f;
  static constexpr float kTabletTitleHeight = 28.0f;
  static constexpr float kTitleFontSize = 14.0f;
  static constexpr float kTabletTitleFontSize = 18.0f;
  static constexpr float kIconSize = 16.0f;
  static constexpr const char* kIconImage = "SNConnect.bundle/images/snicon.png";
  static constexpr const char* kCloseImage = "SNConnect.bundle/images/close.png";

  explicit SNDialogFrameView(standin::Rect frame);

  // Lays the frame out for `frame` (points) and draws it at `scale` pixels per point.
  void layout(standin::Rect frame, float scale);
  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  // Where the page goes, in the frame's own points.
  standin::Rect webArea() const;
  standin::Rect titleBar() const;
  standin::Rect iconArea() const;
  standin::Rect closeButtonArea() const;
  float titleHeight() const { return titleHeight_; }
  float titleFontSize() const { return titleFontSize_; }
  // The close button shows the touch while a finger is down on it.
  bool closeHighlighted() const { return closeHighlighted_; }

  std::function<void()> onClose;

  void touchesBegan(const standin::TouchSet& touches, const standin::UIEvent& event) override;
  void touchesMoved(const standin::TouchSet& touches, const standin::UIEvent& event) override;
  void touchesEnded(const standin::TouchSet& touches, const standin::UIEvent& event) override;
  void touchesCancelled(const standin::TouchSet& touches, const standin::UIEvent& event) override;

 private:
  void paint();
  void paintCloseButton(standin::Canvas& canvas) const;
  bool onCloseButton(const standin::TouchSet& touches) const;
  void setCloseHighlighted(bool highlighted);

  std::string title_;
  standin::Picture icon_;
  standin::Picture close_;
  float scale_ = 1.0f;
  float titleHeight_ = kTitleHeight;
  float titleFontSize_ = kTitleFontSize;
  bool closeHighlighted_ = false;
};

}  // namespace social
