// A page of the social network in a web view popped up over the key window:
// it loads the page, watches the navigation for the "snconnect" scheme that
// ends the dialog, and reports success, cancel or failure to its delegate.
// Only the network's own hosts load inside it. While shown, the game keeps
// handing control to the host (the platform's busy counter is raised).
//
// The owner keeps the dialog and may delete it once its delegate has heard
// how it ended (also from within that message, also when the page ended it
// from inside one of the web engine's calls).
//
// It pops in when shown (a white spinner turning until the page has loaded)
// and fades out when dismissed; the delegate hears at the start of the fade.
// Its page ends as it is dismissed: only the page's last picture fades out,
// and nothing the page asks for is acted on from then. A dialog shown as the
// program goes to the background is dismissed at once, without success.
// Until it has gone from the screen it takes every touch on its window, the
// margin round its frame too, and the keyboard (SNDialogBackdrop): what it
// stands over hears nothing of a press made meanwhile, nor of that press's
// moves and release, nor of a key pressed. A touch under way as it comes is
// cancelled.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "social/sn_dialog_backdrop.h"
#include "social/sn_dialog_frame.h"
#include "social/sn_value.h"
#include "standin/activity_indicator.h"
#include "standin/view_animation.h"
#include "standin/views.h"
#include "standin/web_view.h"

namespace social {

class SNSession;
class SNDialog;

class SNDialogDelegate {
 public:
  virtual ~SNDialogDelegate() = default;
  virtual void dialogDidSucceed(SNDialog&) {}
  virtual void dialogDidCancel(SNDialog&) {}
  virtual void dialogDidFailWithError(SNDialog&, const SNError&) {}
  // Asked before a link to another site opens in the system's browser.
  virtual bool dialogShouldOpenURLInExternalBrowser(SNDialog&, const std::string& /*url*/) { return true; }
};

using SNPageParams = std::map<std::string, std::string>;

class SNDialog : private standin::WebViewDelegate {
 public:
  static constexpr const char* kScheme = "snconnect";
  static constexpr const char* kDefaultTitle = "Connect to the network";
  static constexpr float kPadding = 10.0f;
  static constexpr float kTabletShare = 0.6f;
  // The pop-in: the scale reached at the end of each step, and the steps' lengths.
  static constexpr float kPopInScales[3] = {1.1f, 0.9f, 1.0f};
  static constexpr double kPopInSeconds[3] = {0.2, 0.15, 0.15};
  static constexpr float kPopInStartScale = 0.001f;
  static constexpr double kFadeSeconds = 0.3;

  // On the shared session when none is given.
  explicit SNDialog(SNSession* session = nullptr);
  ~SNDialog() override;
  SNDialog(const SNDialog&) = delete;
  SNDialog& operator=(const SNDialog&) = delete;

  void show();
  virtual void load() {}
  void loadURL(const std::string& url, const std::string& method, const SNPageParams& get,
               const SNPageParams& post);
  void dismissWithSuccess(bool success, bool animated);
  void dismissWithError(const SNError& error, bool animated);
  void cancel() { dismissWithSuccess(false, true); }
  virtual void dialogWillAppear() {}
  virtual void dialogWillDisappear() {}
  // The page reported success through the scheme; the base dismisses.
  virtual void dialogDidSucceed(const std::string& url);

  const std::string& title() const { return frameView_->title(); }
  void setTitle(const std::string& title) { frameView_->setTitle(title); }
  SNDialogDelegate* delegate() const { return delegate_; }
  void setDelegate(SNDialogDelegate* delegate) { delegate_ = delegate; }
  SNSession* session() const { return session_; }
  bool isShown() const { return shown_; }
  // Shown, or fading out after it was dismissed.
  bool isOnScreen() const { return frameView_->window() != nullptr; }
  // Called once the dismissed dialog has gone from the screen (the owner
  // may let go of it from a later turn of the run loop, not from inside).
  void setRemovedHandler(std::function<void()> handler) { onRemoved_ = std::move(handler); }
  const std::string& loadingURL() const { return loadingURL_; }
  // The dialog's frame in points (inside the key window), its drawn frame
  // and its web view.
  standin::Rect frame() const { return frame_; }
  SNDialogFrameView* frameView() const { return frameView_.get(); }
  standin::WebView* webView() const { return webView_.get(); }
  standin::ActivityIndicatorView* spinner() const { return spinner_.get(); }

  // "%@?%@" of the URL and the escaped values; the URL alone without any.
  static std::string generateURL(const std::string& url, const SNPageParams& params);
  // Host (with port) of a URL, "" for none.
  static std::string hostOf(const std::string& url);

 protected:
  // Runs a script in the page (nothing when there is no page).
  void runScript(const std::string& script);
  // Expires with the dialog: code that called out (to delegates that may
  // delete the dialog) looks at it before going on.
  std::weak_ptr<int> lifetime() const { return lifetime_; }
  // The dialogs' page root on the network's web host.
  std::string webURL() const;

 private:
  bool shouldStartLoad(standin::WebView&, const std::string& url, standin::NavigationType type) override;
  void didFinishLoad(standin::WebView&) override;
  void didFailLoad(standin::WebView&, const standin::WebError& error) override;
  void sizeToFitOrientation();
  bool isNetworkHost(const std::string& url) const;
  void dismiss(bool animated);
  void popIn();
  void remove();

  SNDialogDelegate* delegate_ = nullptr;  // not owned
  SNSession* session_ = nullptr;
  std::string loadingURL_;
  // Under the frame, over the rest of the window.
  SNDialogBackdrop backdrop_;
  // Subviews of the frame, drawn in this order: the page, then the spinner over it.
  std::unique_ptr<SNDialogFrameView> frameView_;
  std::unique_ptr<standin::WebView> webView_;
  std::unique_ptr<standin::ActivityIndicatorView> spinner_;
  standin::Rect frame_;
  bool shown_ = false;
  std::function<void()> onRemoved_;
  unsigned long lastOpenTouch_ = 0;  // the touch whose link was last offered outside
  // Expires with the dialog: code that ran the web engine (in which the
  // dialog may be deleted) looks at it before going on.
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
  standin::ViewAnimation animation_;  // last: stopped before the views go
};

}  // namespace social
