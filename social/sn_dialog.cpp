#include "social/sn_dialog.h"

#include <cctype>
#include <cmath>

#include "platform/kd_platform.h"
#include "social/sn_request.h"
#include "social/sn_session.h"
#include "standin/application.h"
#include "standin/device.h"
#include "standin/url_opener.h"

namespace social {
namespace {

const char* const kSchemePrefix = "snconnect:";
const char* const kOwnFormPage = "about:blank";

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::string upperCased(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

SNDialog::SNDialog(SNSession* session) : session_(session ? session : SNSession::session()) {
  if (session_ && !session_->settings().caFile.empty())
    standin::trustWebCertificate(session_->settings().caFile, SNHostName(session_->settings().webHost));
  frameView_ = std::make_unique<SNDialogFrameView>(standin::Rect{0, 0, 1, 1});
  frameView_->onClose = [this] { cancel(); };
  webView_ = standin::WebView::create(standin::Rect{0, 0, 1, 1}, standin::mainScreenScale());
  if (!webView_) return;
  webView_->setDelegate(this);
  frameView_->addSubview(webView_.get());
}

SNDialog::~SNDialog() {
  if (shown_) {
    shown_ = false;
    uikitBusyCount -= 1;
  }
  if (webView_) webView_->setDelegate(nullptr);
}

std::string SNDialog::webURL() const {
  return session_ ? session_->webURL() : std::string();
}

std::string SNDialog::generateURL(const std::string& url, const SNPageParams& params) {
  if (params.empty()) return url;
  std::string query;
  for (const auto& [name, value] : params) {
    if (!query.empty()) query += "&";
    query += name + "=" + SNEscapeQueryValue(value);
  }
  return url + "?" + query;
}

std::string SNDialog::hostOf(const std::string& url) {
  const size_t start = url.find("://");
  if (start == std::string::npos) return std::string();
  const size_t from = start + 3;
  const size_t end = url.find_first_of("/?#", from);
  return url.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

void SNDialog::show() {
  if (shown_) return;
  load();
  sizeToFitOrientation();
  frameView_->setHidden(false);
  if (standin::Window* window = standin::Window::keyWindow(); window && webView_) window->addSubview(frameView_.get());
  uikitBusyCount += 1;
  shown_ = true;
  dialogWillAppear();
  if (!webView_) dismissWithError(SNError{"SNDialogErrorDomain", 1, "no web engine to show the page", SNValue()}, false);
}

void SNDialog::sizeToFitOrientation() {
  const standin::Window* window = standin::Window::keyWindow();
  const standin::ScreenBounds screen = standin::mainScreenBounds();
  const standin::Rect application = window ? window->frame() : standin::Rect{0, 0, screen.width, screen.height};
  const float share = standin::deviceIdiom() == standin::DeviceIdiom::kTablet ? kTabletShare : 1.0f;
  const float width = std::floor(share * application.width) - 2 * kPadding;
  const float height = std::floor(share * application.height) - 2 * kPadding;
  // The host's screen is landscape already: no rotation to apply.
  const float centreX = application.x + std::ceil(application.width / 2);
  const float centreY = application.y + std::ceil(application.height / 2);
  frame_ = standin::Rect{centreX - width / 2, centreY - height / 2, width, height};
  frameView_->layout(frame_, standin::mainScreenScale());
  if (webView_) webView_->resize(frameView_->webArea());
}

void SNDialog::loadURL(const std::string& url, const std::string& method, const SNPageParams& get,
                       const SNPageParams& post) {
  if (session_) standin::setWebCookie(SNHostName(session_->settings().webHost), "test_cookie", "1", "/");
  loadingURL_ = generateURL(url, get);
  if (!webView_) return;
  if (upperCased(method) == "POST") {
    webView_->postForm(loadingURL_, standin::FormFields(post.begin(), post.end()));
  } else {
    webView_->loadURL(loadingURL_);
  }
}

void SNDialog::runScript(const std::string& script) {
  if (webView_) webView_->evaluateScript(script);
}

bool SNDialog::isNetworkHost(const std::string& url) const {
  if (!session_ || !startsWith(url, "https://")) return false;
  const std::string host = hostOf(url);
  return host == session_->settings().webHost || host == session_->settings().restHost;
}

bool SNDialog::shouldStartLoad(standin::WebView&, const std::string& url, standin::NavigationType type) {
  if (startsWith(url, kSchemePrefix)) {
    if (url.substr(std::char_traits<char>::length(kSchemePrefix)) == "cancel") {
      dismissWithSuccess(false, true);
    } else {
      dialogDidSucceed(url);
    }
    return false;
  }
  if (url == loadingURL_) return true;
  if (type != standin::NavigationType::kLinkClicked) {
    // The page that posts a form is our own; otherwise only the network's hosts.
    return url == kOwnFormPage || isNetworkHost(url);
  }
  const bool external = !delegate_ || delegate_->dialogShouldOpenURLInExternalBrowser(*this, url);
  if (external && (startsWith(url, "https://") || startsWith(url, "http://"))) standin::openURL(url.c_str());
  return false;
}

void SNDialog::didFinishLoad(standin::WebView& view) {
  if (view.currentURL() == kOwnFormPage) return;
  title_ = view.evaluateScript("document.title");
  // The game is always landscape.
  view.evaluateScript("document.body.setAttribute('orientation', 90);");
}

void SNDialog::didFailLoad(standin::WebView&, const standin::WebError& error) {
  if (error.domain == standin::kWebErrorDomain && error.code == standin::kWebErrorInterrupted) return;
  dismissWithError(SNError{error.domain, error.code, error.description, SNValue()}, true);
}

void SNDialog::dialogDidSucceed(const std::string&) {
  dismissWithSuccess(true, true);
}

void SNDialog::dismissWithSuccess(bool success, bool animated) {
  if (!shown_) return;
  // The delegate may delete the dialog when it hears.
  shown_ = false;
  SNDialogDelegate* delegate = delegate_;
  uikitBusyCount -= 1;
  dismiss(animated);
  if (delegate) {
    if (success) {
      delegate->dialogDidSucceed(*this);
    } else {
      delegate->dialogDidCancel(*this);
    }
  }
}

void SNDialog::dismissWithError(const SNError& error, bool animated) {
  if (!shown_) return;
  shown_ = false;
  SNDialogDelegate* delegate = delegate_;
  uikitBusyCount -= 1;
  dismiss(animated);
  if (delegate) delegate->dialogDidFailWithError(*this, error);
}

void SNDialog::dismiss(bool) {
  dialogWillDisappear();
  loadingURL_.clear();
  // No fade: the dialog goes at once.
  frameView_->setHidden(true);
  frameView_->removeFromSuperview();
}

}  // namespace social
