// Web windows over pages served from loopback: loading, title, scripts,
// refused navigation, touches, the page's pixels in the presented frame, and
// the host's yield interval.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/kd_egl.h"
#include "platform/kd_file.h"
#include "platform/kd_platform.h"
#include "platform/kd_webwindow.h"
#include "platform/kd_window.h"
#include "platform/kd_window_glview.h"
#include "standin/activity_indicator.h"
#include "standin/application.h"
#include "standin/gl_functions.h"
#include "standin/notifications.h"
#include "standin/run_loop.h"
#include "standin/web_view.h"
#include "tests/crossad/loopback_server.h"
#include "tests/platform/host_window.h"
#include "tests/support/pump_until.h"
#include "tests/support/web_processes.h"

namespace {

const char* const kPage = R"(<!DOCTYPE html>
<html><head><title>Loopback page</title>
<style>body { margin: 0; background: #ff0000; } a { position: absolute; left: 0; top: 0;
width: 200px; height: 100px; display: block; background: #ff0000; }</style></head>
<body><a id="away" href="/other.html">elsewhere</a></body></html>)";

KDint32 loadingOf(KDWebWindow* web) {
  KDint32 pair[2] = {-1, -1};
  webWindowGetPropertyiv(web, KD_WEBWINDOWPROPERTY_LOADING, pair);
  return pair[0];
}

std::string textProperty(KDWebWindow* web, KDint name) {
  KDsize size = 0;
  if (webWindowGetPropertycv(web, name, nullptr, &size) != 0) return "<error>";
  std::vector<KDchar> buffer(size);
  webWindowGetPropertycv(web, name, buffer.data(), &size);
  return buffer.data();
}

class WebWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kd_web_pages_XXXXXX";
    root_ = mkdtemp(pattern);
    std::ofstream(root_ + "/page.html") << kPage;
    std::ofstream(root_ + "/other.html") << "<html><head><title>Other</title></head></html>";
    ASSERT_TRUE(server_.Start(root_));
  }
  void TearDown() override {
    if (web_) webWindowDestroy(web_);
    server_.Stop();
    std::system(("rm -rf '" + root_ + "'").c_str());
  }
  bool requested(const std::string& path) const {
    for (const auto& request : server_.Requests())
      if (request.path == path) return true;
    return false;
  }
  void loadPage() {
    webWindowLoadURL(web_, server_.Url("/page.html").c_str());
    ASSERT_TRUE(test::pumpUntil([&] { return loadingOf(web_) == 0; }));
  }

  std::string root_;
  crossad_test::LoopbackServer server_;
  KDWebWindow* web_ = nullptr;
};

// Entries of this test's own idle notification: one per idle turn of the host.
struct IdleTurnCounter {
  int turns = 0;
  IdleTurnCounter() {
    standin::NotificationCenter::defaultCenter().addObserver(this, "test.idle", this,
                                                             [this](const standin::Notification& n) {
                                                               ++turns;
                                                               standin::NotificationQueue::defaultQueue()
                                                                   .enqueueNotification(n, standin::kPostWhenIdle);
                                                             });
    standin::NotificationQueue::defaultQueue().enqueueNotification({"test.idle", this}, standin::kPostWhenIdle);
  }
  ~IdleTurnCounter() { standin::NotificationCenter::defaultCenter().removeObserver(this); }
  // Idle turns the host took before handing over to the game once more.
  int turnsPerHandOver() {
    kdPumpEvents();  // the count restarts at a hand-over
    const int before = turns;
    kdPumpEvents();
    return turns - before;
  }
};

