#include "game/app/social_glue.h"

#include <cinttypes>
#include <memory>

#include "game/app/game_trace.h"
#include "platform/kd_platform.h"
#include "platform/kd_string.h"
#include "platform/kd_uikit.h"
#include "platform/kd_window.h"
#include "platform/kd_window_glview.h"
#include "social/sn_dialog.h"
#include "social/sn_login_button.h"
#include "social/sn_login_dialog.h"
#include "social/sn_request.h"
#include "social/sn_session.h"
#include "social/sn_settings.h"
#include "social/sn_stream_dialog.h"
#include "standin/frame_pacer.h"
#include "standin/log_text.h"
#include "standin/run_loop.h"

namespace {

// The delegate of the session, of its requests and of the dialogs.
class SessionController : public social::SNSessionDelegate,
                          public social::SNRequestDelegate,
                          public social::SNDialogDelegate {
 public:
  SessionController(const std::string& key, const std::string& secret)
      : session_(social::SNSession::sessionForApplication(key, secret, this)) {}
  ~SessionController() override {
    if (nameRequest_) {
      nameRequest_->setDelegate(nullptr);
      nameRequest_->cancel();
    }
    if (session_) session_->removeDelegate(this);
  }
  SessionController(const SessionController&) = delete;
  SessionController& operator=(const SessionController&) = delete;

  social::SNSession* session() const { return session_.get(); }
  bool dialogSuccess() const { return dialogSuccess_; }
  // A dialog that closes without an answer (or a quit) is no success.
  void ResetDialogResult() { dialogSuccess_ = false; }

  // Asks for the player's name, which only the log would have shown.
  void sessionDidLogin(social::SNSession&, std::uint64_t uid) override {
    char query[96];
    kdSnprintfKHR(query, sizeof query, "select uid,name from user where uid == %" PRIu64, uid);
    nameRequest_ = social::SNRequest::requestWithSession(session_.get(), this);
    nameRequest_->call("social.nql.query", {{"query", query}});
  }
  void requestDidLoad(social::SNRequest&, const social::SNValue&) override {
    kdLogMessagefKHR("[social] logged in\n");
  }
  void requestDidFailWithError(social::SNRequest&, const social::SNError& error) override { LogError(error); }
  void dialogDidSucceed(social::SNDialog&) override { dialogSuccess_ = true; }
  void dialogDidCancel(social::SNDialog&) override { dialogSuccess_ = false; }
  void dialogDidFailWithError(social::SNDialog&, const social::SNError& error) override {
    LogError(error);
    dialogSuccess_ = false;
  }

 private:
  // The description is the network's answer, or a page's.
  static void LogError(const social::SNError& error) {
    kdLogMessagefKHR("[social] error(%ld): %s\n", error.code, standin::logSafe(error.description).c_str());
  }

  std::unique_ptr<social::SNSession> session_;
  std::shared_ptr<social::SNRequest> nameRequest_;
  bool dialogSuccess_ = false;
};

std::unique_ptr<SessionController> gController;
std::unique_ptr<social::SNLoginButton> gLoginButton;

// Shows the dialog and hands control to the host until it has closed and
// faded out, or a quit was asked for. The screen keeps showing the game's
// last frame with the dialog over it.
void ShowAndWait(social::SNDialog& dialog) {
  dialog.setDelegate(gController.get());
  gController->ResetDialogResult();
  // While the dialog is up the game waits inside the host; the host's run loop
  // tells when the page is on screen, loaded and popped in (engineers' tools
  // wait for that line).
  bool pageShown = false;
  standin::addRunLoopSource(&dialog, [&dialog, &pageShown] {
    if (!pageShown && dialog.isShown() && dialog.spinner() && !dialog.spinner()->isAnimating() &&
        dialog.frameView()->scale() == 1.0f) {
      pageShown = true;
      GameTrace("social: dialog page shown");
    }
    return false;
  });
  struct SourceRemoval {
    const void* owner;
    ~SourceRemoval() { standin::removeRunLoopSource(owner); }
  } removal{&dialog};
  dialog.show();
  while (dialog.isShown()) {
    if (uikitPump()) return;
  }
  // The fade-out: the host is no longer busy, so the pump comes back at once
  // and the turns are paced here, a refresh of the display each.
  standin::FramePacer turns;
  turns.Configure(1, standin::FramePacer::kDefaultRefreshHz, false);
  while (dialog.isOnScreen()) {
    if (uikitPump()) return;
    presentLastFrame();
    turns.AfterPresent();
  }
  GameTrace("social: dialog closed");
}

}  // namespace

void socialInit(const std::string& key, const std::string& secret) {
  kdLogMessagefKHR("socialInit\n");
  if (gController) return;
  // Without the application's key or the network's pages nothing can log in,
  // and a log-in page that cannot load would never close.
  if (key.empty() || social::SNReadSettings().webHost.empty()) {
    kdLogMessagefKHR("[social] not configured: the social network stays off\n");
    return;
  }
  gController = std::make_unique<SessionController>(key, secret);
  if (gController->session()) gController->session()->resume();
}

void socialDone() {
  kdLogMessagefKHR("socialDone\n");
  gLoginButton.reset();
  gController.reset();
}

void socialShowButton(int x, int y) {
  kdLogMessagefKHR("socialShowButton %d, %d\n", x, y);
  if (!gController) return;
  kdUIKitAppDelegate* app = kdUIKitAppDelegate::sharedAppDelegate();
  KDWindow* window = app ? app->window() : nullptr;
  if (!window || !window->view) return;
  gLoginButton = std::make_unique<social::SNLoginButton>(standin::Rect{});
  const standin::Rect size = gLoginButton->sizeThatFits();
  gLoginButton->setFrame(standin::Rect{static_cast<float>(x) - size.width / 2,
                                       static_cast<float>(y) + 0.5f - size.height / 2, size.width, size.height});
  gLoginButton->layoutSubviews();
  window->view->addSubview(gLoginButton.get());
}

void socialHideButton() {
  kdLogMessagefKHR("socialHideButton\n");
  if (!gController || !gLoginButton) return;
  gLoginButton->removeFromSuperview();
  gLoginButton.reset();
}

void socialLogin() {
  kdLogMessagefKHR("socialLogin\n");
  if (!gController) return;
  social::SNLoginDialog dialog(gController->session());
  ShowAndWait(dialog);
}

bool socialPublishFeed(const char* prompt, const char* attachment) {
  kdLogMessagefKHR("socialPublishFeed\n");
  if (!gController) return false;
  social::SNStreamDialog dialog(gController->session());
  if (prompt) dialog.setUserMessagePrompt(prompt);
  if (attachment) dialog.setAttachment(attachment);
  ShowAndWait(dialog);
  return gController && gController->dialogSuccess();
}

bool IsLoggedIn() {
  return gController && gController->session() && gController->session()->isConnected();
}

social::SNSession* SocialSession() {
  return gController ? gController->session() : nullptr;
}

social::SNLoginButton* SocialLoginButton() {
  return gLoginButton.get();
}
