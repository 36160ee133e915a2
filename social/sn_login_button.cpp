/*
 * Keeps a button's picture in step with its session, style and touch state, and turns a tap into a
 * log-out or a log-in dialog. Changes of state run through updateImage, which picks the file name,
 * loads the picture and has it centred. The button is a delegate of its session, so it takes
 * itself off when the session is replaced or the button goes. It owns the dialog it opens and
 * frees it from a timer once the dialog reports its removal.
 */
#include "social/sn_login_button.h"

#include "social/sn_image.h"
#include "social/sn_login_dialog.h"

namespace social {

SNLoginButton::SNLoginButton(standin::Rect frame) : View(frame) {
  imageView_.setTranslucent(true);
  addSubview(&imageView_);
  setSession(SNSession::session());
}

SNLoginButton::~SNLoginButton() {
  // The timer's callback holds a bare pointer to this button, so it must not fire after
  // destruction.
  if (letGoTimer_) standin::cancelTimer(letGoTimer_);
  if (session_) session_->removeDelegate(this);
}

std::string SNLoginButton::imageFor(bool connected, int style, bool pressed) {
  const std::string folder = "SNConnect.bundle/images/";
  const std::string down = pressed ? "_down" : "";
  if (connected) return folder + "logout" + down + ".png";
  if (style == kStyleNormal) return folder + "login" + down + ".png";
  if (style == kStyleWide) return folder + "login2" + down + ".png";
  return std::string();
}

void SNLoginButton::updateImage() {
  const std::string name = imageFor(session_ && session_->isConnected(), style_, highlighted_);
  // An unchanged name skips the reload, but a picture that came out empty is tried again on the
  // next call. A style outside the two known ones gives an empty name while disconnected, and the
  // image view is then hidden.
  if (name == imageName_ && !image_.empty()) return;
  imageName_ = name;
  image_ = SNLoadImage(imageName_);
  if (image_.empty()) {
    imageView_.setHidden(true);
    return;
  }
  imageView_.setHidden(false);
  imageView_.setPixels(image_.pixels, image_.width, image_.height);
  layoutSubviews();
}

void SNLoginButton::layoutSubviews() {
  const standin::Rect bounds = frame();
  const float width = image_.widthPoints(), height = image_.heightPoints();
  // A picture 90 points wide in a button of 100 starts at x = 5; one wider than the button gets a
  // negative x and overhangs both sides equally.
  imageView_.setFrame({(bounds.width - width) / 2, (bounds.height - height) / 2, width, height});
}

void SNLoginButton::setStyle(int style) {
  style_ = style;
  updateImage();
}

void SNLoginButton::setSession(SNSession* session) {
  if (session_ != session) {
    if (session_) session_->removeDelegate(this);
    session_ = session;
    if (session_) session_->addDelegate(this);
  }
  // Also runs when the session is unchanged or null; without a session the button shows the
  // connect image.
  updateImage();
}

void SNLoginButton::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  updateImage();
}

standin::Rect SNLoginButton::sizeThatFits() const {
  return standin::Rect{0, 0, image_.widthPoints(), image_.heightPoints()};
}

std::string SNLoginButton::accessibilityLabel() const {
  return session_ && session_->isConnected() ? "Disconnect from the network" : "Connect to the network";
}

void SNLoginButton::touchUpInside() {
  // While its dialog is on the screen the button is under it: a press held
  // on it as the dialog came (another finger opened it) neither logs out
  // nor opens a second dialog over the first.
  if (!session_ || (loginDialog_ && loginDialog_->isOnScreen())) return;
  if (session_->isConnected()) {
    session_->logout();
    return;
  }
  // A timer still pending from the previous dialog would delete the new one stored in the same
  // pointer.
  if (letGoTimer_) standin::cancelTimer(letGoTimer_);
  letGoTimer_ = 0;
  loginDialog_ = std::make_unique<SNLoginDialog>(session_);
  // Once faded out the dialog is let go, with its views and its page's
  // context; from the run loop, not from inside the dialog.
  loginDialog_->setRemovedHandler([this] {
    // One pending timer is enough, however often the handler is called.
    if (letGoTimer_) return;
    letGoTimer_ = standin::scheduleTimer(0, [this] {
      letGoTimer_ = 0;
      loginDialog_.reset();
    });
  });
  loginDialog_->show();
}

void SNLoginButton::touchesBegan(const standin::TouchSet&, const standin::UIEvent&) {
  setHighlighted(true);
}

void SNLoginButton::touchesEnded(const standin::TouchSet& touches, const standin::UIEvent&) {
  setHighlighted(false);
  if (touches.empty()) return;
  const standin::Point at = touches[0]->locationInView(this);
  const standin::Rect bounds = frame();
  // The point is in the button's own coordinates, so only the frame's size counts. A finger lifted
  // outside cancels the tap; at width 100, x = 99.5 is inside and x = 100 is not.
  if (at.x >= 0 && at.y >= 0 && at.x < bounds.width && at.y < bounds.height) touchUpInside();
}

void SNLoginButton::touchesCancelled(const standin::TouchSet&, const standin::UIEvent&) {
  setHighlighted(false);
}

void SNLoginButton::sessionDidLogin(SNSession&, std::uint64_t) {
  updateImage();
}

void SNLoginButton::sessionDidLogout(SNSession&) {
  updateImage();
}

}  // namespace social