TEST_F(WebWindowTest, YieldIntervalWithAWindowDuringALoadAndAfterDestruction) {
  IdleTurnCounter counter;
  const KDint base = yieldInterval;
  EXPECT_EQ(counter.turnsPerHandOver(), 1);
  web_ = webWindowCreate(nullptr);
  ASSERT_NE(web_, nullptr);
  EXPECT_EQ(yieldInterval, base + 5);
  EXPECT_EQ(counter.turnsPerHandOver(), 5);

  server_.SetRule("/page.html", "slow 1500");
  webWindowLoadURL(web_, server_.Url("/page.html").c_str());
  EXPECT_EQ(loadingOf(web_), 1);
  EXPECT_EQ(yieldInterval, base + 20);
  EXPECT_EQ(counter.turnsPerHandOver(), 20);
  ASSERT_TRUE(test::pumpUntil([&] { return loadingOf(web_) == 0; }));
  EXPECT_EQ(yieldInterval, base + 5);

  // Destroyed in the middle of a load: both contributions are taken back.
  webWindowLoadURL(web_, server_.Url("/page.html").c_str());
  EXPECT_EQ(yieldInterval, base + 20);
  webWindowDestroy(web_);
  web_ = nullptr;
  EXPECT_EQ(yieldInterval, base);
  EXPECT_EQ(counter.turnsPerHandOver(), 1);
}

// A destroyed window's web process ends with it: none is kept aside for a
// later page, where it would hold its memory and, frozen there after a
// while, outlive the program.
TEST_F(WebWindowTest, ADestroyedWindowsWebProcessEnds) {
  web_ = webWindowCreate(nullptr);
  ASSERT_NE(web_, nullptr);
  loadPage();
  EXPECT_EQ(test::webProcessCount("WPEWebProcess"), 1);
  webWindowDestroy(web_);
  web_ = nullptr;
  EXPECT_TRUE(test::pumpUntil([] { return test::webProcessCount("WPEWebProcess") == 0; }, 20));
}

TEST_F(WebWindowTest, LoadsAPageReadsItsTitleAndRunsScripts) {
  web_ = webWindowCreate(nullptr);
  ASSERT_NE(web_, nullptr);
  EXPECT_EQ(textProperty(web_, KD_WEBWINDOWPROPERTY_TITLE), "") << "no title before a page finished";
  loadPage();
  EXPECT_EQ(textProperty(web_, KD_WEBWINDOWPROPERTY_TITLE), "Loopback page");
  EXPECT_EQ(textProperty(web_, KD_WEBWINDOWPROPERTY_URL), server_.Url("/page.html"));
  EXPECT_STREQ(webWindowEvalScript(web_, "6 * 7"), "42");
  EXPECT_STREQ(webWindowEvalScript(web_, "document.getElementById('away').textContent"), "elsewhere");
  EXPECT_STREQ(webWindowEvalScript(web_, "undefined"), "");
  EXPECT_STREQ(webWindowEvalScript(web_, "this is not a script"), "");

  // A buffer one byte short of a text gets "" (and error 17), never a cut
  // title or address; one that fits gets the whole text.
  const std::string url = server_.Url("/page.html");
  const struct {
    KDint name;
    std::string text;
  } texts[] = {{KD_WEBWINDOWPROPERTY_TITLE, "Loopback page"}, {KD_WEBWINDOWPROPERTY_URL, url}};
  for (const auto& text : texts) {
    std::vector<KDchar> buffer(text.text.size() + 1, 'x');
    KDsize shortSize = text.text.size();
    kdSetError(0);
    EXPECT_EQ(webWindowGetPropertycv(web_, text.name, buffer.data(), &shortSize), 0) << text.name;
    EXPECT_STREQ(buffer.data(), "") << text.name;
    EXPECT_EQ(kdGetError(), 17) << text.name;
    KDsize fullSize = buffer.size();
    EXPECT_EQ(webWindowGetPropertycv(web_, text.name, buffer.data(), &fullSize), 0) << text.name;
    EXPECT_EQ(std::string(buffer.data()), text.text) << text.name;
  }
  KDsize size = 5;
  char buffer[5];
  EXPECT_EQ(webWindowGetPropertycv(web_, 206, buffer, &size), -1);
}

// A second web window made while the first is shown over all of the view
// goes beside it in that view, not into the first one's page.
TEST_F(WebWindowTest, ASecondWindowGoesBesideAShownOne) {
  test::HostWindow host;
  web_ = webWindowCreate(nullptr);
  ASSERT_NE(web_, nullptr);
  webWindowRealize(web_, nullptr);
  KDWebWindow* second = webWindowCreate(nullptr);
  ASSERT_NE(second, nullptr);
  webWindowRealize(second, nullptr);
  const auto& shown = host.view().subviews();
  EXPECT_EQ(shown.size(), 2u);
  for (standin::View* view : shown) {
    EXPECT_NE(dynamic_cast<standin::WebView*>(view), nullptr);
    EXPECT_TRUE(view->subviews().empty()) << "nothing inside a page";
  }
  webWindowDestroy(second);
}

