/*
 * Creates and runs web pages laid over the game's view, and turns the owner's property calls into
 * calls on the web view. Sizes and positions are kept in pixels and divided by the window's scale
 * when the view is laid out in points. The web view reports navigation and loading to a delegate,
 * which asks the owner's callback and updates the window's state. Live windows share one opening
 * and add their turns to the global yieldInterval, so creation, loading, ending and destruction
 * must stay balanced. A window is created first, then realized to be seen, and its owner must
 * destroy it.
 */
#include "platform/kd_webwindow.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/kd_file.h"
#include "platform/kd_platform.h"
#include "platform/kd_string.h"
#include "platform/kd_uikit.h"
#include "platform/kd_window.h"
#include "standin/activity_indicator.h"
#include "standin/device.h"
#include "standin/notifications.h"
#include "standin/web_view.h"

namespace {

// The spinner shown over a loading page: white, or large white on a screen
// of scale 2 (with its inner spinner a point to the right and up), doubled on
// a tablet; an inner spinner starts and stops with it.
class KDWebActivityIndicatorView : public standin::ActivityIndicatorView {
 public:
  using Style = standin::ActivityIndicatorView::Style;

  // The base is built before subview_, so style() already answers the chosen style when the inner
  // spinner takes it over.
  KDWebActivityIndicatorView()
      : ActivityIndicatorView(standin::mainScreenScale() == 2.0f ? Style::kWhiteLarge : Style::kWhite),
        subview_(style(), innerOrigin()) {
    if (standin::deviceIdiom() == standin::DeviceIdiom::kTablet) setScale(2.0f);
    addSubview(&subview_);
  }
  void startAnimating() {
    ActivityIndicatorView::startAnimating();
    subview_.startAnimating();
  }
  void stopAnimating() {
    ActivityIndicatorView::stopAnimating();
    subview_.stopAnimating();
  }
  // Works in the view's own coordinates, so the view's position plays no part. A spinner of 20 in
  // a view of 320 by 480 goes to 150, 230. The width serves for both sides, which keeps the frame
  // square.
  void centreIn(const standin::View& view) {
    const standin::Rect outer = view.frame();
    const float size = frame().width;
    setFrame(standin::Rect{(outer.width - size) / 2, (outer.height - size) / 2, size, size});
  }

 private:
  standin::Point innerOrigin() const {
    return style() == Style::kWhiteLarge ? standin::Point{1.0f, -1.0f} : standin::Point{};
  }

  standin::ActivityIndicatorView subview_;
};

// Declared ahead because the window owns its delegate, while the delegate's methods need the
// window's full definition.
class KDWebWindowDelegate;

}  // namespace

struct KDWebWindow {
  KDWindow* window = nullptr;  // left null, as the record says
  // Not owned: the view that webWindowRealize adds the page to. When null, the page is not put on
  // screen.
  standin::View* parent = nullptr;
  std::unique_ptr<standin::WebView> webView;
  std::unique_ptr<KDWebActivityIndicatorView> indicator;
  // 0 or 1. It also records whether this window's loading turns are in yieldInterval at the
  // moment, so change it through beginLoading and endLoading.
  KDint loading = 0;
  std::string title;
  bool hasTitle = false;
  // In pixels; applyFrame turns them into points.
  KDint32 x = 0, y = 0, width = 0, height = 0;
  float scale = 1.0f;
  KDWebWindowCallback callback = nullptr;
  void* userptr = nullptr;
  std::unique_ptr<KDWebWindowDelegate> delegate;
  // Backs the pointer that webWindowEvalScript returns, which is why the next script's result
  // invalidates it.
  std::string scriptResult;
};

