// A page of the social network in a web view popped up over the key window:
// it loads the page, watches the navigation for the "snconnect" scheme that
// ends the dialog, and reports success, cancel or failure to its delegate.
// Only the network's own hosts load inside it. While shown, the game keeps
// handing control to the host (the platform's busy counter is raised).
//
// The owner keeps the dialog and may delete it once its delegate has heard
// how it ended (also from within that message).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "social/sn_dialog_frame.h"
#include "social/sn_value.h"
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

  const std::string& title() const { return title_; }
  void setTitle(const std::string& title) { title_ = title; }
  SNDialogDelegate* delegate() const { return delegate_; }
  void setDelegate(SNDialogDelegate* delegate) { delegate_ = delegate; }
  SNSession* session() const { return session_; }
  bool isShown() const { return shown_; }
  const std::string& loadingURL() const { return loadingURL_; }
  // The dialog's frame in points (inside the key window), its drawn frame
  // and its web view.
  standin::Rect frame() const { return frame_; }
  SNDialogFrameView* frameView() const { return frameView_.get(); }
  standin::WebView* webView() const { return webView_.get(); }

  // "%@?%@" of the URL and the escaped values; the URL alone without any.
  static std::string generateURL(const std::string& url, const SNPageParams& params);
  // Host (with port) of a URL, "" for none.
  static std::string hostOf(const std::string& url);

 protected:
  // Runs a script in the page (nothing when there is no page).
  void runScript(const std::string& script);
  // The dialogs' page root on the network's web host.
  std::string webURL() const;

 private:
  bool shouldStartLoad(standin::WebView&, const std::string& url, standin::NavigationType type) override;
  void didFinishLoad(standin::WebView&) override;
  void didFailLoad(standin::WebView&, const standin::WebError& error) override;
  void sizeToFitOrientation();
  bool isNetworkHost(const std::string& url) const;
  void dismiss(bool animated);

  SNDialogDelegate* delegate_ = nullptr;  // not owned
  SNSession* session_ = nullptr;
  std::string loadingURL_;
  std::unique_ptr<SNDialogFrameView> frameView_;  // before the page, which is its subview
  std::unique_ptr<standin::WebView> webView_;
  std::string title_ = kDefaultTitle;
  standin::Rect frame_;
  bool shown_ = false;
};

}  // namespace social