// What the callback was asked, with the touch that started each navigation
// and the page shown at the time.
struct Refusals {
  std::vector<std::string> seen;
  std::vector<KDint32> touches;
  std::vector<std::string> pages;
  static KDint refuseOther(KDWebWindow* web, const KDchar* url, void* userptr) {
    auto* self = static_cast<Refusals*>(userptr);
    self->seen.push_back(url);
    KDint32 touch[2] = {-1, -1};
    webWindowGetPropertyiv(web, KD_WEBWINDOWPROPERTY_NAVIGATIONTOUCH, touch);
    self->touches.push_back(touch[0]);
    self->pages.push_back(textProperty(web, KD_WEBWINDOWPROPERTY_PAGEURL));
    return std::string(url).find("other.html") != std::string::npos ? 1 : 0;
  }
};

TEST_F(WebWindowTest, ARefusedLinkKeepsThePageWhereItIs) {
  Refusals refusals;
  web_ = webWindowCreate(nullptr);
  ASSERT_NE(web_, nullptr);
  webWindowSetCallback(web_, Refusals::refuseOther, &refusals);
  loadPage();
  ASSERT_FALSE(refusals.seen.empty());
  EXPECT_EQ(refusals.seen.front(), server_.Url("/page.html")) << "the page's own load is asked too";
  EXPECT_EQ(refusals.pages.front(), "") << "no page shown before it";
  EXPECT_EQ(textProperty(web_, KD_WEBWINDOWPROPERTY_PAGEURL), server_.Url("/page.html"));

  webWindowEvalScript(web_, "document.getElementById('away').click()");
  ASSERT_TRUE(test::pumpUntil([&] { return refusals.seen.back() == server_.Url("/other.html"); }));
  EXPECT_EQ(refusals.touches.back(), 0) << "a script's click is no touch of the player's";
  EXPECT_EQ(refusals.pages.back(), server_.Url("/page.html")) << "the page that navigates";
  for (int i = 0; i < 20; ++i) kdPumpEvents();
  EXPECT_EQ(textProperty(web_, KD_WEBWINDOWPROPERTY_URL), server_.Url("/page.html"));
  EXPECT_EQ(loadingOf(web_), 0);
  EXPECT_FALSE(requested("/other.html")) << "a refused link sends no request";
}

TEST_F(WebWindowTest, ATapOnTheWindowReachesThePage) {
  test::HostWindow host;
  Refusals refusals;
  web_ = webWindowCreate(nullptr);
  ASSERT_NE(web_, nullptr);
  webWindowSetCallback(web_, Refusals::refuseOther, &refusals);
  EXPECT_EQ(webWindowRealize(web_, nullptr), 0);
  loadPage();
  // The link covers the page's top-left 200 x 100 points.
  test::queue(standin::HostInput::Kind::kTouchBegan, 0, 50, 40);
  test::queue(standin::HostInput::Kind::kTouchEnded, 0, 50, 40);
  EXPECT_TRUE(test::pumpUntil([&] { return refusals.seen.back() == server_.Url("/other.html"); }));
  EXPECT_TRUE(test::takeQueuedEvents().empty()) << "touches on the page are not the game's";
  EXPECT_GT(refusals.touches.back(), 0) << "the tap started the navigation";
}