namespace {

// The flag makes repeated calls harmless: webWindowLoadURL and then didStartLoad both come here,
// yet the 15 turns are added once.
void beginLoading(KDWebWindow* web) {
  if (web->loading) return;
  web->loading = 1;
  yieldInterval += kWebWindowLoadingYieldTurns;
}

// Takes the turns back if this window had added them, so finish, failure, page end and destruction
// can each call it in whatever order they come.
void endLoading(KDWebWindow* web) {
  if (!web->loading) return;
  web->loading = 0;
  yieldInterval -= kWebWindowLoadingYieldTurns;
}

void showIndicator(KDWebWindow* web, bool shown) {
  if (!web->indicator) return;
  if (shown) {
    web->indicator->startAnimating();
  } else {
    web->indicator->stopAnimating();
  }
}

// Holds a plain pointer back to the window that owns it, so webWindowDestroy detaches it from the
// web view before freeing either.
class KDWebWindowDelegate : public standin::WebViewDelegate {
 public:
  explicit KDWebWindowDelegate(KDWebWindow* web) : webwindow_(web) {}

  bool shouldStartLoad(standin::WebView&, const std::string& url, standin::NavigationType) override {
    // Without a callback every navigation is allowed. With one, its 0 for yes is turned into the
    // web view's true, and the URL text is lent for the length of the call.
    if (!webwindow_->callback) return true;
    return webwindow_->callback(webwindow_, url.c_str(), webwindow_->userptr) == 0;
  }
  void didStartLoad(standin::WebView&) override {
    beginLoading(webwindow_);
    showIndicator(webwindow_, true);
  }
  void didFinishLoad(standin::WebView& view) override {
    endLoading(webwindow_);
    // The title is read when a load finishes, so until then, or after a failed load, the earlier
    // page's title stays.
    webwindow_->title = view.evaluateScript("document.title");
    webwindow_->hasTitle = true;
    showIndicator(webwindow_, false);
  }
  // A failed load ends the spinner as well: nothing is loading any more.
  void didFailLoad(standin::WebView&, const standin::WebError&) override {
    endLoading(webwindow_);
    showIndicator(webwindow_, false);
  }

 private:
  KDWebWindow* webwindow_;
};

// From the starting view down its first subviews while they keep its size.
// A web view ends the walk: its page is no container, and a window made
// while another is shown full size goes beside it, not into its page.
standin::View* descendToContentView(standin::View* view) {
  while (view && !view->subviews().empty()) {
    standin::View* first = view->subviews().front();
    if (dynamic_cast<standin::WebView*>(first)) break;
    const standin::Rect outer = view->frame();
    const standin::Rect inner = first->frame();
    // Long side is compared with long side and short with short, so a child of 320 by 480 still
    // matches a parent of 480 by 320 when one of them is turned.
    const float outerLong = outer.width > outer.height ? outer.width : outer.height;
    const float outerShort = outer.width > outer.height ? outer.height : outer.width;
    const float innerLong = inner.width > inner.height ? inner.width : inner.height;
    const float innerShort = inner.width > inner.height ? inner.height : inner.width;
    if (innerLong != outerLong || innerShort != outerShort) break;
    view = first;
  }
  return view;
}

// The view's pixels per point: the platform view of a scaled window answers
// its window's scale; other views have none.
float contentScaleOf(const standin::View* view) {
  // A null view gives a null cast and so the scale 1.
  const auto* platformView = dynamic_cast<const kdUIKitView*>(view);
  if (platformView && platformView->kdwindow && platformView->kdwindow->scale > 0)
    return static_cast<float>(platformView->kdwindow->scale);
  return 1.0f;
}

// Pixels to points: at scale 2, x 100 and width 960 become 50 and 480. The indicator is centred
// after the resize because it reads the web view's new frame.
void applyFrame(KDWebWindow* web) {
  const float scale = web->scale > 0 ? web->scale : 1.0f;
  web->webView->resize(standin::Rect{static_cast<float>(web->x) / scale, static_cast<float>(web->y) / scale,
                                     static_cast<float>(web->width) / scale,
                                     static_cast<float>(web->height) / scale});
  if (web->indicator) web->indicator->centreIn(*web->webView);
}

bool startsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// With *size 0 this is a query: "abc" answers 4, counting the end mark. Otherwise the return is 0
// even when the text does not fit, so the caller has to look at the buffer or the KD error.
KDint copyText(const std::string& text, KDchar* buffer, KDsize* size) {
  if (!size) return -1;
  if (*size == 0) {
    *size = text.size() + 1;
    return 0;
  }
  if (!buffer) return -1;
  // A text that does not fit leaves "" rather than a cut address or title.
  kdStrcpy_s(buffer, *size, text.c_str());
  return 0;
}

// The web windows that exist are one opening (the panel's): the first
// window made while none exists starts a new one, which the others made
// meanwhile join; it ends when the last of them is destroyed.
struct WindowsOpening {
  std::shared_ptr<standin::WebOpening> opening;
  // Counts windows not yet destroyed, including those whose page has ended.
  int windows = 0;
};

WindowsOpening& windowsOpening() {
  static WindowsOpening open;
  return open;
}

// Two cases start a new opening. With no windows, one left over from a failed creation is
// replaced; with windows whose pages have all ended, the pointer was reset while the count stayed
// above zero.
std::shared_ptr<standin::WebOpening> openingOfTheWindows() {
  WindowsOpening& open = windowsOpening();
  if (open.windows == 0 || !open.opening) open.opening = standin::newWebOpening();
  return open.opening;
}

// Pointers without ownership: webWindowCreate adds one and webWindowDestroy erases it before the
// window is deleted.
std::vector<KDWebWindow*>& liveWindows() {
  static std::vector<KDWebWindow*> live;
  return live;
}

// The windows' pages end as the program goes to the background, where
// nothing of theirs may run: each window shows its page's last picture, cut,
// until it is destroyed.
void endPagesInTheBackground() {
  // One observer serves all windows for the rest of the run, so later calls return at once. The
  // flag's address doubles as the observer's identity.
  static bool watching = false;
  if (watching) return;
  watching = true;
  standin::NotificationCenter::defaultCenter().addObserver(
      &watching, "UIApplicationDidEnterBackgroundNotification", nullptr, [](const standin::Notification&) {
        const std::vector<KDWebWindow*> live = liveWindows();
        for (KDWebWindow* web : live) webWindowEndPage(web);
      });
}

}  // namespace

