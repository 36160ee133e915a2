#include "social/sn_dialog.h"

#include <cctype>
#include <cmath>

#include "platform/kd_platform.h"
#include "social/sn_request.h"
#include "social/sn_session.h"
#include "standin/application.h"
#include "standin/device.h"
#include "standin/held_secrets.h"
#include "standin/notifications.h"
#include "standin/url_connection.h"
#include "standin/url_opener.h"

namespace social {
namespace {

const char* const kSchemePrefix = "snconnect:";
const char* const kOwnFormPage = "about:blank";
const char* const kDidEnterBackground = "UIApplicationDidEnterBackgroundNotification";

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::string upperCased(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

SNDialog::SNDialog(SNSession* session) : session_(session ? session : SNSession::session()) {
  frameView_ = std::make_unique<SNDialogFrameView>(standin::Rect{0, 0, 1, 1});
  frameView_->setTitle(kDefaultTitle);
  frameView_->onClose = [this] { cancel(); };
  // A certificate trusted through the settings is trusted by this dialog's
  // page alone, and only while it lives.
  standin::TrustedCertificate trusted;
  const bool trusts = session_ && !session_->settings().caFile.empty();
  if (trusts) trusted = {session_->settings().caFile, SNHostName(session_->settings().webHost)};
  webView_ = standin::WebView::create(standin::Rect{0, 0, 1, 1}, standin::mainScreenScale(), trusts ? &trusted : nullptr);
  if (!webView_) return;
  webView_->setDelegate(this);
  frameView_->addSubview(webView_.get());
  spinner_ = std::make_unique<standin::ActivityIndicatorView>(standin::ActivityIndicatorView::Style::kWhiteLarge);
  frameView_->addSubview(spinner_.get());
}

SNDialog::~SNDialog() {
  standin::NotificationCenter::defaultCenter().removeObserver(this);
  if (shown_) {
    shown_ = false;
    lowerUikitBusyCount();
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
  animation_.stop();
  load();
  sizeToFitOrientation();
  frameView_->setHidden(false);
  frameView_->setAlpha(1.0f);
  if (standin::Window* window = standin::Window::keyWindow(); window && webView_) {
    backdrop_.cover(*window);
    window->addSubview(frameView_.get());
  }
  uikitBusyCount += 1;
  shown_ = true;
  // Nothing of the dialog runs while the program is in the background: it
  // ends there, as closed by the player.
  standin::NotificationCenter::defaultCenter().addObserver(
      this, kDidEnterBackground, nullptr, [this](const standin::Notification&) { dismissWithSuccess(false, false); });
  dialogWillAppear();
  if (!webView_) {
    dismissWithError(SNError{"SNDialogErrorDomain", 1, "no web engine to show the page", SNValue()}, false);
    return;
  }
  spinner_->startAnimating();
  popIn();
}

// Grows from nothing past its size, shrinks below it, and settles.
void SNDialog::popIn() {
  standin::View* frame = frameView_.get();
  std::vector<standin::ViewAnimation::Step> steps;
  float from = kPopInStartScale;
  for (int i = 0; i < 3; ++i) {
    const float to = kPopInScales[i];
    steps.push_back(
        {kPopInSeconds[i], [frame, from, to](float t) { frame->setScale(t >= 1.0f ? to : from + (to - from) * t); }});
    from = to;
  }
  animation_.start(std::move(steps));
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
  if (!webView_) return;
  const standin::Rect page = frameView_->webArea();
  webView_->resize(page);
  const float size = spinner_->frame().width;
  spinner_->setFrame({page.x + (page.width - size) / 2, page.y + (page.height - size) / 2, size, size});
}

void SNDialog::loadURL(const std::string& url, const std::string& method, const SNPageParams& get,
                       const SNPageParams& post) {
  loadingURL_ = generateURL(url, get);
  if (!webView_) return;
  if (session_) webView_->setCookie(SNHostName(session_->settings().webHost), "test_cookie", "1", "/");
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
  // A dismissed dialog's page acts for nobody: whatever it asks for is refused.
  if (!shown_) return false;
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
    if (url == kOwnFormPage || isNetworkHost(url)) return true;
    // The server sent the page elsewhere: with no page coming the dialog
    // fails as on any failed load, instead of waiting for nothing.
    if (webView_ && webView_->navigationAction().redirect) {
      const bool plain = startsWith(url, "http://");
      dismissWithError(SNError{"NSURLErrorDomain",
                               plain ? standin::kURLErrorSecureConnectionRequired : standin::kURLErrorOther,
                               plain ? "the page was sent to an address that is not secure"
                                     : "the page was sent to a host outside the network",
                               SNValue()},
                       true);
    }
    return false;
  }
  // A link opens outside only on the player's own tap, one address a tap:
  // a page's script that clicks its links opens nothing.
  const unsigned long touch = webView_ ? webView_->navigationAction().touch : 0;
  if (touch == 0 || touch == lastOpenTouch_) return false;
  lastOpenTouch_ = touch;
  const bool external = !delegate_ || delegate_->dialogShouldOpenURLInExternalBrowser(*this, url);
  if (external && (startsWith(url, "https://") || startsWith(url, "http://"))) standin::openURL(url.c_str());
  return false;
}

void SNDialog::didFinishLoad(standin::WebView& view) {
  if (view.currentURL() == kOwnFormPage) return;
  spinner_->stopAnimating();
  // A script runs the web engine, in which the page may end the dialog and
  // its delegate delete it.
  const std::weak_ptr<int> alive = lifetime_;
  const std::string title = view.evaluateScript("document.title");
  if (alive.expired() || view.closed()) return;
  // The page's title is the network's text, shown to the player.
  setTitle(standin::maskHeldSecrets(title));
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
  lowerUikitBusyCount();
  const std::weak_ptr<int> alive = lifetime_;
  dismiss(animated);
  if (delegate && !alive.expired()) {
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
  lowerUikitBusyCount();
  const std::weak_ptr<int> alive = lifetime_;
  dismiss(animated);
  if (delegate && !alive.expired()) delegate->dialogDidFailWithError(*this, error);
}

void SNDialog::dismiss(bool animated) {
  const std::weak_ptr<int> alive = lifetime_;
  dialogWillDisappear();
  if (alive.expired()) return;
  // The page ends with the dialog's opening; its last picture fades out.
  if (webView_) webView_->close();
  loadingURL_.clear();
  if (spinner_) spinner_->stopAnimating();
  if (!animated || !frameView_->window()) {
    remove();
    return;
  }
  standin::View* frame = frameView_.get();
  const float from = frame->alpha();
  animation_.start({{kFadeSeconds, [frame, from](float t) { frame->setAlpha(from * (1.0f - t)); }}},
                   [this] { remove(); });
}

void SNDialog::remove() {
  animation_.stop();
  standin::NotificationCenter::defaultCenter().removeObserver(this);
  frameView_->setHidden(true);
  frameView_->setScale(1.0f);
  frameView_->removeFromSuperview();
  backdrop_.removeFromSuperview();
  if (onRemoved_) onRemoved_();
}

}  // namespace social