// A tap lands on the page where the window shows what it taps, at scale 1
// as at scale 2 (where the page is drawn at twice its points): a tap on the
// link in the middle of the page follows that link, not the one where the
// tap's points would fall taken as the page's pixels (in the page's
// top-left quarter).
TEST_F(WebWindowTest, ATapReachesThePageWhereItShowsAtEachScale) {
  std::ofstream(root_ + "/middle.html") << R"(<!DOCTYPE html>
<html><head><style>body { margin: 0; } a { position: absolute; width: 80px; height: 80px; display: block; }
</style></head><body><a href="/other.html" style="left: 200px; top: 120px; background: #00ff00;">here</a>
<a href="/halved.html" style="left: 80px; top: 40px; background: #0000ff;">halved</a></body></html>)";
  for (const KDint32 scale : {1, 2}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    test::HostWindow host(scale);
    Refusals refusals;
    web_ = webWindowCreate(nullptr);
    ASSERT_NE(web_, nullptr);
    webWindowSetCallback(web_, Refusals::refuseOther, &refusals);
    ASSERT_EQ(webWindowRealize(web_, nullptr), 0);
    webWindowLoadURL(web_, server_.Url("/middle.html").c_str());
    ASSERT_TRUE(test::pumpUntil([&] { return loadingOf(web_) == 0; }));
    test::queue(standin::HostInput::Kind::kTouchBegan, 0, 240, 160);
    test::queue(standin::HostInput::Kind::kTouchEnded, 0, 240, 160);
    EXPECT_TRUE(test::pumpUntil([&] { return refusals.seen.size() >= 2; }));  // the page's own load, the tap's
    if (refusals.seen.size() >= 2) EXPECT_EQ(refusals.seen[1], server_.Url("/other.html"));
    webWindowDestroy(web_);
    web_ = nullptr;
  }
}

TEST_F(WebWindowTest, OnAScale2ScreenTheSizeIsInPixels) {
  test::HostWindow host(2);
  web_ = webWindowCreate(nullptr);
  ASSERT_NE(web_, nullptr);
  KDint32 pair[2] = {};
  EXPECT_EQ(webWindowGetPropertyiv(web_, KD_WEBWINDOWPROPERTY_SIZE, pair), 0);
  EXPECT_EQ(pair[0], 960);
  EXPECT_EQ(pair[1], 640);
  EXPECT_EQ(webWindowGetPropertyiv(web_, KD_WEBWINDOWPROPERTY_SCALE, pair), 0);
  EXPECT_EQ(pair[0], 2);
}