KDWebWindow* webWindowCreate(KDWindow* window) {
  standin::View* start = window ? window->uiWindow : standin::Window::keyWindow();
  standin::View* parent = descendToContentView(start);
  // Without a parent the page gets a size of 480 by 320.
  const standin::Rect bounds =
      parent ? standin::Rect{0, 0, parent->frame().width, parent->frame().height} : standin::Rect{0, 0, 480, 320};
  const float scale = contentScaleOf(parent);
  // The opening is fetched before the window is counted, so the first window still sees a count of
  // zero. On failure nothing has been counted or added to the interval, so there is nothing to
  // undo.
  std::unique_ptr<standin::WebView> view = standin::WebView::create(bounds, scale, nullptr, openingOfTheWindows());
  if (!view) return nullptr;
  auto* web = new KDWebWindow;
  web->parent = parent;
  web->webView = std::move(view);
  web->scale = scale;
  // Points to pixels: 480 by 320 at scale 2 is stored as 960 by 640.
  web->width = static_cast<KDint32>(bounds.width * scale);
  web->height = static_cast<KDint32>(bounds.height * scale);
  web->delegate = std::make_unique<KDWebWindowDelegate>(web);
  web->webView->setDelegate(web->delegate.get());
  windowsOpening().windows += 1;
  liveWindows().push_back(web);
  endPagesInTheBackground();
  yieldInterval += kWebWindowYieldTurns;
  return web;
}

KDint webWindowDestroy(KDWebWindow* web) {
  if (!web) return 0;
  // Comes first because it reads the window's flag: a window destroyed while loading gives back 15
  // turns here and its own 5 at the end.
  endLoading(web);
  // The web view lets go of the delegate before it is freed, and the indicator goes before the web
  // view it is a subview of.
  web->webView->setDelegate(nullptr);
  web->delegate.reset();
  web->indicator.reset();
  web->webView.reset();
  std::erase(liveWindows(), web);
  delete web;
  WindowsOpening& open = windowsOpening();
  if (--open.windows == 0) open.opening.reset();
  yieldInterval -= kWebWindowYieldTurns;
  return 0;
}

