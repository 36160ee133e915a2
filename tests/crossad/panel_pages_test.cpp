// The more-games panel on real web pages: the site comes from a loopback
// server through the update service into the data folder, the panel opens on
// it and slides in, and the pages' commands and the scripts the panel runs
// in them are followed to their effects.
#include <gtest/gtest.h>
#include <signal.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "crossad/library_state.h"
#include "crossad/more_games_panel.h"
#include "crossad/page_bridge.h"
#include "crossad/update_service.h"
#include "crossad/usage_log.h"
#include "crossad/worker_thread.h"
#include "platform/kd_webwindow.h"
#include "standin/run_loop.h"
#include "standin/web_view.h"
#include "standin/web_view_proxy.h"
#include "tests/crossad/crossad_env.h"
#include "tests/crossad/download_pages.h"
#include "tests/crossad/panel_test_support.h"
#include "tests/crossad/web_window_recorder.h"
#include "tests/platform/host_window.h"
#include "tests/support/pump_until.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/user_folders.h"
#include "tests/support/web_processes.h"

namespace {

using crossad_test::Draw;
using crossad_test::FakeClock;
using crossad_test::Recorded;
using crossad_test::RunScript;

constexpr char kGamesTitle[] = "Tom & Jerry's \"best\" \\ games";
// The panel's line as it closes by itself, its header and footer cut.
constexpr char kPanelClosesForTheCut[] = "[crossad] the panel's pages were cut: the panel closes\n";

const char* const kHeaderPage = R"page(<html><head><script>
function setTitle(t) { window.shownTitle = t; }
</script></head><body>header</body></html>)page";

const char* const kFooterPage = R"page(<html><head><script>
window.back = 'unset'; window.tabReset = false;
function showBack() { window.back = 'shown'; }
function hideBack() { window.back = 'hidden'; }
function setTab(t) { window.tabReset = (t === null); }
</script></head><body>footer <a id="close" href="x@exit()">Close</a></body></html>)page";

const char* const kGamesPage = R"page(<html><head><title>Tom &amp; Jerry's "best" \ games</title></head><body>
<a id="tab" href="x@tab(news.html)">news tab</a>
<a id="goto" href="x@goto(data/crossad/news.html)">news</a>
<a id="ext" href="x@ext(http://example.com/game)">the store</a>
<a id="extFile" href="x@ext(file:///etc/passwd)">a file</a>
<a id="tabOut" href="x@tab(../profiles.dat)">out of the site</a>
<a id="plain" href="news.html">a plain link</a>
<a id="twice" href="x@ext(http://example.com/one)"
   onclick="setTimeout(function () { location.href = 'x@ext(http://example.com/two)'; }, 50)">two</a>
<a id="exit" href="x@exit()">close</a>
</body></html>)page";

// Not part of the site: it tries the bridge on its own, by a timer, and with
// a link the player may tap. The site's folder is put in for "SITE".
const char* const kOutsidePage = R"page(<html><head><title>Outside</title></head><body>
<a id="link" href="x@ext(http://example.com/tapped)">a link</a>
<script>
var turn = 0;
var commands = ['x@ext(http://example.com/timer)', 'x@goto(http://example.com/)', 'file://SITEx@exit()'];
setInterval(function () { location.href = commands[turn++ % commands.length]; }, 20);
</script></body></html>)page";

// Site pages that reach outside addresses ("OUTSIDE" is put in for the
// loopback server's): links the server sends elsewhere, and a frame of the
// server's whose page would command the panel beside a frame of the site's
// own, which tells the page it has loaded.
const char* const kRedirectsPage = R"page(<html><head><title>Redirects</title></head><body>
<a id="away" href="OUTSIDE/v1/away">away</a>
<a id="close" href="OUTSIDE/v1/close">close</a>
</body></html>)page";
const char* const kFramedPage = R"page(<html><head><title>Framed</title><script>
window.addEventListener('message', function (e) { window.ownFrame = e.data; });
</script></head><body>
<iframe src="OUTSIDE/v1/frame.html"></iframe>
<iframe src="own-frame.html"></iframe>
</body></html>)page";
const char* const kOutsideFrame = R"page(<html><body><script>
location.href = 'x@goto(OUTSIDE/v1/taken.html)';
</script></body></html>)page";

// A site page that asks the server ("OUTSIDE") for a picture every 50 ms and
// tells the panel each time; `leave()` has it command the panel to go to the
// server's page instead, from 150 ms on; `grow()` has it hold 96 MiB more.
const char* const kTickingPage = R"page(<html><head><title>Ticking</title><script>
var ticks = 0, leaving = 0, ballast = null;
function leave() { leaving = Date.now() + 150; }
function grow() { ballast = new Uint8Array(96 << 20); ballast.fill(1); }
setInterval(function () {
  new Image().src = 'OUTSIDE/v1/tick?' + (++ticks);
  location.href = leaving && Date.now() > leaving ? 'x@goto(OUTSIDE/v1/followed.html)' : 'x@ticked(' + ticks + ')';
}, 50);
</script></head><body><a id="exit" href="x@exit()">close</a></body></html>)page";

// The text with every "OUTSIDE" replaced by `address`.
std::string WithOutside(std::string text, const std::string& address) {
  for (size_t at = text.find("OUTSIDE"); at != std::string::npos; at = text.find("OUTSIDE", at))
    text.replace(at, 7, address);
  return text;
}

class PanelPagesTest : public crossad_test::CrossadTest {
 protected:
  void SetUp() override {
    CrossadTest::SetUp();
    FakeClock::now = 1000000000;
    crossad_test::OpenedUrls::urls.clear();
    crossad_test::OpenedUrls::unopenable.clear();
    Recorded() = crossad_test::WebWindowLog();
    StartServer();
    // The bundle and the active copy agree (revision 1); the server has revision 2.
    const std::string oldConfig = "id=old\n";
    const std::string oldIndex = "config-com.test.app.txt 1 " + Crc(oldConfig) + "\n";
    for (const std::string& site : {appDir() + "/crossad", dataDir() + "/crossad"}) {
      WriteFile(site + "/config-com.test.app.txt", oldConfig);
      WriteFile(site + "/site-com.test.app.txt", oldIndex);
    }
    const std::string config =
        "id=test-site\nui.png=ui.png\nui.header.html=header.html\nui.footer.html=footer.html\n"
        "ui.content.html=games.html\nui.header.size=30\nui.footer.size=40\ngreeting= say \"hi\" & bye \n";
    crossad_test::WriteSpriteSheet(serverRoot() + "/v1/ui.png", 256, 64);
    ServeFile("config-com.test.app.txt", config);
    ServeFile("index.html", "<html><head><title>Start</title></head></html>");
    ServeFile("header.html", kHeaderPage);
    ServeFile("footer.html", kFooterPage);
    ServeFile("games.html", kGamesPage);
    ServeFile("news.html", "<html><head><title>News</title></head></html>");
    ServeFile("gallery.html", "<html><head><title>Gallery</title></head></html>");
    const std::string outside = server_.Url("");
    ServeFile("redirects.html", WithOutside(kRedirectsPage, outside));
    ServeFile("framed.html", WithOutside(kFramedPage, outside));
    ServeFile("ticker.html", WithOutside(kTickingPage, outside));
    ServeFile("own-frame.html",
              "<html><body><script>parent.postMessage('loaded', '*');</script></body></html>");
    WriteFile(serverRoot() + "/v1/frame.html", WithOutside(kOutsideFrame, outside));
    ServeFile("ui.png", ReadFile(serverRoot() + "/v1/ui.png"));
    WriteFile(serverRoot() + "/v1/site-com.test.app.txt", serverIndex_);
    crossad::OpenUsageLog();
    ASSERT_NE(crossad::CUpdateService::Instance(crossad::kActiveSitePath), nullptr);
  }
  void TearDown() override {
    if (panel_ != nullptr) panel_->Release();
    crossad::CUpdateService::Destroy();
    crossad::CWorkerThread::Destroy();
    crossad::CloseUsageLog();
    CrossadTest::TearDown();
  }

