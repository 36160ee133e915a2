// A control that shows the connect or disconnect image and, when tapped,
// opens the log-in dialog or logs out; while the dialog it opened is on the
// screen it takes no tap. It follows its session as a delegate.
// The image is drawn centred in the button at its own size.
#pragma once

#include <memory>
#include <string>

#include "social/sn_session.h"
#include "standin/canvas.h"
#include "standin/pixel_view.h"
#include "standin/run_loop.h"
#include "standin/views.h"

namespace social {

class SNLoginDialog;

class SNLoginButton : public standin::View, public SNSessionDelegate {
 public:
  enum Style : int { kStyleNormal = 0, kStyleWide = 1 };

  // On the shared session.
  explicit SNLoginButton(standin::Rect frame);
  ~SNLoginButton() override;

  int style() const { return style_; }
  void setStyle(int style);
  SNSession* session() const { return session_; }
  void setSession(SNSession* session);
  bool highlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);

  // The image shown now ("SNConnect.bundle/images/..."), "" for none.
  const std::string& imageName() const { return imageName_; }
  // The current image's size in points (0 x 0 when it cannot be read).
  standin::Rect sizeThatFits() const;
  // Centres the image view in the button (after its frame changed).
  void layoutSubviews();
  const standin::PixelView& imageView() const { return imageView_; }
  bool isAccessibilityElement() const { return true; }
  std::string accessibilityLabel() const;
  // The log-in dialog a tap opened, until it has faded out.
  SNLoginDialog* loginDialog() const { return loginDialog_.get(); }

  void touchUpInside();
  void touchesBegan(const standin::TouchSet& touches, const standin::UIEvent& event) override;
  void touchesEnded(const standin::TouchSet& touches, const standin::UIEvent& event) override;
  void touchesCancelled(const standin::TouchSet& touches, const standin::UIEvent& event) override;

  void sessionDidLogin(SNSession&, std::uint64_t uid) override;
  void sessionDidLogout(SNSession&) override;

  // The image for a state, as the button's table gives it.
  static std::string imageFor(bool connected, int style, bool pressed);

 private:
  void updateImage();

  int style_ = kStyleNormal;
  SNSession* session_ = nullptr;
  bool highlighted_ = false;
  std::string imageName_;
  standin::Picture image_;
  standin::PixelView imageView_{standin::Rect{}};
  std::unique_ptr<SNLoginDialog> loginDialog_;
  standin::TimerId letGoTimer_ = 0;  // lets go of the faded dialog
};

}  // namespace social
