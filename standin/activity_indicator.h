// The host's spinning activity indicator: twelve spokes around a centre, the
// brightest one stepping on twelve times a second while it animates. Styles
// as the phone has them: white (20 points), large white (37 points) and gray
// (20 points). Hidden while stopped unless told otherwise.
#pragma once

#include "standin/pixel_view.h"

namespace standin {

class ActivityIndicatorView : public PixelView {
 public:
  enum class Style { kWhiteLarge, kWhite, kGray };
  static constexpr int kSpokes = 12;
  static constexpr double kStepSeconds = 1.0 / kSpokes;  // one turn a second

  // Sized for its style, its top-left corner at (x, y) points; drawn at the
  // main screen's scale.
  ActivityIndicatorView(Style style, Point origin = {});
  ~ActivityIndicatorView() override;

  static float sizeOf(Style style);
  Style style() const { return style_; }
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  void setHidesWhenStopped(bool hides);
  // The spoke drawn brightest (0 at the top, on clockwise).
  int step() const { return step_; }

 private:
  void paint();
  bool advance();

  Style style_;
  bool animating_ = false;
  bool hidesWhenStopped_ = true;
  int step_ = 0;
  double stepStarted_ = 0;
};

}  // namespace standin
