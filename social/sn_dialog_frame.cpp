/*
 * Paints a dialog's panel, title bar, page outline, icon, label and close button into one pixel
 * buffer, and turns a touch released on the button into the onClose callback. A new layout, title
 * or highlight repaints the whole picture through paint(). Drawing and hit testing take their
 * rectangles from the same area functions, so the button answers where it is drawn.
 */
#include "social/sn_dialog_frame.h"

#include <algorithm>
#include <cmath>

#include "social/sn_image.h"
#include "standin/device.h"

namespace social {
namespace {

using standin::Colour;

constexpr Colour kPanel = {0.3f, 0.3f, 0.3f, 0.8f};
constexpr Colour kTitleFill = {0.42578125f, 0.515625f, 0.703125f, 1.0f};
constexpr Colour kTitleOutline = {0.23f, 0.35f, 0.6f, 1.0f};
constexpr Colour kPageOutline = {0.3f, 0.3f, 0.3f, 1.0f};
constexpr Colour kTitleText = {1.0f, 1.0f, 1.0f, 1.0f};
// The close button's own colour (white while touched), for the cross drawn
// when its image is missing.
constexpr Colour kCloseColour = {0.6549f, 0.7216f, 0.8471f, 1.0f};
constexpr Colour kCloseHighlighted = {1.0f, 1.0f, 1.0f, 1.0f};
// The glow behind a touched button.
constexpr Colour kTouchGlow = {1.0f, 1.0f, 1.0f, 0.35f};
// Space between the icon, the label and the title bar's ends.
constexpr float kTitleGap = 4.0f;
// Where the baseline sits in a bold line of the system font, as a share of
// its size below the middle of the bar.
constexpr float kBaselineShare = 0.36f;

}  // namespace

// Either picture may be empty: the label then moves left into the icon's place, and a drawn cross
// stands in for the button. The view is translucent because the panel's fill has an alpha of 0.8.
SNDialogFrameView::SNDialogFrameView(standin::Rect frame)
    : PixelView(frame), icon_(SNLoadImage(kIconImage)), close_(SNLoadImage(kCloseImage)) {
  setTranslucent(true);
}

// paint() comes last because it reads the frame, title height, font size and scale set here. A
// scale of zero or less becomes 1.
void SNDialogFrameView::layout(standin::Rect frame, float scale) {
  setFrame(frame);
  const bool tablet = standin::deviceIdiom() == standin::DeviceIdiom::kTablet;
  titleHeight_ = tablet ? kTabletTitleHeight : kTitleHeight;
  titleFontSize_ = tablet ? kTabletTitleFontSize : kTitleFontSize;
  scale_ = scale > 0 ? scale : 1.0f;
  paint();
}

void SNDialogFrameView::setTitle(const std::string& title) {
  if (title == title_) return;
  title_ = title;
  paint();
}

standin::Rect SNDialogFrameView::titleBar() const {
  const standin::Rect f = frame();
  return {std::ceil(kPadding), std::ceil(kPadding), f.width - 2 * kPadding, titleHeight_};
}

// What the padding and title bar leave over. With a padding of 10 and a title height of 40, a 300
// by 200 frame would give a page at (10, 50) of 280 by 140.
standin::Rect SNDialogFrameView::webArea() const {
  const standin::Rect f = frame();
  return {kPadding, kPadding + titleHeight_, f.width - 2 * kPadding, f.height - 2 * kPadding - titleHeight_};
}

standin::Rect SNDialogFrameView::iconArea() const {
  const standin::Rect bar = titleBar();
  return {bar.x + kTitleGap, bar.y + (bar.height - kIconSize) / 2, kIconSize, kIconSize};
}

standin::Rect SNDialogFrameView::closeButtonArea() const {
  const standin::Rect f = frame();
  return {f.width - kPadding - titleHeight_, kPadding, titleHeight_, titleHeight_};
}

void SNDialogFrameView::paint() {
  const standin::Rect f = frame();
  // An empty frame keeps whatever pixels were set before.
  if (f.width <= 0 || f.height <= 0) return;
  standin::Canvas canvas(f.width, f.height, scale_);
  canvas.fillRoundedRect({-0.5f, -0.5f, f.width, f.height}, kCornerRadius, kPanel);
  const standin::Rect bar = titleBar();
  canvas.fillRect(bar, kTitleFill);
  canvas.strokeRect(bar, kTitleOutline);
  const standin::Rect page = webArea();
  canvas.strokeRect({bar.x, bar.y + bar.height, page.width, page.height + 1}, kPageOutline);
  const standin::Rect icon = iconArea();
  float labelLeft = bar.x + kTitleGap;
  if (!icon_.empty()) {
    canvas.drawPicture(icon_, icon);
    labelLeft = icon.x + icon.width + kTitleGap;
  }
  // The label ends before the close button; a longer title is cut there.
  const standin::Rect close = closeButtonArea();
  // The label gets a canvas of its own, so its edge does the cutting. The width is at least one
  // point even when a narrow frame leaves no room before the button.
  standin::Canvas label(std::max(1.0f, close.x - labelLeft), bar.height, scale_);
  // In a bar 40 high with a font size of 20, the baseline lies at 20 + 0.36 * 20 = 27.2 points
  // from the top.
  label.drawText(title_, 0, bar.height / 2 + kBaselineShare * titleFontSize_, titleFontSize_, true, kTitleText);
  standin::Picture text;
  text.width = label.pixelWidth();
  text.height = label.pixelHeight();
  text.scale = scale_;
  text.pixels = label.take();
  canvas.drawPicture(text, {labelLeft, bar.y, text.widthPoints(), text.heightPoints()});
  paintCloseButton(canvas);
  // Read before the call below, as C++ does not fix the order in which arguments are evaluated and
  // take() could run first.
  const int width = canvas.pixelWidth(), height = canvas.pixelHeight();
  setPixels(canvas.take(), width, height);
}

void SNDialogFrameView::paintCloseButton(standin::Canvas& canvas) const {
  const standin::Rect area = closeButtonArea();
  const standin::Point centre{area.x + area.width / 2, area.y + area.height / 2};
  // Drawn first, so the image or cross lies over the glow.
  if (closeHighlighted_) canvas.fillSpoke(centre, centre, area.width * 0.8f, kTouchGlow);
  if (!close_.empty()) {
    // Each side is limited separately: a 40 by 20 image in a 30 point square is drawn 30 by 20,
    // centred.
    const float width = std::min(close_.widthPoints(), area.width);
    const float height = std::min(close_.heightPoints(), area.height);
    canvas.drawPicture(close_, {centre.x - width / 2, centre.y - height / 2, width, height});
    return;
  }
  // No image: a cross in the button's colour over its middle half.
  const float arm = area.width / 4;
  const Colour colour = closeHighlighted_ ? kCloseHighlighted : kCloseColour;
  canvas.fillSpoke({centre.x - arm, centre.y - arm}, {centre.x + arm, centre.y + arm}, 2.0f, colour);
  canvas.fillSpoke({centre.x - arm, centre.y + arm}, {centre.x + arm, centre.y - arm}, 2.0f, colour);
}

// Only the first touch counts, measured in this view's coordinates like the button's area.
bool SNDialogFrameView::onCloseButton(const standin::TouchSet& touches) const {
  return !touches.empty() && closeButtonArea().contains(touches[0]->locationInView(this));
}

// Returning when nothing changed spares a full repaint on each move of the finger.
void SNDialogFrameView::setCloseHighlighted(bool highlighted) {
  if (highlighted == closeHighlighted_) return;
  closeHighlighted_ = highlighted;
  paint();
}

void SNDialogFrameView::touchesBegan(const standin::TouchSet& touches, const standin::UIEvent&) {
  setCloseHighlighted(onCloseButton(touches));
}

// Once the finger slides off the button the highlight goes out, and sliding back does not light it
// again.
void SNDialogFrameView::touchesMoved(const standin::TouchSet& touches, const standin::UIEvent&) {
  if (closeHighlighted_) setCloseHighlighted(onCloseButton(touches));
}

void SNDialogFrameView::touchesEnded(const standin::TouchSet& touches, const standin::UIEvent&) {
  const bool inside = onCloseButton(touches);
  setCloseHighlighted(false);
  // Last: closing may delete the dialog and this frame with it.
  if (inside && onClose) onClose();
}

// A cancelled touch only clears the highlight; onClose is not called.
void SNDialogFrameView::touchesCancelled(const standin::TouchSet&, const standin::UIEvent&) {
  setCloseHighlighted(false);
}

}  // namespace social
