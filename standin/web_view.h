// The host's web view: real pages rendered off screen by the embedded web
// engine, shown over the game's view as an overlay of the GL view, with touches
// inside its frame passed to the page. The engine runs on the host's run loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "standin/pixel_view.h"

namespace standin {

enum class NavigationType { kLinkClicked, kFormSubmitted, kBackForward, kReload, kFormResubmitted, kOther };

// Why a load failed. A load interrupted by a new navigation or by a refused
// one carries kWebErrorDomain and kWebErrorInterrupted.
struct WebError {
  std::string domain;
  long code = 0;
  std::string description;
};
inline constexpr const char* kWebErrorDomain = "WebKitErrorDomain";
inline constexpr long kWebErrorInterrupted = 102;

class WebView;

// One opening's allowance, shared by the views made with it.
struct WebOpening;
std::shared_ptr<WebOpening> newWebOpening();

// Certificates in a PEM file that a view trusts for one host besides the
// system's (a private server's own, or the authority that signed it). They
// only stand in for an authority the system does not know: the server's
// certificate must still be signed by one of them, be in its dates and name
// the host. The view meets the server before its first load from it, and
// loads nothing from a server that fails.
struct TrustedCertificate {
  std::string pemFile;
  std::string host;
};

// What the pages of one opening may take together (an opening: what the
// player opened once, a dialog or the panel with its windows; its pages are
// all those its views show, however they move on: by script, a refresh, a
// redirect, a form, history, a link, a reload). Past this time spent
// loading (the stretches in which a load of one of its views, the meeting
// with its server included, was under way, added up), or past this many
// bytes brought by their resources and sent by them (forms, a script's
// uploads) together, every page of the opening is cut, loading or not: the
// web process that held it ends, so that what it and the engine's network
// side held of the page goes too (and whatever the page had started besides
// its loads, a worker say), the cut is told in the log, and the load fails
// with kURLErrorTimedOut or kURLErrorTooLong. The next load starts a new
// process, and is cut at once while the opening lasts: only a new opening
// starts with the whole allowance.
inline constexpr double kPageLoadSeconds = 60.0;
inline constexpr unsigned long long kPageMaxBytes = 16ull << 20;
// The bytes a page brings from the network are counted as they arrive from
// its servers, and those it sends before they leave for them (every
// connection of the engine goes through a proxy of the view's own,
// web_view_proxy.h), others (local files) as the engine reports them.
// Bytes no page claims (a worker's, a beacon's, the engine's own) are
// charged to the pages that load, or when none does, to every opening of
// the context that may still bring something; once none may, the proxy
// refuses the context's new connections before it reaches a server.
// While a view is open, each of the engine's processes may grow to this
// size: a web process that grows past it is ended and its page cut, as too
// large (kURLErrorTooLong, whether it loads or has loaded); another of the
// engine's processes that does cuts the pages that load or bring something
// from the network.
inline constexpr unsigned long long kEngineProcessMaxBytes = 768ull << 20;
// What the engine's network side may hold while no page loads, a third of
// the above: what pages keep there (databases, caches, web storage, service
// workers' caches, cookies) grows it while they do nothing else. Past this
// it is ended, taking what they kept with it, and the engine starts a new
// one when a page needs it (nothing ends it for an opening's pages while it
// holds less: they may use what they kept).
inline constexpr unsigned long long kEngineStoresMaxBytes = kEngineProcessMaxBytes / 3;

// What is known of the navigation a delegate is asked about.
struct NavigationAction {
  NavigationType type = NavigationType::kOther;
  // The server sent the page it was loading elsewhere.
  bool redirect = false;
  // The number of the player's touch that started it (touches on web views
  // are numbered from 1 on), 0 when no touch did.
  unsigned long touch = 0;
};

class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  // Asked before every navigation of the page; false refuses it.
  virtual bool shouldStartLoad(WebView&, const std::string& /*url*/, NavigationType) { return true; }
  virtual void didStartLoad(WebView&) {}
  virtual void didFinishLoad(WebView&) {}
  virtual void didFailLoad(WebView&, const WebError&) {}
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

class WebView : public PixelView {
 public:
  // Null when the web engine cannot start (or the trusted file holds no
  // certificate). Frame in points, `scale` pixels per point. The views of
  // an opening share a web context of its own, made with the first and let
  // go with the last: what their pages keep in the engine (cookies, caches,
  // web storage, databases, service workers) no later opening sees, and it
  // takes no memory past the opening. With a trusted certificate the view
  // has a web context of its own that trusts it: no other view does, and
  // the trust goes with the view. A load refused for its server's
  // certificate fails with kURLErrorCertificate. The view's pages count
  // against `opening`'s allowance; without one the view is an opening of
  // its own.
  static std::unique_ptr<WebView> create(Rect frame, float scale, const TrustedCertificate* trusted = nullptr,
                                         std::shared_ptr<WebOpening> opening = nullptr);
  ~WebView() override;