  static std::string Crc(const std::string& bytes) {
    char text[16];
    std::snprintf(text, sizeof(text), "%lX",
                  crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    return text;
  }
  void ServeFile(const std::string& name, const std::string& contents) {
    WriteFile(serverRoot() + "/v1/" + name, contents);
    serverIndex_ += name + " 2 " + Crc(contents) + "\n";
  }

  // The panel's first updates ask for the check; the site arrives and is
  // applied while the panel is closed, which loads the sprite sheet.
  void MakePanelOnTheDownloadedSite() {
    panel_ = new crossad::CMoreGamesUI(&device_, crossad::kActiveSitePath, crossad_test::TestServices());
    ASSERT_TRUE(test::pumpUntil([&] {
      panel_->Update();
      return device_.liveImages == 1;
    })) << "the site never arrived";
  }

  void Frame(KDust milliseconds) {
    FakeClock::AdvanceMilliseconds(milliseconds);
    device_.draws.clear();
    panel_->Update();
    kdPumpEvents();
  }

  // Opens the panel and waits, with the clock standing, until its pages are
  // loaded: the busy strip turns until then, the arrow comes back after.
  void OpenAndLoad() {
    panel_->Show(true);
    Frame(0);
    ASSERT_EQ(device_.draws.size(), 2u);
    // A new frame of the strip's 12 every 100 ms.
    const int32_t frame = static_cast<int32_t>(FakeClock::now / 100000000 % 12);
    EXPECT_EQ(device_.draws[1], Draw(187 + 105 - 23, 285 + 40 - 28, frame * 16, 6, 16, 16))
        << "the busy strip";
    ASSERT_TRUE(test::pumpUntil([&] {
      Frame(0);
      return device_.draws.back() == Draw(270, 301, 106, 32, 15, 9);
    })) << "the pages never finished loading";
    ASSERT_EQ(Recorded().live.size(), 3u);
  }

  // Lets the panel and its pages run for a while, a frame every 10 ms.
  void RunFor(double seconds) {
    const double until = standin::uptimeSeconds() + seconds;
    while (standin::uptimeSeconds() < until) {
      Frame(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  void SlideIn() {
    for (int i = 0; i < 10; ++i) Frame(40);
    ASSERT_EQ(panel_->GetShowProgress(), 100);
  }

  // The panel made, opened and slid in, its header showing the games page's
  // title.
  void OpenOnTheGamesPage() {
    ASSERT_NO_FATAL_FAILURE(MakePanelOnTheDownloadedSite());
    ASSERT_NO_FATAL_FAILURE(OpenAndLoad());
    ASSERT_NO_FATAL_FAILURE(SlideIn());
    ASSERT_TRUE(PumpUntilScript(header(), "window.shownTitle", kGamesTitle));
  }

  // Closes the panel (its windows go once it has slid out) and opens it
  // again on the games page: a new opening of the player's.
  void CloseAndOpenAgain() {
    panel_->Show(false);
    ASSERT_NO_FATAL_FAILURE(OpenAgainOnceOut());
  }
  // The same for a panel closing by itself.
  void OpenAgainOnceOut() {
    for (int i = 0; i < 10; ++i) Frame(40);
    ASSERT_EQ(panel_->GetShowProgress(), 0);
    ASSERT_TRUE(Recorded().live.empty()) << "the windows went";
    OpenAndLoad();
    SlideIn();
    ASSERT_TRUE(WaitForContentPage("games.html"));
  }

  KDWebWindow* header() { return Recorded().live[0]; }
  KDWebWindow* content() { return Recorded().live[1]; }
  KDWebWindow* footer() { return Recorded().live[2]; }

  // Follows a link of the content page: waits until the panel has been asked
  // about the navigation, then lets it run what came of it.
  void Follow(const std::string& id) {
    // The page holding the link may still be loading (a "@goto" leaves the
    // header's title as it was, so that says nothing of the content page).
    ASSERT_TRUE(PumpUntilScript(content(), "String(document.getElementById('" + id + "') !== null)", "true")) << id;
    AskedAfter(id, [&] { RunScript(content(), "document.getElementById('" + id + "').click()"); });
  }
  // Taps an element of the content page where the screen shows it, as the
  // player does, and lets the panel run what came of it.
  void Tap(const std::string& id) {
    AskedAfter(id, [&] { Touch(id); });
  }
  // Does what starts a navigation of the element's, waits until the panel
  // has been asked about it, and lets the panel run what came of it.
  template <typename Start>
  void AskedAfter(const std::string& id, Start start) {
    const size_t asked = Recorded().navigations.size();
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(test::pumpUntil([&] {
      Frame(0);
      return Recorded().navigations.size() > asked;
    })) << id;
    for (int i = 0; i < 3; ++i) Frame(0);
  }
  // Only touches it.
  void Touch(const std::string& id) {
    ASSERT_TRUE(PumpUntilScript(content(), "String(document.getElementById('" + id + "') !== null)", "true")) << id;
    const std::string at = RunScript(
        content(), "(function () { var r = document.getElementById('" + id +
                       "').getBoundingClientRect(); return Math.round(r.left + r.width / 2) + ',' + "
                       "Math.round(r.top + r.height / 2); })()");
    const size_t comma = at.find(',');
    ASSERT_NE(comma, std::string::npos) << at;
    const std::vector<KDint32> place = Place(content());
    const float x = static_cast<float>(place[0] + std::stoi(at.substr(0, comma)));
    const float y = static_cast<float>(place[1] + std::stoi(at.substr(comma + 1)));
    test::queue(standin::HostInput::Kind::kTouchBegan, 0, x, y);
    test::queue(standin::HostInput::Kind::kTouchEnded, 0, x, y);
  }
  // A plain link back to the games page (which is no command).
  void BackToGames() {
    RunScript(content(), "location.href = 'games.html'");
    ASSERT_TRUE(WaitForContentPage("games.html"));
    ASSERT_TRUE(PumpUntilScript(header(), "window.shownTitle", kGamesTitle));
  }
  // Waits for the load event of the content window's page of that name: a
  // load the panel started must be over before the test starts another, or
  // the later one may lose to it.
  bool WaitForContentPage(const std::string& page) {
    const std::string loaded =
        "String(document.readyState === 'complete' && location.pathname.endsWith('/" + page + "'))";
    return PumpUntilScript(content(), loaded, "true");
  }
  // Waits until the panel has been asked about a navigation to a URL that
  // holds `part`, then lets it run what came of it.
  void WaitForNavigation(const std::string& part) {
    ASSERT_TRUE(test::pumpUntil([&] {
      Frame(0);
      const std::vector<std::string>& asked = Recorded().navigations;
      return std::any_of(asked.begin(), asked.end(),
                         [&](const std::string& url) { return url.find(part) != std::string::npos; });
    })) << part;
    for (int i = 0; i < 3; ++i) Frame(0);
  }
  // How many requests the server had for the path (whatever their query).
  size_t AnswersAskedFor(const std::string& path) {
    size_t asked = 0;
    for (const auto& request : server_.Requests()) asked += request.path.substr(0, request.path.find('?')) == path;
    return asked;
  }
  bool ServerWasAskedFor(const std::string& path) {
    for (const auto& request : server_.Requests())
      if (request.path == path) return true;
    return false;
  }
  bool PumpUntilScript(KDWebWindow* web, const std::string& script, const std::string& answer) {
    return test::pumpUntil([&] {
      Frame(0);
      return RunScript(web, script) == answer;
    });
  }
  std::string UsageLog() { return ReadFile(dataDir() + "/crossad.log"); }
  // The address of a name in the site's folder, as the pages resolve it.
  std::string SiteUrl(const std::string& name) { return "file://" + dataDir() + "/crossad/" + name; }

  std::vector<KDint32> Place(KDWebWindow* web) {
    KDint32 position[2] = {}, size[2] = {};
    webWindowGetPropertyiv(web, KD_WEBWINDOWPROPERTY_POSITION, position);
    webWindowGetPropertyiv(web, KD_WEBWINDOWPROPERTY_SIZE, size);
    return {position[0], position[1], size[0], size[1]};
  }

  test::HostWindow host_;
  crossad_test::RecordingDevice device_{480, 320};
  crossad::CMoreGamesUI* panel_ = nullptr;
  std::string serverIndex_;
};

TEST_F(PanelPagesTest, TheDownloadedSiteOpensSlidesInAndHoldsItsConfiguration) {
  MakePanelOnTheDownloadedSite();
  EXPECT_EQ(ReadFile(dataDir() + "/crossad/games.html"), kGamesPage)
      << "the data folder holds the server's site";
  OpenAndLoad();
  const std::vector<std::pair<KDWebWindow*, std::string>> loads = {
      {content(), "data/crossad/index.html"},
      {header(), "data/crossad/header.html"},
      {footer(), "data/crossad/footer.html"},
      {content(), "data/crossad/games.html"},
  };
  EXPECT_EQ(Recorded().loads, loads);

  // 1 pixel a millisecond at scale 1, over 320 pixels.
  std::vector<int> progress;
  for (int i = 0; i < 9; ++i) {
    Frame(40);
    progress.push_back(panel_->GetShowProgress());
  }
  EXPECT_EQ(progress, (std::vector<int>{12, 25, 37, 50, 62, 75, 87, 100, 100}));
  EXPECT_EQ(device_.draws.back(), Draw(270, 301 - 320, 106, 46, 15, 9))
      << "the open arrow, moved with the panel";

  // Open: header, content and footer stacked over the screen.
  const struct {
    KDWebWindow* web;
    KDint32 x, y, width, height;
  } places[] = {{header(), 0, 0, 480, 30}, {content(), 0, 30, 480, 250}, {footer(), 0, 280, 480, 40}};
  for (const auto& place : places)
    EXPECT_EQ(Place(place.web), (std::vector<KDint32>{place.x, place.y, place.width, place.height}));

  // The configuration reached the pages' storage as it was written, "&" and quotes included.
  EXPECT_EQ(RunScript(content(), "localStorage.getItem('crossad')"), "live");
  EXPECT_EQ(RunScript(content(), "localStorage.getItem('crossad.greeting')"), "say \"hi\" & bye");
  EXPECT_EQ(RunScript(content(), "localStorage.getItem('crossad.udid')"), "test-udid");
  // The page's title reached the header whole, through an escaped string.
  ASSERT_TRUE(PumpUntilScript(header(), "window.shownTitle", kGamesTitle));
  bool titleSent = false;
  for (const auto& [web, script] : Recorded().scripts)
    titleSent = titleSent || (web == header() && script == crossad::SetTitleScript(kGamesTitle));
  EXPECT_TRUE(titleSent);
  EXPECT_NE(UsageLog().find("ui(true)\n"), std::string::npos);
  EXPECT_NE(UsageLog().find("moregames(true)\n"), std::string::npos);
  // From the URL's first "crossad" on (here the scratch folder's name).
  EXPECT_NE(UsageLog().find("web('crossad-test-"), std::string::npos) << UsageLog();
  EXPECT_NE(UsageLog().find("/crossad/games.html')\n"), std::string::npos) << UsageLog();
}

TEST_F(PanelPagesTest, PageCommandsOpenTabsPagesAndWebAddressesAndCloseThePanel) {
  MakePanelOnTheDownloadedSite();
  OpenAndLoad();
  SlideIn();
  const size_t loadsBefore = Recorded().loads.size();

  Follow("tab");
  ASSERT_EQ(Recorded().loads.size(), loadsBefore + 1);
  EXPECT_EQ(Recorded().loads.back(), std::make_pair(content(), std::string("data/crossad/news.html")));
  ASSERT_TRUE(PumpUntilScript(header(), "window.shownTitle", "News"));
  EXPECT_EQ(RunScript(footer(), "window.back"), "unset") << "a tab is no page to go back from";

  BackToGames();
  Follow("goto");
  EXPECT_EQ(Recorded().loads.back(), std::make_pair(content(), std::string("data/crossad/news.html")));
  EXPECT_EQ(RunScript(footer(), "String(window.tabReset)"), "true");
  ASSERT_TRUE(WaitForContentPage("news.html"));
  BackToGames();

  const size_t loadsBeforeRefused = Recorded().loads.size();
  Follow("ext");
  EXPECT_TRUE(crossad_test::OpenedUrls::urls.empty()) << "only a touch of the player's opens an address";
  Tap("ext");
  Tap("extFile");
  Follow("tabOut");
  EXPECT_EQ(crossad_test::OpenedUrls::urls, std::vector<std::string>{"http://example.com/game"});
  EXPECT_EQ(Recorded().loads.size(), loadsBeforeRefused) << "refused commands load nothing";
  EXPECT_NE(UsageLog().find("sys('http://example.com/game')\n"), std::string::npos);
  EXPECT_EQ(UsageLog().find("etc/passwd"), std::string::npos);
  // One touch opens one address, whatever the page does with it; one that
  // nothing could open is not logged as opened.
  crossad_test::OpenedUrls::unopenable = "http://example.com/one";
  Tap("twice");
  WaitForNavigation(SiteUrl("x@ext(http://example.com/two)"));
  EXPECT_EQ(crossad_test::OpenedUrls::urls,
            (std::vector<std::string>{"http://example.com/game", "http://example.com/one"}));
  EXPECT_EQ(UsageLog().find("sys('http://example.com/one')"), std::string::npos) << UsageLog();

  Follow("exit");
  EXPECT_NE(UsageLog().find("moregames(false)\n"), std::string::npos);
  EXPECT_EQ(Recorded().live.size(), 3u) << "the windows stay while the panel slides out";
  for (int i = 0; i < 9; ++i) Frame(40);
  EXPECT_EQ(panel_->GetShowProgress(), 0);
  EXPECT_TRUE(Recorded().live.empty()) << "closed: the windows are gone";
}

TEST_F(PanelPagesTest, APlainLinkShowsTheBackButtonAGalleryTakesTheScreenAndTheGripCloses) {
  MakePanelOnTheDownloadedSite();
  OpenAndLoad();
  SlideIn();
  Follow("plain");
  ASSERT_TRUE(PumpUntilScript(footer(), "window.back", "shown"));

  // A page titled "Gallery" takes the screen; header and footer move out of view.
  RunScript(content(), "location.href = 'gallery.html'");
  ASSERT_TRUE(test::pumpUntil([&] {
    Frame(0);
    return Place(content())[3] == 320;
  }));
  EXPECT_EQ(Place(content()), (std::vector<KDint32>{0, 30 - 35, 480, 320}));
  EXPECT_EQ(Place(header()), (std::vector<KDint32>{0, -35, 480, 30}));
  EXPECT_EQ(Place(footer()), (std::vector<KDint32>{0, 320 - 40 + 35, 480, 40}));

  // Open, the grip's lower edge peeks in at the top of the screen.
  EXPECT_TRUE(panel_->TouchDown(240, 2));
  EXPECT_TRUE(panel_->TouchUp(240, 2));
  Frame(100);
  EXPECT_EQ(panel_->GetShowProgress(), 68);
  EXPECT_EQ(Recorded().live.size(), 3u);
  panel_->Show(true);  // not while it is still shown
  for (int i = 0; i < 3; ++i) Frame(100);
  EXPECT_EQ(panel_->GetShowProgress(), 0);
  EXPECT_TRUE(Recorded().live.empty());
  EXPECT_EQ(Recorded().made, 3);
}

// Inside the panel only the site's own files and web addresses load: a page
// that sends itself to another local file stays where it is.
TEST_F(PanelPagesTest, PagesCannotOpenLocalFilesOutsideTheSite) {
  WriteFile(appDir() + "/secret.html", "<html><head><title>Secret</title></head></html>");
  WriteFile(dataDir() + "/private.html", "<html><head><title>Private</title></head></html>");
  ASSERT_NO_FATAL_FAILURE(OpenOnTheGamesPage());
  const std::string site = "file://" + dataDir() + "/crossad/";
  for (const std::string& url : {"file://" + appDir() + "/secret.html", "file://" + dataDir() + "/private.html",
                                 site + "..%2Fprivate.html", site + "%2e%2e/private.html"}) {
    SCOPED_TRACE(url);
    const size_t asked = Recorded().navigations.size();
    RunScript(content(), "location.href = '" + url + "'");
    ASSERT_TRUE(test::pumpUntil([&] {
      Frame(0);
      return Recorded().navigations.size() > asked;
    }));
    for (int i = 0; i < 20; ++i) Frame(0);
    EXPECT_EQ(RunScript(content(), "document.title"), kGamesTitle);
  }
  // The site's own pages and web addresses still load.
  RunScript(content(), "location.href = '" + site + "news.html'");
  ASSERT_TRUE(PumpUntilScript(header(), "window.shownTitle", "News"));
  RunScript(content(), "location.href = '" + server_.Url("/v1/gallery.html") + "'");
  ASSERT_TRUE(PumpUntilScript(header(), "window.shownTitle", "Gallery"));
}

// A page that is not part of the site commands nothing: not a server that
// sends a site page's link to a command (tapped or not), not a frame of the
// server's in a site page (which is not even loaded), not a page the site's
// own "goto" went to, by its timer or when the player taps its link.
TEST_F(PanelPagesTest, PagesOutsideTheSiteCommandNothing) {
  std::string outsidePage = kOutsidePage;
  outsidePage.replace(outsidePage.find("SITE"), 4, dataDir() + "/crossad/");
  WriteFile(serverRoot() + "/v1/outside.html", outsidePage);
  server_.SetRule("/v1/away", "redirect x@ext(http://example.com/chosen)");
  server_.SetRule("/v1/close", "redirect x@exit()");
  ASSERT_NO_FATAL_FAILURE(OpenOnTheGamesPage());

  RunScript(content(), "location.href = 'redirects.html'");
  ASSERT_TRUE(WaitForContentPage("redirects.html"));
  Tap("away");
  WaitForNavigation("x@ext(http://example.com/chosen)");
  Follow("close");
  WaitForNavigation("x@exit()");
  EXPECT_TRUE(crossad_test::OpenedUrls::urls.empty()) << "the tapped link's redirect opens nothing";
  EXPECT_EQ(UsageLog().find("moregames(false)"), std::string::npos)
      << "the redirect does not close the panel";

  // The page's load event comes once each of its frames has loaded or failed.
  RunScript(content(), "location.href = 'framed.html'");
  ASSERT_TRUE(WaitForContentPage("framed.html"));
  ASSERT_TRUE(PumpUntilScript(content(), "String(window.ownFrame)", "loaded"))
      << "the site's own frame loads";
  EXPECT_FALSE(ServerWasAskedFor("/v1/frame.html")) << "no frame of the server's in a site page";

  const std::string outside = server_.Url("/v1/outside.html");
  RunScript(content(), "location.href = 'x@goto(" + outside + ")'");
  ASSERT_TRUE(PumpUntilScript(header(), "window.shownTitle", "Outside"));
  EXPECT_EQ(Recorded().loads.back(), std::make_pair(content(), outside));
  const size_t loads = Recorded().loads.size();
  const size_t asked = Recorded().navigations.size();
  ASSERT_TRUE(test::pumpUntil([&] {
    Frame(5);
    return Recorded().navigations.size() >= asked + 12;
  })) << "the page's timer";
  Tap("link");
  WaitForNavigation("x@ext(http://example.com/tapped)");
  EXPECT_TRUE(crossad_test::OpenedUrls::urls.empty());
  EXPECT_EQ(Recorded().loads.size(), loads) << "its goto loads nothing";
  EXPECT_EQ(RunScript(content(), "document.title"), "Outside");
  EXPECT_GT(panel_->GetShowProgress(), 0) << "its exit does not close the panel";
}

// However a page the content window goes to asks for a file to be saved,
// none is: the player's folders, which hold a file of the name asked for,
// hold what they held, to the byte, and the refused download is told, once.
TEST_F(PanelPagesTest, NoPageSavesOrRemovesAFileHoweverItAsksForADownload) {
  crossad_test::WriteDownloadPages(serverRoot(), server_);
  for (const char* folder : test::kUserFolderVariables)
    WriteFile(std::string(getenv(folder)) + "/" + crossad_test::kAskedFileName, "the player's own file\n");
  ASSERT_NO_FATAL_FAILURE(OpenOnTheGamesPage());
  for (const crossad_test::DownloadWay& way : crossad_test::DownloadWays()) {
    SCOPED_TRACE(way.way);
    const test::FolderContents before = test::userFoldersHold();
    const std::string asked = way.asked[0] == '/' ? server_.Url(way.asked) : way.asked;
    test::StderrCapture log;
    RunScript(content(), "location.href = '" + server_.Url(way.page) + "'");
    if (way.tapped) {
      ASSERT_TRUE(WaitForContentPage(std::string(way.page).substr(std::string(way.page).rfind('/') + 1)));
      Touch("go");
    }
    EXPECT_TRUE(test::pumpUntil([&] {
      Frame(0);
      return crossad_test::RefusalsOf(log.text(), asked) > 0;
    }));
    RunFor(1.0);
    EXPECT_EQ(crossad_test::RefusalsOf(log.text(), asked), 1u) << log.text();
    EXPECT_EQ(test::changedEntries(before, test::userFoldersHold()), "");
  }
}

// Pages of the server's that bring bytes without end, reached by a site
// page's "goto" (which needs no touch), and what their cut leaves behind.
class PanelBytesTest : public PanelPagesTest {
 protected:
  struct Load {
    const char* page;
    const char* bringing;  // the path that brings the bytes
    size_t connections;    // at most open at once for it
    bool headerTrickles;   // the header loads a picture a byte a second meanwhile
    bool sending = false;  // the page sends the bytes to the path, rather than bring them
  };

  // Serves the pages, and opens the panel on the games page.
  void OpenOnTheEndlessPages() {
    // Fetches of endless answers after the page has loaded, taken in as
    // they come; the odd ones from the server's other name.
    const std::string fetches =
        "function other(path) { return location.protocol + '//localhost:' + location.port + path; }"
        "function feed(i, init) {"
        " return fetch(i % 2 ? other('/v1/feed?' + i) : '/v1/feed?' + i, init).then(function (r) {"
        " var reader = r.body.getReader();"
        " function more() { return reader.read().then(function (d) { if (!d.done) return more(); }); }"
        " return more(); }); }";
    WriteFile(serverRoot() + "/v1/picture.html", "<html><body><img src=\"/v1/picture\"></body></html>");
    WriteFile(serverRoot() + "/v1/request.html",
              "<html><body><script>window.onload = function () {"
              " var r = new XMLHttpRequest(); r.open('GET', '/v1/feed'); r.send(); };</script></body></html>");
    WriteFile(serverRoot() + "/v1/pieces.html",
              "<html><body><script>for (var i = 0; i < 640; ++i) {"
              " var p = new Image(); p.src = '/v1/piece?' + i; document.body.appendChild(p); }</script></body></html>");
    WriteFile(serverRoot() + "/v1/streams.html",
              "<html><body><script>" + fetches +
                  "window.onload = function () { var n = Number(location.search.substring(1));"
                  " for (var i = 0; i < n; ++i) feed(i); };</script></body></html>");
    WriteFile(serverRoot() + "/v1/kept.html",
              "<html><body><script>" + fetches +
                  "window.onload = function () { for (var i = 0; i < 16; ++i) feed(i, {keepalive: true}); };"
                  "</script></body></html>");
    WriteFile(serverRoot() + "/v1/worker.html",
              "<html><body><script>navigator.serviceWorker.register('/v1/worker.js');</script></body></html>");
    WriteFile(serverRoot() + "/v1/worker.js",
              "self.addEventListener('install', function (e) { e.waitUntil(new Promise(function () {"
              " function again() { fetch('/v1/feed?' + Math.random()).then(function (r) {"
              " var reader = r.body.getReader();"
              " function more() { return reader.read().then(function (d) { if (!d.done) return more(); }); }"
              " return more(); }).catch(function () {}).then(function () { setTimeout(again, 50); }); }"
              " again(); })); });");
    // Uploads without end: two loops of a script's, and a form that posts
    // 8 MiB to itself (and is answered with itself).
    WriteFile(serverRoot() + "/v1/uploads.html",
              "<html><body><script>function send() {"
              " return fetch('/v1/sink', {method: 'POST', body: new Uint8Array(4 << 20)}).then(send, send); }"
              " window.onload = function () { send(); send(); };</script></body></html>");
    WriteFile(serverRoot() + "/v1/form.html",
              "<html><body><form id=\"f\" method=\"post\" enctype=\"multipart/form-data\">"
              "<input type=\"hidden\" name=\"x\" id=\"x\"></form><script>window.onload = function () {"
              " document.getElementById('x').value = 'x'.repeat(8 << 20);"
              " document.getElementById('f').submit(); };</script></body></html>");
    WriteFile(serverRoot() + "/v1/trickle.png", std::string(1000, 'x'));
    WriteFile(serverRoot() + "/v1/pings/ping.html",
              "<html><body><script>navigator.serviceWorker.register('/v1/pings/ping.js');</script></body></html>");
    WriteFile(serverRoot() + "/v1/pings/ping.js",
              "self.addEventListener('install', function (e) { e.waitUntil(new Promise(function () {"
              " setInterval(function () { fetch('/v1/ping?' + Math.random()).catch(function () {}); }, 100); }));"
              " });");
    WriteFile(serverRoot() + "/v1/ping", "pong");
    // A web socket to the page's own server, the path its query names: it
    // counts what it takes in, and sends without end when asked to; and
    // pictures that hold their connections a second each.
    WriteFile(serverRoot() + "/v1/socket.html",
              "<html><body><script>var path = location.search.substring(1);"
              " window.socketBytes = 0; window.socketState = 'opening';"
              " var socket = new WebSocket('ws://' + location.host + '/v1/' + path);"
              " socket.binaryType = 'arraybuffer';"
              " function send() { if (socket.readyState !== 1) return;"
              " if (socket.bufferedAmount < (1 << 20)) socket.send(new Uint8Array(256 << 10)); "
              "setTimeout(send, 5); }"
              " socket.onopen = function () { window.socketState = 'open'; if (path === 'upload') send(); };"
              " socket.onmessage = function (e) { window.socketBytes += e.data.byteLength; };"
              " socket.onclose = function () { window.socketState = 'closed'; };"
              " function pictures(n) { for (var i = 0; i < n; ++i) {"
              " var p = new Image(); p.src = '/v1/held?' + i; document.body.appendChild(p); } }"
              "</script></body></html>");
    WriteFile(serverRoot() + "/v1/held", std::string(1000, 'x'));
    server_.SetRule("/v1/endless", "endless 64");
    server_.SetRule("/v1/large", "large 40");
    server_.SetRule("/v1/picture", "endless 1024 image/png");
    // Held back half a second, so that the fetches a page starts together
    // stream together.
    server_.SetRule("/v1/feed", "endless 64 application/octet-stream 500");
    server_.SetRule("/v1/piece", "blob 64");
    server_.SetRule("/v1/trickle.png", "trickle 1000");
    server_.SetRule("/v1/sink", "sink");
    server_.SetRule("/v1/form.html", "sink v1/form.html");
    server_.SetRule("/v1/stream", "socket 64");
    server_.SetRule("/v1/upload", "socket 1 1000");
    server_.SetRule("/v1/quiet", "socket 1 2000");
    server_.SetRule("/v1/held", "slow 1000");
    ASSERT_NO_FATAL_FAILURE(OpenOnTheGamesPage());
  }

  // The content window goes to the load's page, which is cut once the
  // panel's pages have brought 16 MiB; the cut is told for each of the
  // panel's windows, which are one opening, charged or not: the content
  // window stops loading and the busy strip gives way to the arrow, none of
  // the web engine's processes grows past its bound and they give back what
  // they took, and nothing more is asked of the server, which is not even
  // connected to once the cut is told. What the server has sent (to the
  // byte, by its own count) is the bound, the proxy's last read and at most
  // what waits in the buffers of the connections that were open (the
  // server's and the proxy's), of which there are never more than the
  // proxy's cap. Without its header and footer the panel closes by itself,
  // told, and its pages end: a page asked of the footer or a tab asked of
  // the content window does not load (its server is not even asked, nor
  // does the busy strip turn). Opened again, it goes on.
  void CutPastItsBytes(const Load& load) {
    SCOPED_TRACE(load.page);
    // How far past its bound a process may be seen before it is cut (it
    // grows between two looks), and what the processes may keep once the
    // page has gone.
    constexpr long kOvershootMiB = 256;
    constexpr long kKeptBoundMiB = 100;
    // What a connection may hold that the server has sent and the proxy not
    // read: the server asks for 64 KiB of send buffer and the proxy for its
    // receive buffer, which the system books twice each (a send buffer may
    // pass it by the one segment being added, 64 KiB on the loopback). Past
    // them the server may have sent the proxy's read that went past the
    // bound.
    constexpr long long kSegment = 64ll << 10;
    constexpr long long kServerSendBuffer = 128ll << 10;
    constexpr long long kConnectionBuffers =
        kServerSendBuffer + kSegment + 2ll * standin::kWebProxyReceiveBufferBytes;
    constexpr long long kLastRead = 64ll << 10;
    const size_t askedBefore = AnswersAskedFor(load.bringing);
    const size_t servedBefore = server_.Served(load.bringing).size();
    const size_t receivedBefore = server_.Received(load.bringing).size();
    const long before = test::webProcessesResidentKiB() / 1024;
    test::WebProcessesPeak peak;
    const std::string url = server_.Url(load.page);
    if (load.headerTrickles) {
      const size_t trickles = AnswersAskedFor("/v1/trickle.png");
      RunScript(header(), "var p = new Image(); p.src = '" + server_.Url("/v1/trickle.png") +
                              "'; document.body.appendChild(p);");
      ASSERT_TRUE(test::pumpUntil([&] {
        Frame(0);
        return AnswersAskedFor("/v1/trickle.png") > trickles;
      }));
    }
    {
      test::StderrCapture log;
      RunScript(content(), "location.href = 'x@goto(" + url + ")'");
      const std::string why = "': the pages of its opening brought more than 16 MiB\n";
      const std::vector<std::string> told = {"[web] cut the page '" + url + why,
                                             "[web] cut the page '" + SiteUrl("header.html") + why,
                                             "[web] cut the page '" + SiteUrl("footer.html") + why,
                                             kPanelClosesForTheCut};
      EXPECT_TRUE(test::pumpUntil(
          [&] {
            Frame(0);
            peak.sample();
            return std::all_of(told.begin(), told.end(), [&](const std::string& line) { return log.has(line); });
          },
          standin::kPageLoadSeconds + 30))
          << "not told for every window:\n"
          << log.text();
    }
    // The engine may have opened a connection it never used before the cut
    // (one made ready for the page's load, under load not ready in time):
    // only those the server took after the cut count.
    const int mark = server_.MarkConnections();
    ASSERT_GE(mark, 0);
    // Every answer has ended, and the page asks for nothing more.
    ASSERT_TRUE(test::pumpUntil([&] {
      Frame(0);
      const size_t asked = AnswersAskedFor(load.bringing) - askedBefore;
      return asked > 0 && server_.Served(load.bringing).size() - servedBefore == asked;
    }));
    const size_t asked = AnswersAskedFor(load.bringing);
    RunFor(1.0);
    EXPECT_EQ(AnswersAskedFor(load.bringing), asked) << "asked again after the cut";
    // What a page sends is counted before it goes on: the server has taken
    // no more than the bound.
    const std::vector<long long> served =
        load.sending ? server_.Received(load.bringing) : server_.Served(load.bringing);
    const size_t countedBefore = load.sending ? receivedBefore : servedBefore;
    long long bytes = 0;
    for (size_t i = countedBefore; i < served.size(); ++i) bytes += served[i];
    const long long inBuffers = static_cast<long long>(load.connections) * kConnectionBuffers;
    const long long allowed =
        static_cast<long long>(standin::kPageMaxBytes) + (load.sending ? 0 : kLastRead + inBuffers);
    std::printf("[ %s ] %s: %.2f MiB in %zu answers (at most %.2f MiB)\n",
                load.sending ? "received" : "served", load.page, static_cast<double>(bytes) / (1 << 20),
                served.size() - countedBefore, static_cast<double>(allowed) / (1 << 20));
    EXPECT_GT(bytes, static_cast<long long>(standin::kPageMaxBytes) - kLastRead - inBuffers);
    EXPECT_LE(bytes, allowed);
    EXPECT_LT(peak.largestMiB(), static_cast<long>(standin::kEngineProcessMaxBytes >> 20) + kOvershootMiB);
    Frame(0);
    EXPECT_EQ(device_.draws.back(), Draw(270, 301 - 320, 106, 46, 15, 9)) << "the arrow, no busy strip";
    const auto residentMiB = [] { return test::webProcessesResidentKiB() / 1024; };
    EXPECT_TRUE(test::pumpUntil([&] {
      Frame(0);
      return residentMiB() < before + kKeptBoundMiB;
    })) << residentMiB() << " MiB";

    {
      test::StderrCapture log;
      const std::string elsewhere = server_.Url("/v1/elsewhere.html");
      webWindowLoadURL(footer(), elsewhere.c_str());
      webWindowLoadURL(content(), "data/crossad/news.html");
      RunFor(0.5);
      EXPECT_FALSE(ServerWasAskedFor("/v1/elsewhere.html"));
      EXPECT_EQ(server_.ConnectionsTakenAfter(mark), 0u) << "connected to the server after the cut";
      KDboolean loading = 1;
      EXPECT_EQ(webWindowGetPropertybv(content(), KD_WEBWINDOWPROPERTY_LOADING, &loading), 0);
      EXPECT_FALSE(loading) << "the tab loads";
      EXPECT_FALSE(log.has("news.html")) << log.text();
      ASSERT_TRUE(test::pumpUntil([&] {
        Frame(0);
        return device_.draws.back() == Draw(270, 301 - 320, 106, 46, 15, 9);
      })) << "the arrow, no busy strip";
    }
    OpenAgainOnceOut();
  }
};

// One page for each way a page can bring bytes: a page that never ends, a
// page whose told length is 40 MiB, a picture that never ends, a script's
// request and fetch that never end (after the page has loaded), a page of
// many small pictures.
TEST_F(PanelBytesTest, APageIsCutPastItsBytesHoweverTheyComeAndThePanelGoesOn) {
  ASSERT_NO_FATAL_FAILURE(OpenOnTheEndlessPages());
  const Load loads[] = {
      {"/v1/endless", "/v1/endless", 1, false},
      {"/v1/large", "/v1/large", 1, false},
      {"/v1/picture.html", "/v1/picture", 1, false},
      {"/v1/request.html", "/v1/feed", 1, false},
      {"/v1/streams.html?1", "/v1/feed", 1, false},
      {"/v1/pieces.html", "/v1/piece", standin::kWebProxyMaxServerConnections, false},
  };
  for (const Load& load : loads) CutPastItsBytes(load);
}

// And for each way a page can send them: a script's uploads and a form,
// without end.
TEST_F(PanelBytesTest, APageIsCutPastWhatItSendsHoweverItSendsItAndThePanelGoesOn) {
  ASSERT_NO_FATAL_FAILURE(OpenOnTheEndlessPages());
  const Load loads[] = {
      {"/v1/uploads.html", "/v1/sink", 2, false, true},
      {"/v1/form.html", "/v1/form.html", 1, false, true},
  };
  for (const Load& load : loads) CutPastItsBytes(load);
}

// A web socket to the page's own server lives as long as its page keeps it
// open, however quiet, while the page's other loads wait their turn for a
// connection; its close ends it at the server. What comes and goes over one
// counts: one that brings or sends without end is cut with its opening.
TEST_F(PanelBytesTest, AWebSocketLivesUntilItsOpeningsBoundOrItsClose) {
  ASSERT_NO_FATAL_FAILURE(OpenOnTheEndlessPages());
  constexpr int kPictures = 12;
  RunScript(content(), "location.href = 'x@goto(" + server_.Url("/v1/socket.html?quiet") + ")'");
  ASSERT_TRUE(PumpUntilScript(content(), "window.socketState", "open"));
  // The server's first message has come, the next comes 2 s after it. The
  // pictures hold their connections a second each, more than the proxy lets
  // be open at once beside the socket's: some wait for room while the
  // socket is quiet, and the socket's connection is not the one closed for
  // them.
  ASSERT_TRUE(PumpUntilScript(content(), "String(window.socketBytes > 0)", "true"));
  RunScript(content(), "pictures(" + std::to_string(kPictures) + ")");
  ASSERT_TRUE(test::pumpUntil([&] {
    Frame(0);
    return server_.Served("/v1/held").size() >= kPictures;
  })) << "the pictures, which wait their turn";
  // The server's next message comes over the socket the pictures left open.
  EXPECT_TRUE(PumpUntilScript(content(), "String(window.socketBytes >= 2 * 1024)", "true")) << "a message since";
  EXPECT_EQ(RunScript(content(), "window.socketState"), "open");
  EXPECT_TRUE(server_.Served("/v1/quiet").empty()) << "the server's socket ended";
  RunScript(content(), "socket.close()");
  EXPECT_TRUE(test::pumpUntil([&] {
    Frame(0);
    return server_.Served("/v1/quiet").size() == 1;
  })) << "the server's socket did not end with the page's";
  CloseAndOpenAgain();

  const Load loads[] = {
      {"/v1/socket.html?stream", "/v1/stream", 1, false},
      {"/v1/socket.html?upload", "/v1/upload", 1, false, true},
  };
  for (const Load& load : loads) CutPastItsBytes(load);
}

// Loads that go on together or without their page: 4 and 16 script fetches
// that never end, from two names of the server, 16 such fetches kept alive
// past their page, and a worker of the page's that fetches them again and
// again while the header loads a picture a byte a second (so that the
// worker's bytes are charged to the header). Each is cut with its whole
// opening, and the server has sent past the bound no more than the buffers
// of the connections the proxy lets be open at once. A worker that fetches
// small answers again and again goes with the windows of its opening:
// opened again, the panel's new pages are not charged for it, as it asks
// the server nothing more.
TEST_F(PanelBytesTest, LoadsTogetherOrWithoutTheirPageAreCutWithTheWholeOpening) {
  ASSERT_NO_FATAL_FAILURE(OpenOnTheEndlessPages());
  constexpr size_t kCap = standin::kWebProxyMaxServerConnections;
  const Load loads[] = {
      {"/v1/streams.html?4", "/v1/feed", 4, false},
      {"/v1/streams.html?16", "/v1/feed", kCap, false},
      {"/v1/kept.html", "/v1/feed", kCap, false},
      {"/v1/worker.html", "/v1/feed", 1, true},
  };
  for (const Load& load : loads) CutPastItsBytes(load);

  RunScript(content(), "location.href = 'x@goto(" + server_.Url("/v1/pings/ping.html") + ")'");
  ASSERT_TRUE(test::pumpUntil([&] {
    Frame(0);
    return AnswersAskedFor("/v1/ping") >= 3;
  })) << "the worker fetches";
  CloseAndOpenAgain();
  const size_t pings = AnswersAskedFor("/v1/ping");
  RunFor(1.5);
  EXPECT_EQ(AnswersAskedFor("/v1/ping"), pings) << "the worker outlived its opening";
}

// A page whose script keeps more memory after it has loaded is cut when its
// web process grows past its bound, and the cut is told: the process ends
// there (seen by its size) and the panel goes on. The bound is lowered for
// the test, so that the machine need not give the process 768 MiB.
TEST_F(PanelPagesTest, APageThatGrowsAfterItLoadedIsCutAtItsProcessBound) {
  constexpr unsigned long long kBound = 384ull << 20;
  // How far past the bound the process may be seen (it grows about 40 MiB a
  // second, and is looked at every quarter of a second), and how far under
  // it the test may last have seen it.
  constexpr long kOvershootMiB = 96;
  constexpr long kUndershootMiB = 64;
  WriteFile(serverRoot() + "/v1/growing.html",
            "<html><head><title>Growing</title></head><body><script>window.onload = function () {"
            " var kept = []; setInterval(function () { var a = new Uint8Array(4 << 20); a.fill(1); kept.push(a); },"
            " 100); };</script></body></html>");
  standin::setEngineProcessMaxBytesForTesting(kBound);
  ASSERT_NO_FATAL_FAILURE(OpenOnTheGamesPage());
  const std::string url = server_.Url("/v1/growing.html");
  const auto largestWebProcessMiB = [] {
    long largest = 0;
    for (const test::WebProcess& process : test::webProcesses())
      if (process.name == "WPEWebProcess") largest = std::max(largest, process.residentKiB / 1024);
    return largest;
  };
  long largest = 0;
  bool told = false;
  {
    test::StderrCapture log;
    RunScript(content(), "location.href = 'x@goto(" + url + ")'");
    ASSERT_TRUE(PumpUntilScript(header(), "window.shownTitle", "Growing"));
    const std::string cut = "[web] cut the page '" + url + "': its web process took ";
    // Stops early when the process grows past the bound unhindered.
    test::pumpUntil(
        [&] {
          Frame(0);
          largest = std::max(largest, largestWebProcessMiB());
          told = log.has(cut);
          return told || largest > static_cast<long>(kBound >> 20) + kOvershootMiB;
        },
        60);
    EXPECT_TRUE(told) << "not told";
    // "... took N MiB, more than 384 MiB", N its size when it was ended.
    const std::string text = log.text();
    const size_t at = text.find(cut);
    if (at != std::string::npos) {
      const std::string rest = text.substr(at + cut.size(), text.find('\n', at) - at - cut.size());
      EXPECT_GT(std::atol(rest.c_str()), static_cast<long>(kBound >> 20)) << rest;
      EXPECT_EQ(rest.substr(rest.find(' ')), " MiB, more than 384 MiB") << rest;
    }
  }
  standin::setEngineProcessMaxBytesForTesting(standin::kEngineProcessMaxBytes);
  std::printf("[ web processes ] the page's grew to %ld MiB at most\n", largest);
  EXPECT_LT(largest, static_cast<long>(kBound >> 20) + kOvershootMiB);
  EXPECT_GT(largest, static_cast<long>(kBound >> 20) - kUndershootMiB) << "it grew to the bound";
  EXPECT_TRUE(test::pumpUntil([&] {
    Frame(0);
    return largestWebProcessMiB() < static_cast<long>(kBound >> 20) - kUndershootMiB;
  })) << "its process ended";
  Frame(0);
  EXPECT_EQ(device_.draws.back(), Draw(270, 301 - 320, 106, 46, 15, 9)) << "the arrow, no busy strip";
  RunScript(footer(), "location.href = 'x@tab(news.html)'");
  ASSERT_TRUE(WaitForContentPage("news.html"));
  ASSERT_TRUE(PumpUntilScript(header(), "window.shownTitle", "News"));
}

// The program going to the background ends the panel's pages at once,
// whether the panel is open or on its way out: no script of theirs runs
// there (a page that asks its server for something every 50 ms asks for
// nothing more) and the web engine's processes that are still there go.
// (On its way out the panel has ended its pages already, as its close
// began: how many of their processes are left by then is the machine's
// pace.) Back in the foreground the panel that was open closes by itself,
// told; its windows go once it is out, and it opens again anew.
TEST_F(PanelPagesTest, GoingToTheBackgroundEndsThePanelsPagesAtOnceOpenOrClosing) {
  // The requests that may still arrive once the pages ended (asked for
  // before, on their way), and how long the pages are watched.
  constexpr size_t kTicksOnTheirWay = 2;
  constexpr double kWatchedSeconds = 1.5;
  constexpr double kProcessesGoneSeconds = 5.0;
  WriteFile(serverRoot() + "/v1/ticking.html",
            "<html><head><title>Ticking</title></head><body><script>var ticks = 0; setInterval(function () {"
            " fetch('/v1/tick?' + (++ticks)).catch(function () {}); }, 50);</script></body></html>");
  ASSERT_NO_FATAL_FAILURE(OpenOnTheGamesPage());
  for (const bool closing : {false, true}) {
    SCOPED_TRACE(closing ? "on its way out" : "open");
    const size_t ticksBefore = AnswersAskedFor("/v1/tick");
    RunScript(content(), "location.href = 'x@goto(" + server_.Url("/v1/ticking.html") + ")'");
    ASSERT_TRUE(test::pumpUntil([&] {
      Frame(0);
      return AnswersAskedFor("/v1/tick") >= ticksBefore + 3;
    }));
    if (closing) {
      panel_->Show(false);
      Frame(40);
      // On its way out: its close has begun, it still shows.
      ASSERT_GT(panel_->GetShowProgress(), 0);
      ASSERT_LT(panel_->GetShowProgress(), 100);
    }
    // What the background finds: the open panel's pages run.
    const std::vector<test::WebProcess> running = test::webProcesses();
    if (!closing) ASSERT_FALSE(running.empty());
    std::printf("[ web processes ] %zu still there as the program leaves\n", running.size());
    const auto stillRunning = [&running] {
      size_t left = 0;
      for (const test::WebProcess& process : test::webProcesses())
        for (const test::WebProcess& was : running) left += process.pid == was.pid ? 1 : 0;
      return left;
    };
    // The game is held in the host while the program is in the background:
    // the host's own timers look at the pages and bring the game back.
    const size_t ticksAtTheEnd = AnswersAskedFor("/v1/tick");
    size_t ticksAfter = 0;
    size_t left = 0;
    bool back = false;
    const double gone = standin::uptimeSeconds() + kWatchedSeconds + kProcessesGoneSeconds;
    std::function<void()> look = [&] {
      left = stillRunning();
      if (left > 0 && standin::uptimeSeconds() < gone) {
        standin::scheduleTimer(0.05, look);
        return;
      }
      back = true;
      test::queue(standin::HostInput::Kind::kEnterForeground);
    };
    standin::scheduleTimer(kWatchedSeconds, [&] {
      ticksAfter = AnswersAskedFor("/v1/tick");
      look();
    });
    test::StderrCapture log;
    test::queue(standin::HostInput::Kind::kEnterBackground);
    ASSERT_TRUE(test::pumpUntil([&] { return back && !standin::applicationInBackground(); }, 30));
    EXPECT_GT(ticksAfter, 0u) << "never looked";
    EXPECT_LE(ticksAfter, ticksAtTheEnd + kTicksOnTheirWay) << "the pages went on";
    EXPECT_EQ(left, 0u) << "of the engine's processes still run";
    ASSERT_NO_FATAL_FAILURE(OpenAgainOnceOut());
    if (!closing) EXPECT_TRUE(log.has(kPanelClosesForTheCut));
  }
}

// However the panel closes, its pages end as it starts to slide out: only
// their last pictures slide out. A site page that asks the server for a
// picture every 50 ms asks for nothing more, and from then on tells the
// panel nothing (its callback is asked nothing), nor does the panel follow
// anything it asked for: the page's command to go to the server's page,
// due as the panel closes, loads nothing and runs no script. The web
// engine's processes are gone within 5 s, while the windows still slide out.
// The panel is held on its way out meanwhile (its clock stands).
enum class PanelEnding { kGrip, kFootersClose, kPagesExit, kGamesClose, kCutForBytes, kKilledProcess };

struct PanelEndingCase {
  const char* name;
  const char* what;
  PanelEnding ending;
};

const PanelEndingCase kPanelEndings[] = {
    {"Grip", "the grip tapped", PanelEnding::kGrip},
    {"FootersClose", "the footer's Close", PanelEnding::kFootersClose},
    {"PagesExit", "the page's own exit", PanelEnding::kPagesExit},
    {"GamesClose", "the game closing it", PanelEnding::kGamesClose},
    // The panel closes by itself, told.
    {"CutForBytes", "a cut for the pages' bytes", PanelEnding::kCutForBytes},
    {"KilledProcess", "the web process of the header and footer killed", PanelEnding::kKilledProcess},
};

class PanelEndingsTest : public PanelPagesTest, public ::testing::WithParamInterface<PanelEndingCase> {};

TEST_P(PanelEndingsTest, ThePanelsPagesEndAsItStartsToClose) {
  constexpr size_t kTicksOnTheirWay = 2;
  constexpr double kWatchedSeconds = 1.5;
  constexpr double kProcessesGoneSeconds = 5.0;
  const PanelEndingCase& c = GetParam();
  SCOPED_TRACE(c.what);
  server_.SetRule("/v1/endless", "endless 64");
  ASSERT_NO_FATAL_FAILURE(OpenOnTheGamesPage());
  RunScript(content(), "location.href = 'x@tab(ticker.html)'");
  const size_t ticksBefore = AnswersAskedFor("/v1/tick");
  ASSERT_TRUE(test::pumpUntil([&] {
    Frame(0);
    return AnswersAskedFor("/v1/tick") >= ticksBefore + 3;
  }));
  if (c.ending == PanelEnding::kKilledProcess) RunScript(content(), "grow(); 'grown'");
  const std::vector<test::WebProcess> running = test::webProcesses();
  ASSERT_FALSE(running.empty());
  test::StderrCapture log;
  // (A cut must come before the page's command takes it elsewhere.)
  if (c.ending != PanelEnding::kCutForBytes) RunScript(content(), "leave(); 'leaving'");
  switch (c.ending) {
    case PanelEnding::kGrip:
      EXPECT_TRUE(panel_->TouchDown(240, 2));
      EXPECT_TRUE(panel_->TouchUp(240, 2));
      break;
    case PanelEnding::kFootersClose:
      RunScript(footer(), "document.getElementById('close').click(); 'closing'");
      break;
    case PanelEnding::kPagesExit:
      RunScript(content(), "document.getElementById('exit').click(); 'closing'");
      break;
    case PanelEnding::kGamesClose:
      panel_->Show(false);
      break;
    case PanelEnding::kCutForBytes:
      RunScript(content(), "new Image().src = '" + server_.Url("/v1/endless") + "'; 'cutting'");
      break;
    case PanelEnding::kKilledProcess: {
      // The content page's process is the largest: every other goes.
      const test::WebProcess* largest = nullptr;
      for (const test::WebProcess& process : running)
        if (process.name == "WPEWebProcess" && (!largest || process.residentKiB > largest->residentKiB))
          largest = &process;
      ASSERT_NE(largest, nullptr);
      for (const test::WebProcess& process : running)
        if (process.name == "WPEWebProcess" && process.pid != largest->pid) kill(process.pid, SIGKILL);
      break;
    }
  }
  ASSERT_TRUE(test::pumpUntil([&] {
    Frame(0);
    return panel_->IsClosing();
  }));
  const size_t ticksAtTheEnd = AnswersAskedFor("/v1/tick");
  const size_t askedAtTheEnd = Recorded().navigations.size();
  const size_t loadsAtTheEnd = Recorded().loads.size();
  const size_t scriptsAtTheEnd = Recorded().scripts.size();
  const size_t followedAtTheEnd = AnswersAskedFor("/v1/followed.html");
  RunFor(kWatchedSeconds);
  EXPECT_GT(panel_->GetShowProgress(), 0) << "held on its way out";
  EXPECT_LE(AnswersAskedFor("/v1/tick"), ticksAtTheEnd + kTicksOnTheirWay) << "the page went on";
  EXPECT_EQ(Recorded().navigations.size(), askedAtTheEnd) << "the page told the panel";
  EXPECT_EQ(Recorded().loads.size(), loadsAtTheEnd) << "the panel followed the page";
  EXPECT_EQ(Recorded().scripts.size(), scriptsAtTheEnd) << "the panel followed the page";
  EXPECT_EQ(AnswersAskedFor("/v1/followed.html"), followedAtTheEnd) << "the panel followed the page";
  const auto stillRunning = [&running] {
    size_t left = 0;
    for (const test::WebProcess& process : test::webProcesses())
      for (const test::WebProcess& was : running) left += process.pid == was.pid ? 1 : 0;
    return left;
  };
  const double gone = standin::uptimeSeconds() + kProcessesGoneSeconds;
  while (stillRunning() > 0 && standin::uptimeSeconds() < gone) RunFor(0.05);
  EXPECT_EQ(stillRunning(), 0u) << "of the engine's processes still run";
  EXPECT_EQ(Recorded().live.size(), 3u) << "the windows stay while the panel slides out";
  EXPECT_EQ(log.has(kPanelClosesForTheCut),
            c.ending == PanelEnding::kCutForBytes || c.ending == PanelEnding::kKilledProcess);
  // Opened again, the panel goes on.
  ASSERT_NO_FATAL_FAILURE(OpenAgainOnceOut());
}

INSTANTIATE_TEST_SUITE_P(Endings, PanelEndingsTest, ::testing::ValuesIn(kPanelEndings),
                         [](const ::testing::TestParamInfo<PanelEndingCase>& info) { return info.param.name; });

// A page that never finishes (its server sends it a byte at a time), and
// moves on after 30 s to another such page, is cut when the time the
// panel's pages may spend loading is up, 60 s after its load began at most,
// and so are the header's and footer's, loaded long before: the content
// window stops loading, and the panel closes by itself, told. Opened again,
// it goes on.
TEST_F(PanelPagesTest, APageThatNeverFinishesIsCutWhenItsTimeIsUp) {
  // How late the cut may come (the timer's and the machine's delays).
  constexpr double kLateSeconds = 10.0;
  const std::string never = std::string(100000, 'x') + "</body></html>";
  WriteFile(serverRoot() + "/v1/slow.html",
            "<html><head><script>setTimeout(function () { location.href = '/v1/slower.html'; }, 30000);"
            "</script></head><body>" +
                never);
  WriteFile(serverRoot() + "/v1/slower.html", "<html><body>" + never);
  server_.SetRule("/v1/slow.html", "trickle 10");
  server_.SetRule("/v1/slower.html", "trickle 10");
  ASSERT_NO_FATAL_FAILURE(OpenOnTheGamesPage());
  {
    test::StderrCapture log;
    const double start = standin::uptimeSeconds();
    RunScript(content(), "location.href = 'x@goto(" + server_.Url("/v1/slow.html") + ")'");
    const std::string why = "': the pages of its opening loaded for more than 60 s\n";
    const std::string told = "[web] cut the page '" + server_.Url("/v1/slower.html") + why;
    EXPECT_TRUE(test::pumpUntil(
        [&] {
          Frame(0);
          return log.has(told);
        },
        standin::kPageLoadSeconds + 60));
    for (const char* window : {"header.html", "footer.html"}) {
      EXPECT_TRUE(test::pumpUntil([&] {
        Frame(0);
        return log.has("[web] cut the page '" + SiteUrl(window) + why);
      })) << window;
    }
    const double took = standin::uptimeSeconds() - start;
    std::printf("[ cut ] %.1f s after the first slow page was asked for\n", took);
    EXPECT_LT(took, standin::kPageLoadSeconds + kLateSeconds);
    EXPECT_TRUE(test::pumpUntil([&] {
      Frame(0);
      return log.has(kPanelClosesForTheCut);
    }));
  }
  EXPECT_TRUE(test::pumpUntil([&] {
    Frame(0);
    KDboolean loading = 1;
    webWindowGetPropertybv(content(), KD_WEBWINDOWPROPERTY_LOADING, &loading);
    return !loading;
  })) << "still loading";
  OpenAgainOnceOut();
}

}  // namespace

namespace {

// With no server set, the pages downloaded at an earlier start are shown, and
// the update check ends at once without holding anything up.
TEST_F(PanelPagesTest, WithoutAServerThePagesAlreadyDownloadedAreShown) {
  crossad::CUpdateService::Destroy();
  server_.Stop();
  ForgetServer();
  std::filesystem::copy(
      serverRoot() + "/v1", dataDir() + "/crossad",
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  crossad::CUpdateService* service = crossad::CUpdateService::Instance(crossad::kActiveSitePath);
  ASSERT_NE(service, nullptr);
  panel_ = new crossad::CMoreGamesUI(&device_, crossad::kActiveSitePath, crossad_test::TestServices());
  EXPECT_EQ(device_.liveImages, 1) << "the sheet of the site that is there";
  panel_->Update();
  ASSERT_TRUE(test::pumpUntil([&] { return service->GetState() == crossad::CUpdateService::kIdle; }));
  OpenAndLoad();
  SlideIn();
  ASSERT_TRUE(PumpUntilScript(header(), "window.shownTitle", kGamesTitle));
}

}  // namespace