TEST_F(WebWindowTest, PropertiesAndAPlatformPath) {
  web_ = webWindowCreate(nullptr);
  ASSERT_NE(web_, nullptr);
  KDint32 pair[2] = {};
  EXPECT_EQ(webWindowGetPropertyiv(web_, KD_WEBWINDOWPROPERTY_SIZE, pair), 0);
  EXPECT_EQ(pair[0], 480);
  EXPECT_EQ(pair[1], 320);
  const KDint32 position[2] = {10, 20};
  EXPECT_EQ(webWindowSetPropertyiv(web_, KD_WEBWINDOWPROPERTY_POSITION, position), 0);
  EXPECT_EQ(webWindowGetPropertyiv(web_, KD_WEBWINDOWPROPERTY_POSITION, pair), 0);
  EXPECT_EQ(pair[1], 20);
  EXPECT_EQ(webWindowGetPropertyiv(web_, 67, pair), -1);
  KDboolean flag = 7;
  EXPECT_EQ(webWindowGetPropertybv(web_, KD_WEBWINDOWPROPERTY_INDICATOR, &flag), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(webWindowSetPropertybv(web_, KD_WEBWINDOWPROPERTY_INDICATOR, 1), 0);
  EXPECT_EQ(webWindowGetPropertybv(web_, KD_WEBWINDOWPROPERTY_INDICATOR, &flag), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(webWindowSetPropertybv(web_, KD_WEBWINDOWPROPERTY_SCROLLING, 0), 0);
  EXPECT_EQ(webWindowSetPropertybv(web_, 209, 0), -1);

  // A platform path opens a file under the data folder ("data/...").
  std::ofstream(std::string(mountDataPath()) + "/local.html") << "<title>Local file</title>";
  webWindowLoadURL(web_, "data/local.html");
  ASSERT_TRUE(test::pumpUntil([&] { return loadingOf(web_) == 0; }));
  EXPECT_EQ(textProperty(web_, KD_WEBWINDOWPROPERTY_TITLE), "Local file");
  EXPECT_EQ(textProperty(web_, KD_WEBWINDOWPROPERTY_URL),
            "file://" + std::string(mountDataPath()) + "/local.html");
  EXPECT_EQ(webWindowGetPropertybv(web_, KD_WEBWINDOWPROPERTY_CANGOBACK, &flag), 0);
  EXPECT_EQ(flag, 0);
}

// A window with a GL view whose frames the tests present and read back.
class GlWindow {
 public:
  GlWindow() {
    display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    window_ = kdCreateWindow(nullptr, nullptr, nullptr);
    if (!window_) return;
    EGLConfig config = nullptr;
    EGLint count = 0;
    const EGLint attributes[] = {EGL_RED_SIZE, 8, EGL_NONE};
    eglChooseConfig(display_, attributes, &config, 1, &count);
    surface_ = eglCreateWindowSurface(display_, config, window_, nullptr);
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, nullptr);
    current_ = eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE;
    kdRealizeWindow(window_, nullptr);
  }
  ~GlWindow() {
    if (!window_) return;
    eglMakeCurrent(display_, surface_, surface_, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    eglDestroySurface(display_, surface_);
    kdDestroyWindow(window_);
  }
  bool ok() const { return window_ && current_; }
  KDWindow* window() const { return window_; }
  // The game's frame: all of it one colour, presented.
  void presentFrame(float red, float green, float blue) {
    glClearColor(red, green, blue, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    eglSwapBuffers(display_, surface_);  // presents, then the host takes its turn
  }
  // The presented picture's pixel (GL rows count from the bottom).
  std::vector<int> shownAt(int x, int yFromTop) const {
    standin::glFunctions().bindFramebuffer(0x8D40 /* GL_FRAMEBUFFER_OES */, 0);
    GLubyte pixel[4] = {};
    glReadPixels(x, window_->height - 1 - yFromTop, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    standin::glFunctions().bindFramebuffer(0x8D40, 1);
    return std::vector<int>{pixel[0], pixel[1], pixel[2]};
  }
  // Pixels of the presented picture inside the square of `size` around (x, y)
  // that have some blue (white spokes do; the frames and pages here have none).
  int blueAround(int x, int y, int size) const {
    int blue = 0;
    for (int dy = -size / 2; dy < size / 2; ++dy)
      for (int dx = -size / 2; dx < size / 2; ++dx)
        if (shownAt(x + dx, y + dy)[2] > 60) ++blue;
    return blue;
  }

 private:
  EGLDisplay display_ = nullptr;
  KDWindow* window_ = nullptr;
  EGLSurface surface_ = nullptr;
  EGLContext context_ = nullptr;
  bool current_ = false;
};

const std::vector<int> kRed = {255, 0, 0}, kGreen = {0, 255, 0};

// 200 x 100 pixels with the top-left corner at (100, 50).
void placeAt100x50(KDWebWindow* web) {
  const KDint32 position[2] = {100, 50};
  const KDint32 size[2] = {200, 100};
  webWindowSetPropertyiv(web, KD_WEBWINDOWPROPERTY_POSITION, position);
  webWindowSetPropertyiv(web, KD_WEBWINDOWPROPERTY_SIZE, size);
}

TEST_F(WebWindowTest, ThePageIsDrawnOverTheGamesFrame) {
  GlWindow gl;
  ASSERT_TRUE(gl.ok());
  web_ = webWindowCreate(gl.window());
  ASSERT_NE(web_, nullptr);
  placeAt100x50(web_);
  webWindowRealize(web_, nullptr);
  loadPage();

  // The game paints its frame green; the presented picture shows the red
  // page inside the web window's rectangle only.
  EXPECT_TRUE(test::pumpUntil([&] {
    gl.presentFrame(0, 1, 0);
    return gl.shownAt(150, 100) == kRed;
  })) << "page pixel never shown";
  EXPECT_EQ(gl.shownAt(50, 100), kGreen) << "left of the web window";
  EXPECT_EQ(gl.shownAt(150, 200), kGreen) << "below the web window";

  webWindowDestroy(web_);
  web_ = nullptr;
}

// While a page loads, the activity indicator turns at the middle of the web
// window (white spokes over what lies below), and it is gone once the page
// has loaded, or once a load has failed.
TEST_F(WebWindowTest, TheActivityIndicatorTurnsWhileThePageLoads) {
  GlWindow gl;
  ASSERT_TRUE(gl.ok());
  web_ = webWindowCreate(gl.window());
  ASSERT_NE(web_, nullptr);
  placeAt100x50(web_);
  webWindowSetPropertybv(web_, KD_WEBWINDOWPROPERTY_INDICATOR, 1);
  webWindowRealize(web_, nullptr);
  // A black page first; it stays while the next one is awaited (a white
  // spinner shows nothing on a white page).
  std::ofstream(root_ + "/black.html") << "<html><body style=\"background:#000\"></body></html>";
  const std::vector<int> black = {0, 0, 0};
  webWindowLoadURL(web_, server_.Url("/black.html").c_str());
  const int centreX = 200, centreY = 100;
  ASSERT_TRUE(test::pumpUntil([&] {
    gl.presentFrame(0, 0.4f, 0);
    return loadingOf(web_) == 0 && gl.shownAt(centreX, centreY) == black;
  }));
  // The server waits before it answers the next page.
  server_.SetRule("/page.html", "slow 3000");
  webWindowLoadURL(web_, server_.Url("/page.html").c_str());
  // Spokes around a middle they leave free, the black page beside them.
  auto spinnerShown = [&] {
    return gl.blueAround(centreX, centreY, 20) > 30 && gl.blueAround(centreX, centreY, 4) == 0 &&
           gl.shownAt(centreX - 20, centreY) == black;
  };
  bool spinnerSeen = false;
  EXPECT_TRUE(test::pumpUntil([&] {
    gl.presentFrame(0, 0.4f, 0);
    spinnerSeen = spinnerSeen || (loadingOf(web_) != 0 && spinnerShown());
    return loadingOf(web_) == 0;
  })) << "the page never loaded";
  EXPECT_TRUE(spinnerSeen) << "no spinner drawn while loading";
  EXPECT_TRUE(test::pumpUntil([&] {
    gl.presentFrame(0, 0.4f, 0);
    return gl.shownAt(centreX, centreY) == kRed && gl.blueAround(centreX, centreY, 20) == 0;
  })) << "the spinner is gone once the page has loaded";

  // A load that fails (nothing listens any longer) stops the spinner too.
  const standin::ActivityIndicatorView* spinner = nullptr;
  for (standin::View* shown : gl.window()->view->subviews())
    for (standin::View* inside : shown->subviews())
      if (!spinner) spinner = dynamic_cast<const standin::ActivityIndicatorView*>(inside);
  ASSERT_NE(spinner, nullptr);
  crossad_test::LoopbackServer gone;
  ASSERT_TRUE(gone.Start(root_));
  const std::string nowhere = gone.Url("/page.html");
  gone.Stop();
  webWindowLoadURL(web_, nowhere.c_str());
  EXPECT_TRUE(test::pumpUntil([&] {
    gl.presentFrame(0, 0.4f, 0);
    return loadingOf(web_) == 0;
  })) << "the failed load never ended";
  EXPECT_FALSE(spinner->isAnimating()) << "the spinner turns on after a failed load";
}

// While the host is busy (a modal wait) the game draws nothing, yet the
// screen keeps showing: its last frame is presented again with the page
// over it as the page loads.
TEST_F(WebWindowTest, AModalWaitKeepsPresentingTheLastFrameWithThePageOverIt) {
  GlWindow gl;
  ASSERT_TRUE(gl.ok());
  gl.presentFrame(0, 1, 0);
  web_ = webWindowCreate(gl.window());
  ASSERT_NE(web_, nullptr);
  placeAt100x50(web_);
  webWindowRealize(web_, nullptr);
  webWindowLoadURL(web_, server_.Url("/page.html").c_str());
  // The host looks at the screen on its own turns and ends the wait once the
  // page shows there (or after a while).
  std::vector<int> pageSeen, frameSeen;
  const double deadline = standin::uptimeSeconds() + 20;
  std::function<void()> look = [&] {
    if (gl.shownAt(150, 100) == kRed || standin::uptimeSeconds() > deadline) {
      pageSeen = gl.shownAt(150, 100);
      frameSeen = gl.shownAt(50, 100);
      uikitBusyCount -= 1;
      return;
    }
    standin::scheduleTimer(0.05, look);
  };
  standin::scheduleTimer(0.05, look);
  uikitBusyCount += 1;
  uikitPump();
  EXPECT_EQ(uikitBusyCount, 0);
  EXPECT_EQ(pageSeen, kRed) << "the page never reached the screen during the wait";
  EXPECT_EQ(frameSeen, kGreen) << "the game's last frame around it";
}

}  // namespace