// Gives back the loading turns but keeps the window's own 5, its place in the live list and its
// count; those go in webWindowDestroy.
void webWindowEndPage(KDWebWindow* web) {
  if (!web) return;
  web->webView->close();
  endLoading(web);
  showIndicator(web, false);
  // Their opening (its context and network side) goes with the last of their
  // pages; a window made later starts another.
  const std::vector<KDWebWindow*>& live = liveWindows();
  if (std::all_of(live.begin(), live.end(), [](const KDWebWindow* w) { return w->webView->closed(); }))
    windowsOpening().opening.reset();
}

KDint webWindowRealize(KDWebWindow* web, KDWindow** out) {
  // Written before the early returns, so out is set even for a null window.
  if (out) *out = web ? web->window : nullptr;
  // A page that already has a superview is left alone, so a second call changes nothing.
  if (!web || web->webView->superview() || !web->parent) return 0;
  web->parent->addSubview(web->webView.get());
  // A load may have begun before the page was shown, so the spinner is brought in line with the
  // flag.
  if (web->indicator) showIndicator(web, web->loading != 0);
  return 0;
}

void webWindowLoadURL(KDWebWindow* web, const KDchar* url) {
  // An ended page loads nothing more.
  if (!web || !url || web->webView->closed()) return;
  std::string target;
  if (std::strstr(url, "://") && !startsWith(url, "file://")) {
    target = url;
  } else {
    // A platform path (a "file://" URL has its prefix taken off first).
    const char* path = startsWith(url, "file://") ? url + std::strlen("file://") : url;
    char mapped[kMappedPathSize];
    // A path that cannot be mapped leaves the current page and the loading state as they were.
    if (!mountMapPath(mountFirst(), path, mapped, sizeof mapped)) return;
    // A mapped path without a leading slash gets one; otherwise its first folder would be read as
    // the URL's host.
    target = std::string("file://") + (mapped[0] == '/' ? "" : "/") + mapped;
  }
  web->webView->loadURL(target);
  // Raised at once, so the property reads 1 when this returns and the longer interval does not
  // wait for didStartLoad.
  beginLoading(web);
}

const KDchar* webWindowEvalScript(KDWebWindow* web, const KDchar* script) {
  if (!web || !script) return "";
  web->scriptResult = web->webView->evaluateScript(script);
  return web->scriptResult.c_str();
}

void webWindowGoBack(KDWebWindow* web) {
  if (web) web->webView->goBack();
}

void webWindowSetCallback(KDWebWindow* web, KDWebWindowCallback callback, void* userptr) {
  if (!web) return;
  web->callback = callback;
  web->userptr = userptr;
}

// The caller provides room for two values for size and position; the other names write pair[0]
// alone. An unknown name leaves pair untouched.
KDint webWindowGetPropertyiv(KDWebWindow* web, KDint name, KDint32* pair) {
  if (!web || !pair) return -1;
  switch (name) {
    case KD_WEBWINDOWPROPERTY_SIZE:
      pair[0] = web->width;
      pair[1] = web->height;
      return 0;
    case KD_WEBWINDOWPROPERTY_POSITION:
      pair[0] = web->x;
      pair[1] = web->y;
      return 0;
    case KD_WEBWINDOWPROPERTY_SCALE:
      pair[0] = static_cast<KDint32>(web->scale);
      return 0;
    case KD_WEBWINDOWPROPERTY_LOADING:
      pair[0] = web->loading;
      return 0;
    case KD_WEBWINDOWPROPERTY_NAVIGATIONTOUCH:
      pair[0] = static_cast<KDint32>(web->webView->navigationAction().touch);
      return 0;
    default:
      return -1;
  }
}