  void setDelegate(WebViewDelegate* delegate) { delegate_ = delegate; }
  // Ends the page at once, as the view's going would: no script of it runs
  // any more and nothing of it loads or is asked about (its delegate hears
  // nothing more); its web process ends, and with its opening's last view
  // the opening's context, network side and proxy go. The view goes on
  // showing the page's last picture, and takes no touch; it loads nothing
  // more, and a script run in it has no value.
  void close();
  bool closed() const { return engine_ == nullptr; }
  void loadURL(const std::string& url);
  // Sends the fields as a multipart form POST to `url`, as a page's own form
  // would.
  void postForm(const std::string& url, const FormFields& fields);
  // Runs the script in the page and waits (at most `timeoutSeconds`) for its
  // value as text; empty when it fails or has none.
  std::string evaluateScript(const std::string& script, double timeoutSeconds = 10.0);
  // Frames of a page of a local file ("file:") load local files only; the
  // view's other pages are as before. False when the engine cannot do it.
  bool keepOutsideFramesOffLocalPages();
  void goBack();
  bool canGoBack() const;
  bool canGoForward() const;
  bool isLoading() const;
  std::string currentURL() const;
  // The address of the page the view shows (whose load committed); "" before
  // the first. A page being loaded in its place does not count yet.
  const std::string& pageURL() const { return pageURL_; }
  // Whether the view's page was cut (past its opening's allowance, or as its
  // web process ended, whatever ended it) or closed: the view shows what it
  // showed last, and nothing there takes a touch. Until a page loads in its
  // place (never after a close).
  bool pageCut() const;
  // The navigation being decided, while the delegate's shouldStartLoad runs.
  const NavigationAction& navigationAction() const { return navigation_; }
  // The view's engine context's cookie storage (its opening's unless the
  // view has a context of its own).
  void setCookie(const std::string& domain, const std::string& name, const std::string& value,
                 const std::string& path);
  std::string title() const;
  // Whether the page scrolls under a moving finger (stored; pages scroll by
  // their own script here).
  void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
  bool scrollEnabled() const { return scrollEnabled_; }
  // New frame in points; the page is laid out again at the new size.
  void resize(Rect frame);

  // Frames of the page received so far (the picture is the last one).
  unsigned long frameCount() const { return frameCount_; }

  void touchesBegan(const TouchSet& touches, const UIEvent& event) override;
  void touchesMoved(const TouchSet& touches, const UIEvent& event) override;
  void touchesEnded(const TouchSet& touches, const UIEvent& event) override;
  void touchesCancelled(const TouchSet& touches, const UIEvent& event) override;

  // The engine's side (signal handlers); not for callers.
  struct Engine;
  void receiveFrame(const std::uint8_t* bgra, int width, int height, int stride);
  bool decideNavigation(const std::string& url, NavigationAction action, bool userGesture);
  void loadCommitted(const std::string& url);
  void loadStarted();
  void loadFinished();
  void loadFailed(const WebError& error);
  // The page went past its bounds and was cut.
  void loadCut(const WebError& error);

 private:
  WebView(Rect frame, float scale);
  void sendPointer(const Touch& touch, bool button, bool pressed);
  // Makes the load at once, or, while the server of `url` may need one of
  // the trusted certificates and has not been met yet, once it has been
  // (the last load asked for meanwhile is the one made).
  void loadWhenTrusted(const std::string& url, std::function<void()> load);
  // `failure` tells why a handshake failed; empty when it did not.
  void serverChecked(bool refused, const std::string& failure);

  Engine* engine_ = nullptr;  // owned, null once closed; released through the engine's own references
  WebViewDelegate* delegate_ = nullptr;
  float scale_ = 1.0f;
  bool scrollEnabled_ = true;
  bool loadHasFailed_ = false;
  bool localFramesOnly_ = false;
  unsigned long frameCount_ = 0;
  // A load finished or a script ran since the engine's last frame: its next
  // frame is the first to show it. Traced (AL_GAME_TRACE=1), for the tools
  // that picture a page.
  bool drawPending_ = false;
  void awaitDraw();
  // Gone with the view: a wait that turns the engine's loop (where the view
  // may be destroyed) asks it whether the view is still there.
  std::shared_ptr<int> lifetime_ = std::make_shared<int>();
  std::string pageURL_;
  std::function<void()> loadAfterCheck_;
  NavigationAction navigation_;
  unsigned long lastTouch_ = 0;  // number of the last touch that began on the page
};


// Turns the web engine's event loop until `done` answers true or the time
// runs out; true when done. For waits that cannot go back to the run loop.
bool runWebEngineUntil(const std::function<bool()>& done, double timeoutSeconds);

// Lowers (or raises) the size the engine's processes may grow to, so that a
// test need not grow one to kEngineProcessMaxBytes; the network side's
// bound is a third of it.
void setEngineProcessMaxBytesForTesting(unsigned long long bytes);

// Deletes every cookie the views still there would send to `url` (those of
// openings that have ended went with them).
void deleteWebCookies(const std::string& url);

}  // namespace standin