KDint webWindowGetPropertybv(KDWebWindow* web, KDint name, KDboolean* out) {
  if (!web || !out) return -1;
  switch (name) {
    case KD_WEBWINDOWPROPERTY_CANGOBACK:
      *out = web->webView->canGoBack() ? 1 : 0;
      return 0;
    case KD_WEBWINDOWPROPERTY_CANGOFORWARD:
      *out = web->webView->canGoForward() ? 1 : 0;
      return 0;
    case KD_WEBWINDOWPROPERTY_LOADING:
      *out = web->loading;
      return 0;
    case KD_WEBWINDOWPROPERTY_INDICATOR:
      *out = web->indicator ? 1 : 0;
      return 0;
    case KD_WEBWINDOWPROPERTY_CUT:
      *out = web->webView->pageCut() ? 1 : 0;
      return 0;
    default:
      return -1;
  }
}

KDint webWindowGetPropertycv(KDWebWindow* web, KDint name, KDchar* buffer, KDsize* size) {
  if (!web) return -1;
  switch (name) {
    case KD_WEBWINDOWPROPERTY_URL:
      return copyText(web->webView->currentURL(), buffer, size);
    case KD_WEBWINDOWPROPERTY_TITLE:
      // Before the first finished load the title is empty, so a size query answers 1.
      return copyText(web->hasTitle ? web->title : std::string(), buffer, size);
    case KD_WEBWINDOWPROPERTY_PAGEURL:
      return copyText(web->webView->pageURL(), buffer, size);
    default:
      return -1;
  }
}

KDint webWindowSetPropertyiv(KDWebWindow* web, KDint name, const KDint32* pair) {
  if (!web || !pair) return -1;
  switch (name) {
    case KD_WEBWINDOWPROPERTY_POSITION:
      if (pair[0] == web->x && pair[1] == web->y) return 0;
      web->x = pair[0];
      web->y = pair[1];
      break;
    case KD_WEBWINDOWPROPERTY_SIZE:
      // The request is compared with the stored size, which is held at 0 or more: -5 is stored as
      // 0, and asking for -5 again lays the page out once more.
      if (pair[0] == web->width && pair[1] == web->height) return 0;
      web->width = pair[0] > 0 ? pair[0] : 0;
      web->height = pair[1] > 0 ? pair[1] : 0;
      break;
    case KD_WEBWINDOWPROPERTY_SCALE:
      if (pair[0] < 1) return -1;
      // The pixel sizes stay as they are, so the page changes in points: 960 pixels are 960 points
      // at scale 1 and 480 at scale 2.
      web->scale = static_cast<float>(pair[0]);
      break;
    default:
      return -1;
  }
  applyFrame(web);
  return 0;
}

KDint webWindowSetPropertybv(KDWebWindow* web, KDint name, KDboolean value) {
  if (!web) return -1;
  switch (name) {
    case KD_WEBWINDOWPROPERTY_SCROLLING:
      web->webView->setScrollEnabled(value != 0);
      return 0;
    case KD_WEBWINDOWPROPERTY_INDICATOR:
      // Setting the value it already has does nothing. When switched on in the middle of a load,
      // the new spinner takes its state from the flag and starts at once.
      if (value && !web->indicator) {
        web->indicator = std::make_unique<KDWebActivityIndicatorView>();
        web->indicator->centreIn(*web->webView);
        showIndicator(web, web->loading != 0);
        web->webView->addSubview(web->indicator.get());
      } else if (!value && web->indicator) {
        // Leaves the web view before it is freed, so the view keeps no pointer to it.
        web->indicator->removeFromSuperview();
        web->indicator.reset();
      }
      return 0;
    case KD_WEBWINDOWPROPERTY_LOCALFRAMES:
      // Once kept out, frames stay out for the window's life.
      if (!value) return -1;
      return web->webView->keepOutsideFramesOffLocalPages() ? 0 : -1;
    case KD_WEBWINDOWPROPERTY_TOUCHES:
      web->webView->setTakesTouches(value != 0);
      return 0;
    default:
      return -1;
  }
}
