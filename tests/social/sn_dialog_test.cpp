// The web dialogs against pages of the loopback network: log-in to a saved
// and resumed session, cancel, refused navigation, the permission detour and
// the feed story's fields.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/kd_platform.h"
#include "social/sn_login_dialog.h"
#include "social/sn_permission_dialog.h"
#include "social/sn_session.h"
#include "social/sn_stream_dialog.h"
#include "standin/application.h"
#include "standin/held_secrets.h"
#include "standin/run_loop.h"
#include "standin/url_connection.h"
#include "tests/crossad/download_pages.h"
#include "tests/platform/host_window.h"
#include "tests/social/content_bundle.h"
#include "tests/social/social_env.h"
#include "tests/support/listening_sockets.h"
#include "tests/support/pump_until.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/url_recorder.h"
#include "tests/support/user_folders.h"
#include "tests/support/web_processes.h"

namespace {

using social_test::Network;
using social_test::RecordingSessionDelegate;

constexpr double kDialogLimitSeconds = 30.0;
// How long into a dialog's pop-in its watcher's looks are timed, and the
// longest pause between two looks that cannot step over the overshoot.
constexpr double kPopInWatched = 0.4;
constexpr double kDenseEnough = 0.04;

struct RecordingDialogDelegate : social::SNDialogDelegate {
  std::vector<std::string> heard;
  std::vector<std::string> externalAsked;
  bool openOutside = false;
  void dialogDidSucceed(social::SNDialog&) override { heard.push_back("succeeded"); }
  void dialogDidCancel(social::SNDialog&) override { heard.push_back("cancelled"); }
  void dialogDidFailWithError(social::SNDialog&, const social::SNError& error) override {
    heard.push_back("failed " + std::to_string(error.code) + " " + error.description);
  }
  bool dialogShouldOpenURLInExternalBrowser(social::SNDialog&, const std::string& url) override {
    externalAsked.push_back(url);
    return openOutside;
  }
};

// A page that runs `script` once loaded.
std::string page(const std::string& title, const std::string& body, const std::string& script) {
  return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body>" + body +
         "<script>window.onload = function () { setTimeout(function () {" + script +
         "}, 50); };</script></body></html>";
}

std::string redirectTo(const std::string& url) {
  return "location.href = '" + url + "';";
}

const char* const kSessionAnswer =
    "<auth_getSession_response><uid>1234</uid><session_key>sk-1</session_key><secret>ss-1</secret>"
    "<expires>0</expires></auth_getSession_response>";

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(network_.ok());
    mkdir((network_.root() + "/connect").c_str(), 0700);
    social_test::clearSavedSession();
    session_ = std::make_unique<social::SNSession>("the-key", "app-secret", "");
    session_->addDelegate(&sessionDelegate_);
  }
  // Shows the dialog and waits until it ends. The game is held in the host
  // while it is shown; a timer cancels a dialog that never ends, which fails
  // the test: the dialog ended by itself or by what the test did.
  void showAndWait(social::SNDialog& dialog, const std::function<void()>& whileShown = {},
                   double limitSeconds = kDialogLimitSeconds) {
    dialog.setDelegate(&dialogDelegate_);
    bool limitReached = false;
    const standin::TimerId limit = standin::scheduleTimer(limitSeconds, [&] {
      limitReached = true;
      dialog.cancel();
    });
    dialog.show();
    if (whileShown) whileShown();
    EXPECT_EQ(uikitBusyCount, 1) << "the game keeps yielding while the dialog shows";
    EXPECT_TRUE(test::pumpUntil([&] { return !dialogDelegate_.heard.empty(); }, limitSeconds + 5));
    standin::cancelTimer(limit);
    EXPECT_FALSE(limitReached) << "the dialog was still open after " << limitSeconds << " s";
    EXPECT_EQ(uikitBusyCount, 0);
  }
  std::vector<crossad_test::RecordedRequest> requestsTo(const std::string& pathStart) {
    std::vector<crossad_test::RecordedRequest> found;
    for (const auto& request : network_.requests())
      if (request.path.rfind(pathStart, 0) == 0) found.push_back(request);
    return found;
  }

  Network network_;
  std::unique_ptr<social::SNSession> session_;
  RecordingSessionDelegate sessionDelegate_;
  RecordingDialogDelegate dialogDelegate_;
};

// The page's title is the network's text shown to the player: a value the
// session holds stands masked there.
TEST_F(DialogTest, ThePagesTitleShowsNoSecretOfTheSession) {
  session_->begin(1234, "sk-1", std::string("ss-1"), std::nullopt);
  network_.writeFile("login.php", page("Log in with sk-1 and the-key", "", redirectTo("snconnect:cancel")));
  social::SNLoginDialog dialog(session_.get());
  showAndWait(dialog);
  EXPECT_EQ(dialogDelegate_.heard, (std::vector<std::string>{"cancelled"}));
  EXPECT_EQ(dialog.title(), "Log in with [session key] and [app key]");
}

TEST_F(DialogTest, LogInGetsASessionThatIsSavedAndResumedAfterARestart) {
  network_.writeFile("login.php",
                     page("Log in", "<input id=\"email\">", redirectTo("snconnect://success?auth_token=abc123&x=1")));
  network_.answerRest(kSessionAnswer);
  social::SNLoginDialog dialog(session_.get());
  showAndWait(dialog);
  EXPECT_EQ(dialogDelegate_.heard, (std::vector<std::string>{"succeeded"}));
  EXPECT_EQ(sessionDelegate_.heard, (std::vector<std::string>{"login 1234"}));
  EXPECT_EQ(dialog.title(), "Log in");
  EXPECT_TRUE(session_->isConnected());
  EXPECT_EQ(session_->sessionSecret(), "ss-1");
  EXPECT_EQ(session_->expirationDate(), std::nullopt) << "expires 0 is a session that does not expire";

  const auto pages = requestsTo("/login.php");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].path,
            "/login.php?api_key=the-key&connect_display=touch&next=snconnect%3A%2F%2Fsuccess&snconnect=1");
  const auto calls = requestsTo("/restserver.php");
  ASSERT_EQ(calls.size(), 1u);
  auto fields = Network::formFields(calls[0].body);
  EXPECT_EQ(fields["method"], "social.auth.getSession");
  EXPECT_EQ(fields["auth_token"], "abc123");
  EXPECT_EQ(fields.count("generate_session_secret"), 0u) << "the application has its secret";

  // The next start of the game resumes the saved session.
  RecordingSessionDelegate later;
  social::SNSession restarted("the-key", "app-secret", "");
  restarted.addDelegate(&later);
  EXPECT_TRUE(restarted.resume());
  EXPECT_EQ(restarted.sessionKey(), "sk-1");
  EXPECT_EQ(later.heard, (std::vector<std::string>{"login 1234"}));
}

// The page's "snconnect:cancel" ends the log-in without a session, also
// after a load of the page that a new navigation cut short (the engine
// reports that load as interrupted, which is no failure of the dialog). The
// new navigation starts once the server holds the slow page's request, so
// that the load it cuts short was under way however busy the machine is.
TEST_F(DialogTest, CancelOnThePageEndsTheLogInWithoutASession) {
  const std::string slow = "https://" + network_.host() + "/slow.html";
  const std::string cancelPage = "https://" + network_.host() + "/cancel.html";
  network_.writeFile("slow.html", page("Slow", "", ""));
  network_.server().SetRule("/slow.html", "slow 5000");
  network_.writeFile("cancel.html", page("Cancel", "", redirectTo("snconnect:cancel")));
  const struct {
    const char* what;
    std::string script;
    const char* cutShort;  // the page whose load the next one cuts short
  } cases[] = {
      {"cancel at once", redirectTo("snconnect:cancel"), nullptr},
      {"cancel after a load cut short", redirectTo(slow), "/slow.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    network_.writeFile("login.php", page("Log in", "", c.script));
    dialogDelegate_.heard.clear();
    sessionDelegate_.heard.clear();
    social::SNLoginDialog dialog(session_.get());
    // The host's own timer goes on to the cancel page once the slow one is asked for.
    standin::TimerId pending = 0;
    std::function<void()> cutWhenAsked = [&] {
      pending = 0;
      if (!dialog.isShown()) return;
      if (!requestsTo(c.cutShort).empty()) {
        dialog.webView()->evaluateScript(redirectTo(cancelPage) + " 'going'");
        return;
      }
      pending = standin::scheduleTimer(0.05, cutWhenAsked);
    };
    showAndWait(dialog, [&] {
      if (c.cutShort) cutWhenAsked();
    });
    if (pending) standin::cancelTimer(pending);
    EXPECT_EQ(dialogDelegate_.heard, (std::vector<std::string>{"cancelled"}));
    EXPECT_EQ(sessionDelegate_.heard, (std::vector<std::string>{"not logged in"}));
    EXPECT_FALSE(session_->isConnected());
    EXPECT_TRUE(requestsTo("/restserver.php").empty());
    if (c.cutShort) EXPECT_EQ(requestsTo(c.cutShort).size(), 1u) << "the cut load was asked for";
  }
}

TEST_F(DialogTest, OnlyTheNetworksOwnPagesLoadInside) {
  network_.writeFile("login.php",
                     page("Log in", "<a id=\"away\" href=\"https://elsewhere.invalid/x\">away</a>",
                          "document.getElementById('away').click();"
                          "setTimeout(function () { location.href = 'https://elsewhere.invalid/y'; }, 100);"
                          "setTimeout(function () { location.href = 'snconnect:cancel'; }, 400);"));
  social::SNLoginDialog dialog(session_.get());
  showAndWait(dialog);
  EXPECT_TRUE(dialogDelegate_.externalAsked.empty())
      << "a link the page clicks itself is offered to no browser, a page's own jump is refused";
  EXPECT_EQ(dialogDelegate_.heard, (std::vector<std::string>{"cancelled"}))
      << "refused navigation does not end the dialog";
}

// Taps an element of the dialog's page where the screen shows it.
void tapElement(social::SNDialog& dialog, const std::string& id) {
  const std::string at = dialog.webView()->evaluateScript(
      "(function () { var r = document.getElementById('" + id +
      "').getBoundingClientRect(); return Math.round(r.left + r.width / 2) + ',' + "
      "Math.round(r.top + r.height / 2); })()");
  const size_t comma = at.find(',');
  ASSERT_NE(comma, std::string::npos) << at;
  const standin::Rect frame = dialog.frame();
  const standin::Rect area = dialog.frameView()->webArea();
  const float x = frame.x + area.x + std::stof(at.substr(0, comma));
  const float y = frame.y + area.y + std::stof(at.substr(comma + 1));
  test::queue(standin::HostInput::Kind::kTouchBegan, 0, x, y);
  test::queue(standin::HostInput::Kind::kTouchEnded, 0, x, y);
}

// A link opens outside only on the player's own tap, one address a tap: a
// page whose script clicks its twenty links opens nothing; a tapped link
// opens, and the twenty its handler clicks after it do not.
TEST_F(DialogTest, OnlyThePlayersTapOpensALinkOutsideOneATap) {
  test::HostWindow host;
  al_test::RecordedUrls opened;
  std::string links =
      "<a id=\"tapped\" href=\"https://elsewhere.invalid/tapped\" "
      "style=\"display:block;font-size:40px\" onclick=\"setTimeout(function () { "
      "clickAll(); location.href = 'snconnect:cancel'; }, 50)\">tap here</a>";
  for (int i = 0; i < 20; ++i)
    links += "<a class=\"away\" href=\"https://elsewhere.invalid/" + std::to_string(i) + "\">" +
             std::to_string(i) + "</a> ";
  network_.writeFile(
      "login.php",
      page("Links",
           links + "<script>function clickAll() { var all = document.getElementsByClassName('away');"
                   " for (var i = 0; i < all.length; ++i) all[i].click(); }</script>",
           "clickAll(); window.clickedAll = true;"));
  dialogDelegate_.openOutside = true;
  social::SNLoginDialog dialog(session_.get());
  dialog.setDelegate(&dialogDelegate_);
  dialog.show();
  // While the dialog is shown the game is held in the host: the host's own
  // timer taps once the page has clicked its links.
  bool tapped = false;
  const double deadline = standin::uptimeSeconds() + kDialogLimitSeconds;
  standin::TimerId pending = 0;
  std::function<void()> watch = [&] {
    pending = 0;
    if (!dialog.isShown()) return;
    if (!tapped && dialog.frameView()->scale() == 1.0f &&
        dialog.webView()->evaluateScript("String(window.clickedAll === true)") == "true") {
      tapElement(dialog, "tapped");
      tapped = true;
    }
    if (standin::uptimeSeconds() > deadline) {
      dialog.cancel();
      return;
    }
    pending = standin::scheduleTimer(0.05, watch);
  };
  pending = standin::scheduleTimer(0.05, watch);
  EXPECT_TRUE(test::pumpUntil([&] { return !dialogDelegate_.heard.empty(); }, kDialogLimitSeconds + 5));
  if (pending) standin::cancelTimer(pending);
  EXPECT_TRUE(tapped);
  EXPECT_EQ(opened.Get(), std::vector<std::string>{"https://elsewhere.invalid/tapped"});
  EXPECT_EQ(dialogDelegate_.externalAsked, std::vector<std::string>{"https://elsewhere.invalid/tapped"});
  EXPECT_EQ(dialogDelegate_.heard, (std::vector<std::string>{"cancelled"}));
}

TEST_F(DialogTest, AnAnswerWithoutASessionIsAnErrorNotAHalfSession) {
  network_.writeFile("login.php", page("Log in", "", redirectTo("snconnect://success?auth_token=t")));
  network_.answerRest("<auth_getSession_response><uid>0</uid></auth_getSession_response>");
  social::SNLoginDialog dialog(session_.get());
  showAndWait(dialog);
  ASSERT_EQ(dialogDelegate_.heard.size(), 1u);
  EXPECT_EQ(dialogDelegate_.heard[0].rfind("failed", 0), 0u);
  EXPECT_FALSE(session_->isConnected());
}

TEST_F(DialogTest, OfflineAccessIsFollowedByANewLogIn) {
  session_->begin(1234, "sk-0", std::nullopt, std::nullopt);
  network_.writeFile("connect/prompt_permission.php", page("Allow", "", redirectTo("snconnect:success")));
  network_.writeFile("login.php", page("Log in", "", redirectTo("snconnect://success?auth_token=again")));
  network_.answerRest(kSessionAnswer);
  social::SNPermissionDialog dialog(session_.get());
  dialog.setPermission("offline_access");
  showAndWait(dialog);
  EXPECT_EQ(dialogDelegate_.heard, (std::vector<std::string>{"succeeded"}));
  EXPECT_EQ(session_->sessionKey(), "sk-1");
  const auto prompts = requestsTo("/connect/prompt_permission.php");
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_NE(prompts[0].path.find("ext_perm=offline_access"), std::string::npos);
  EXPECT_NE(prompts[0].path.find("session_key=sk-0"), std::string::npos);
  EXPECT_EQ(requestsTo("/login.php").size(), 1u);
}

TEST_F(DialogTest, AFeedStoryCarriesEveryField) {
  session_->begin(1234, "sk-1", std::string("ss-1"), std::nullopt);
  network_.writeFile("feed_done.html", page("Published", "", redirectTo("snconnect:success")));
  network_.server().SetRule("/connect/prompt_feed.php", "reply feed_done.html");
  social::SNStreamDialog dialog(session_.get());
  dialog.setAttachment("{\"name\":\"Found the lantern\",\"caption\":\"a & b\"}");
  dialog.setActionLinks("[{\"text\":\"Play\",\"href\":\"https://example.invalid/\"}]");
  dialog.setUserMessagePrompt("Tell your friends");
  showAndWait(dialog);
  EXPECT_EQ(dialogDelegate_.heard, (std::vector<std::string>{"succeeded"}));
  const auto posts = requestsTo("/connect/prompt_feed.php");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].method, "POST");
  EXPECT_EQ(posts[0].path, "/connect/prompt_feed.php?display=touch");
  auto fields = Network::formFields(posts[0].body);
  EXPECT_EQ(fields, (std::map<std::string, std::string>{
                        {"api_key", "the-key"},
                        {"session_key", "sk-1"},
                        {"preview", "1"},
                        {"callback", "snconnect:success"},
                        {"cancel", "snconnect:cancel"},
                        {"attachment", "{\"name\":\"Found the lantern\",\"caption\":\"a & b\"}"},
                        {"action_links", "[{\"text\":\"Play\",\"href\":\"https://example.invalid/\"}]"},
                        {"target_id", ""},
                        {"user_message_prompt", "Tell your friends"}}));
}

// The delegate may delete the dialog when it hears how it ended, also when
// the page ended it from inside one of the web engine's calls: a cancel while
// the page is parsed, in its load handler (the dialog is then busy with the
// loaded page), or while the dialog reads the page's title.
TEST_F(DialogTest, TheDelegateMayDeleteTheDialogThePageEnded) {
  struct DeletingDelegate : social::SNDialogDelegate {
    std::unique_ptr<social::SNDialog> dialog;
    int cancelled = 0;
    void dialogDidCancel(social::SNDialog&) override {
      ++cancelled;
      dialog.reset();
    }
  };
  const std::string cancel = redirectTo("snconnect:cancel");
  for (const std::string& script :
       {cancel, "window.onload = function () {" + cancel + "};",
        "Object.defineProperty(document, 'title', {get: function () {" + cancel + " return 'Log in'; }});"}) {
    SCOPED_TRACE(script);
    network_.writeFile("login.php", "<!DOCTYPE html><html><head><title>Log in</title></head><body><script>" +
                                        script + "</script></body></html>");
    DeletingDelegate deleting;
    deleting.dialog = std::make_unique<social::SNLoginDialog>(session_.get());
    deleting.dialog->setDelegate(&deleting);
    deleting.dialog->show();
    EXPECT_TRUE(test::pumpUntil([&] { return deleting.cancelled > 0; }, kDialogLimitSeconds));
    EXPECT_EQ(deleting.dialog, nullptr);
    EXPECT_EQ(uikitBusyCount, 0);
    // The engine ends what it was doing when the page went.
    for (int i = 0; i < 100; ++i) kdPumpEvents();
  }
}

// A session delegate may delete the log-in dialog when it hears of the
// log-in, before the dialog has finished: the dialog does nothing more.
TEST_F(DialogTest, ASessionDelegateMayDeleteTheLogInDialog) {
  struct Deleting : social::SNSessionDelegate {
    std::unique_ptr<social::SNLoginDialog> dialog;
    int heard = 0;
    void sessionDidLogin(social::SNSession&, std::uint64_t) override {
      ++heard;
      dialog.reset();
    }
  };
  network_.writeFile("login.php", page("Log in", "", redirectTo("snconnect://success?auth_token=abc")));
  network_.answerRest(kSessionAnswer);
  Deleting deleting;
  session_->addDelegate(&deleting);
  deleting.dialog = std::make_unique<social::SNLoginDialog>(session_.get());
  deleting.dialog->setDelegate(&dialogDelegate_);
  deleting.dialog->show();
  EXPECT_TRUE(test::pumpUntil([&] { return deleting.heard > 0; }, kDialogLimitSeconds));
  EXPECT_EQ(deleting.dialog, nullptr);
  EXPECT_TRUE(session_->isConnected());
  EXPECT_EQ(uikitBusyCount, 0);
  for (int i = 0; i < 50; ++i) kdPumpEvents();
  session_->removeDelegate(&deleting);
}

// The auth token goes to a session proxy over https only: a plain-http proxy
// fails the log-in and is never asked.
TEST_F(DialogTest, TheSessionProxyIsHttpsOnly) {
  char pattern[] = "/tmp/social_plain_XXXXXX";
  const std::string plainRoot = mkdtemp(pattern);
  crossad_test::LoopbackServer plain;
  ASSERT_TRUE(plain.Start(plainRoot));
  network_.writeFile("login.php", page("Log in", "", redirectTo("snconnect://success?auth_token=abc")));
  network_.writeFile("proxy", kSessionAnswer);
  for (const bool secure : {false, true}) {
    SCOPED_TRACE(secure ? "https" : "http");
    social::SNSession proxied("the-key", "", secure ? "https://" + network_.host() + "/proxy" : plain.Url("/proxy"));
    RecordingDialogDelegate heard;
    social::SNLoginDialog dialog(&proxied);
    dialog.setDelegate(&heard);
    dialog.show();
    ASSERT_TRUE(test::pumpUntil([&] { return !heard.heard.empty(); }, kDialogLimitSeconds));
    if (secure) {
      EXPECT_EQ(heard.heard, (std::vector<std::string>{"succeeded"}));
      EXPECT_TRUE(proxied.isConnected());
      EXPECT_EQ(requestsTo("/proxy").size(), 1u);
    } else {
      EXPECT_EQ(heard.heard.at(0).rfind("failed 3 ", 0), 0u) << heard.heard.at(0);
      EXPECT_FALSE(proxied.isConnected());
    }
  }
  EXPECT_TRUE(plain.Requests().empty()) << "the token went out in clear";
  plain.Stop();
  std::system(("rm -rf '" + plainRoot + "'").c_str());
}

// A page the server sends to plain http, or to a host outside the network,
// fails the dialog with the network error instead of leaving it waiting.
TEST_F(DialogTest, APageSentElsewhereFailsTheDialog) {
  const struct {
    std::string target;
    std::string heard;
  } cases[] = {
      {"http://" + network_.host() + "/login.php", "failed -1022 "},
      {"https://elsewhere.invalid/login.php", "failed -1 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    network_.server().SetRule("/login.php", "redirect " + c.target);
    dialogDelegate_.heard.clear();
    social::SNLoginDialog dialog(session_.get());
    showAndWait(dialog);
    ASSERT_EQ(dialogDelegate_.heard.size(), 1u);
    EXPECT_EQ(dialogDelegate_.heard[0].rfind(c.heard, 0), 0u) << dialogDelegate_.heard[0];
  }
}

// A certificate trusted through the settings is trusted by its own dialog
// alone: a later dialog of a session without it refuses that server.
TEST_F(DialogTest, ATrustedCertificateStaysWithItsDialog) {
  network_.writeFile("login.php", page("Log in", "", redirectTo("snconnect:cancel")));
  {
    social::SNLoginDialog dialog(session_.get());
    showAndWait(dialog);
    EXPECT_EQ(dialogDelegate_.heard, (std::vector<std::string>{"cancelled"})) << "its page loaded";
  }
  unsetenv("KD_SN_CA_FILE");
  social::SNSession untrusting("the-key", "app-secret", "");
  dialogDelegate_.heard.clear();
  social::SNLoginDialog later(&untrusting);
  showAndWait(later);
  ASSERT_EQ(dialogDelegate_.heard.size(), 1u);
  EXPECT_EQ(dialogDelegate_.heard[0].rfind("failed", 0), 0u) << dialogDelegate_.heard[0];
  EXPECT_EQ(requestsTo("/login.php").size(), 1u) << "the later dialog's page came from the server";
}

// A web proxy listens only while a view uses its context: a dialog with a
// context of its own (for a certificate trusted through the settings) makes
// its own proxy and network side, nothing of the shared context's, and takes
// them with it; the shared context's proxy listens while a dialog on it
// lives, and a new one for the next, through which its page reaches the
// server again.
TEST_F(DialogTest, AWebProxyListensOnlyWhileADialogUsesItsContext) {
  network_.writeFile("login.php",
                     page("Log in", "", "setTimeout(function () {" + redirectTo("snconnect:cancel") + "}, 500);"));
  // Looks at what the program holds while the dialog is shown, from the
  // host's own timer (the game is held meanwhile).
  int mostListening = 0;
  int mostNetworkSides = 0;
  // The system keeps 15 letters of a process's name.
  const auto networkSides = [] {
    int count = 0;
    for (const test::WebProcess& process : test::webProcesses())
      count += process.name.rfind("WPENetwork", 0) == 0 ? 1 : 0;
    return count;
  };
  const auto showAndLook = [&](social::SNDialog& dialog) {
    mostListening = 0;
    mostNetworkSides = 0;
    standin::TimerId pending = 0;
    std::function<void()> look = [&] {
      pending = 0;
      if (!dialog.isShown()) return;
      mostListening = std::max(mostListening, test::listeningSockets());
      mostNetworkSides = std::max(mostNetworkSides, networkSides());
      pending = standin::scheduleTimer(0.05, look);
    };
    dialogDelegate_.heard.clear();
    showAndWait(dialog, look);
    if (pending) standin::cancelTimer(pending);
  };
  const auto noneListens = [] { return test::listeningSockets() == 0; };
  ASSERT_TRUE(test::pumpUntil(noneListens)) << test::listeningSockets() << " listening";
  const int networkSidesBefore = networkSides();
  {
    social::SNLoginDialog dialog(session_.get());
    showAndLook(dialog);
    EXPECT_EQ(dialogDelegate_.heard, (std::vector<std::string>{"cancelled"})) << "its page loaded";
  }
  EXPECT_EQ(mostListening, 1) << "its own proxy alone";
  EXPECT_EQ(mostNetworkSides, networkSidesBefore + 1) << "its own network side alone";
  EXPECT_TRUE(test::pumpUntil(noneListens)) << "its proxy went with it";

  unsetenv("KD_SN_CA_FILE");
  social::SNSession untrusting("the-key", "app-secret", "");
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "the first on the shared context" : "the next");
    {
      social::SNLoginDialog dialog(&untrusting);
      showAndLook(dialog);
      ASSERT_EQ(dialogDelegate_.heard.size(), 1u);
      EXPECT_EQ(dialogDelegate_.heard[0].rfind("failed -1202 ", 0), 0u)
          << dialogDelegate_.heard[0] << ": the page reached the server, which the dialog does not trust";
    }
    EXPECT_EQ(mostListening, 1);
    EXPECT_TRUE(test::pumpUntil(noneListens)) << "the shared context's proxy listens on";
  }
}

// The certificate file of the settings adds an authority, and lifts no
// other check: a server whose certificate it names but which expired, or
// which names another host, is refused by the web dialogs as by REST calls
// (the feed dialog would post the session key), and nothing reaches that
// server; a server certificate that an authority of the file signed is
// trusted by both.
TEST_F(DialogTest, TheTrustedFileVouchesOnlyForCertificatesThatPassEveryOtherCheck) {
  const std::string tls = std::string(AL_FIXTURE_DIR) + "/social_tls/";
  const struct {
    const char* trusted;
    const char* served;
    bool accepted;
  } cases[] = {
      {"expired.pem", "expired", false},
      {"misnamed.pem", "misnamed", false},
      {"authority.pem", "signed", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.served);
    char pattern[] = "/tmp/social_tls_case_XXXXXX";
    const std::string root = mkdtemp(pattern);
    std::ofstream(root + "/feed_done.html") << page("Published", "", redirectTo("snconnect:success"));
    std::ofstream(root + "/name.xml") << "<ok_response>1</ok_response>";
    crossad_test::LoopbackServer server;
    ASSERT_TRUE(server.Start(root, tls + c.served + ".pem", tls + c.served + "-key.pem"));
    server.SetRule("/connect/prompt_feed.php", "reply feed_done.html");
    server.SetRule("/restserver.php", "reply name.xml");
    setenv("KD_SN_WEB_HOST", server.HostAndPort().c_str(), 1);
    setenv("KD_SN_REST_HOST", server.HostAndPort().c_str(), 1);
    setenv("KD_SN_CA_FILE", (tls + c.trusted).c_str(), 1);
    social::SNSession session("the-key", "app-secret", "");
    session.begin(1234, "sk-1", std::string("ss-1"), std::nullopt);

    RecordingDialogDelegate heard;
    social::SNStreamDialog dialog(&session);
    dialog.setDelegate(&heard);
    dialog.show();
    ASSERT_TRUE(test::pumpUntil([&] { return !heard.heard.empty(); }, kDialogLimitSeconds));
    social_test::RecordingRequestDelegate called;
    auto request = social::SNRequest::requestWithSession(&session, &called);
    request->call("social.nql.query", {{"query", "x"}});
    ASSERT_TRUE(test::pumpUntil([&] { return called.done(); }));

    if (c.accepted) {
      EXPECT_EQ(heard.heard, (std::vector<std::string>{"succeeded"}));
      EXPECT_EQ(called.loaded, 1) << called.error.description;
      EXPECT_EQ(server.Requests().size(), 2u);
    } else {
      EXPECT_EQ(heard.heard.at(0).rfind("failed -1202 ", 0), 0u) << heard.heard.at(0);
      EXPECT_EQ(called.error.code, standin::kURLErrorCertificate);
      EXPECT_TRUE(server.Requests().empty()) << "the session key went to an untrusted server";
    }
    server.Stop();
    std::system(("rm -rf '" + root + "'").c_str());
  }
}

// A page of the network that counts its visits in the dialog (`visit`, 1 at
// the first) and, once loaded, runs `script`: `bring(then)` fetches 12 MiB
// from the server, then runs `then`; `end()` cancels the dialog;
// `onTap(then)` runs `then` when the player taps the page.
std::string movingPage(const std::string& script) {
  return "<!DOCTYPE html><html><head><title>Moving on</title></head><body>"
         "<div id=\"tap\" style=\"height:100px\">tap</div><a id=\"link\">again</a><script>"
         "var visit = Number(sessionStorage.getItem(location.pathname) || 0) + 1;"
         "sessionStorage.setItem(location.pathname, visit);"
         "function bring(then) { fetch('/blob?' + Math.random())"
         ".then(function (r) { return r.arrayBuffer(); }).then(function () { then(); }); }"
         "function end() { location.href = 'snconnect:cancel'; }"
         "function onTap(then) { document.getElementById('tap').onclick = then; window.tappable = true; }"
         "window.onload = function () {" +
         script + "};</script></body></html>";
}

// An opening's bound counts every byte its connections bring as they arrive:
// the encryption's own (about 30 bytes a record, the handshakes) and the
// pages around the answer. The answer alone may so end a little short of the
// bound when it is cut (62 KiB short was seen).
constexpr long long kPagesAndEncryption = 128ll << 10;

// What the player opened once brings at most its bound, however its pages
// move on: in each way a page can start another load, a log-in page brings
// 12 MiB and moves on to a page (another, or itself again) that brings 12
// MiB more. The second is cut once the two have brought 16 MiB, by what the
// server has sent, and the cut is told; the dialog fails. Each way starts
// with a dialog opened anew, which brings its whole bound again. (The engine
// goes back only to a page the player has touched before it moved on: a
// page that moves on by itself is left out of the history.)
TEST_F(DialogTest, APageThatMovesOnBringsNoMoreThanTheDialogsBound) {
  test::HostWindow host;
  // What the server may have sent past the bound when the page is cut (as
  // for the feed page below).
  constexpr long long kServedPastTheBound = 5ll << 20;
  constexpr double kWayLimitSeconds = 90.0;
  network_.server().SetRule("/blob", "blob 12288");
  mkdir((network_.root() + "/p").c_str(), 0700);
  network_.writeFile("p/next.html", movingPage("bring(end);"));
  network_.writeFile("p/back.html", movingPage("bring(function () { history.back(); });"));
  network_.writeFile("p/forth.html", movingPage("if (visit == 1) history.back(); else bring(end);"));
  network_.server().SetRule("/p/away", "redirect /p/next.html");
  // A form's answer is the page.
  network_.server().SetRule("/p/next.html", "reply p/next.html");
  const std::string next = "https://" + network_.host() + "/p/next.html";
  const struct {
    const char* way;
    std::string script;  // the log-in page's
    std::string cut;     // the page cut ("" for the log-in page)
  } ways[] = {
      {"a script", "bring(function () { location.href = '/p/next.html'; });", next},
      {"a refresh",
       "bring(function () { var m = document.createElement('meta'); m.httpEquiv = 'refresh';"
       " m.content = '0; url=/p/next.html'; document.head.appendChild(m); });",
       next},
      {"a redirect", "bring(function () { location.href = '/p/away'; });", next},
      {"a form",
       "bring(function () { var f = document.createElement('form'); f.method = 'post';"
       " f.action = '/p/next.html'; document.body.appendChild(f); f.submit(); });",
       next},
      {"history back",
       "if (visit == 1) onTap(function () { location.href = '/p/back.html'; }); else bring(end);", ""},
      {"history forward",
       "if (visit == 1) onTap(function () { location.href = '/p/forth.html'; });"
       " else bring(function () { history.forward(); });",
       "https://" + network_.host() + "/p/forth.html"},
      {"a link",
       "if (visit > 1) { bring(end); } else { bring(function () { var a = document.getElementById('link');"
       " a.href = location.href; a.click(); }); }",
       ""},
      {"a reload", "if (visit == 1) bring(function () { location.reload(); }); else bring(end);", ""},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    network_.writeFile("login.php", movingPage(way.script));
    const size_t askedBefore = requestsTo("/blob").size();
    const size_t servedBefore = network_.server().Served("/blob").size();
    dialogDelegate_.heard.clear();
    social::SNLoginDialog dialog(session_.get());
    std::string loginPage;
    // The host's own timer taps the page once it waits for the player.
    standin::TimerId pending = 0;
    std::function<void()> tapWhenAsked = [&] {
      pending = 0;
      if (!dialog.isShown()) return;
      if (dialog.frameView()->scale() == 1.0f &&
          dialog.webView()->evaluateScript("String(window.tappable === true)") == "true") {
        tapElement(dialog, "tap");
        return;
      }
      pending = standin::scheduleTimer(0.05, tapWhenAsked);
    };
    {
      test::StderrCapture log;
      showAndWait(
          dialog,
          [&] {
            loginPage = dialog.loadingURL();
            tapWhenAsked();
          },
          kWayLimitSeconds);
      if (pending) standin::cancelTimer(pending);
      // The log shows the page's address with the application's key masked.
      const std::string cut = standin::maskHeldSecrets(way.cut.empty() ? loginPage : way.cut);
      EXPECT_TRUE(log.has("[web] cut the page '" + cut + "': the pages of its opening brought more than 16 MiB\n"));
    }
    EXPECT_EQ(dialogDelegate_.heard, (std::vector<std::string>{"failed -1103 the page is larger than allowed"}));
    // Every answer has ended: the pages ask for nothing more.
    ASSERT_TRUE(test::pumpUntil([&] {
      const size_t asked = requestsTo("/blob").size() - askedBefore;
      return asked > 0 && network_.server().Served("/blob").size() - servedBefore == asked;
    }));
    const std::vector<long long> served = network_.server().Served("/blob");
    long long bytes = 0;
    for (size_t i = servedBefore; i < served.size(); ++i) bytes += served[i];
    std::printf("[ served ] %s: %.1f MiB in %zu answers\n", way.way, static_cast<double>(bytes) / (1 << 20),
                served.size() - servedBefore);
    EXPECT_GT(bytes, static_cast<long long>(standin::kPageMaxBytes) - kPagesAndEncryption);
    EXPECT_LT(bytes, static_cast<long long>(standin::kPageMaxBytes) + kServedPastTheBound);
  }
}

// A page that never ends (the feed page answered with an endless body) is
// cut once it has brought 16 MiB, by what the server has sent, and the cut is
// told: the dialog fails with the error, none of the web engine's processes
// grows past its bound while the page loads, and they give back what they
// took.
TEST_F(DialogTest, AFeedPageThatNeverEndsFailsTheDialogWithinBounds) {
  // How far past its bound a process may be seen before it is cut (it grows
  // between two looks), and what the processes may keep once the page has
  // gone.
  constexpr long kOvershootMiB = 256;
  constexpr long kKeptBoundMiB = 100;
  // What the server may have sent past the page's bound when it is cut (what
  // waits in the sockets' buffers, the piece being written, the encryption's
  // own bytes).
  // About 1 MiB on an idle machine; a machine running twice as many tests as
  // it has cores was once seen at 4.6 MiB past it.
  constexpr long long kServedPastTheBound = 5ll << 20;
  session_->begin(1234, "sk-1", std::string("ss-1"), std::nullopt);
  network_.server().SetRule("/connect/prompt_feed.php", "endless 64");
  social::SNStreamDialog dialog(session_.get());
  dialog.setDelegate(&dialogDelegate_);
  test::WebProcessesPeak peak;
  const long before = test::webProcessesResidentKiB() / 1024;
  bool ended = false;
  long leftLoading = 0;
  {
    test::StderrCapture log;
    dialog.show();
    // The game is held in the host while the dialog is shown: the host's own
    // timer looks at the processes.
    const double deadline = standin::uptimeSeconds() + standin::kPageLoadSeconds + 60;
    standin::TimerId pending = 0;
    std::function<void()> watch = [&] {
      pending = 0;
      if (!dialog.isShown()) return;
      peak.sample();
      if (standin::uptimeSeconds() > deadline) {
        leftLoading = test::webProcessesResidentKiB() / 1024;
        dialog.cancel();
        return;
      }
      pending = standin::scheduleTimer(0.1, watch);
    };
    pending = standin::scheduleTimer(0.1, watch);
    ended = test::pumpUntil([&] { return !dialogDelegate_.heard.empty(); }, standin::kPageLoadSeconds + 70);
    if (pending) standin::cancelTimer(pending);
    EXPECT_TRUE(log.has("[web] cut the page 'https://" + network_.host() +
                        "/connect/prompt_feed.php?display=touch': the pages of its opening brought more than 16 MiB\n"));
  }
  ASSERT_TRUE(ended);
  EXPECT_EQ(leftLoading, 0) << "still loading; the web processes took " << leftLoading << " MiB";
  std::printf(
      "[ web processes ] %ld MiB before, at most %ld MiB (the largest %ld MiB) while the page loaded\n",
      before, peak.peakMiB(), peak.largestMiB());
  EXPECT_EQ(dialogDelegate_.heard, (std::vector<std::string>{"failed -1103 the page is larger than allowed"}));
  EXPECT_LT(peak.largestMiB(), static_cast<long>(standin::kEngineProcessMaxBytes >> 20) + kOvershootMiB);
  const auto residentMiB = [] { return test::webProcessesResidentKiB() / 1024; };
  EXPECT_TRUE(test::pumpUntil([&] { return residentMiB() < before + kKeptBoundMiB; }))
      << residentMiB() << " MiB";
  std::printf("[ web processes ] %ld MiB after\n", residentMiB());
  EXPECT_EQ(requestsTo("/connect/prompt_feed.php").size(), 1u);
  ASSERT_TRUE(test::pumpUntil([&] { return network_.server().Served("/connect/prompt_feed.php").size() == 1; }))
      << "the answer never ended";
  const long long served = network_.server().Served("/connect/prompt_feed.php")[0];
  std::printf("[ served ] %.1f MiB\n", static_cast<double>(served) / (1 << 20));
  EXPECT_GT(served, static_cast<long long>(standin::kPageMaxBytes) - kPagesAndEncryption);
  EXPECT_LT(served, static_cast<long long>(standin::kPageMaxBytes) + kServedPastTheBound);
}

// A log-in page whose script sends without end (two loops of uploads of 4
// MiB each) is cut once what it sent, with what it brought, passes the
// bound: the dialog fails with the error, the cut is told, and the server
// has taken no more than the bound, by its own count.
TEST_F(DialogTest, ALogInPageThatSendsWithoutEndFailsTheDialogAtItsBound) {
  // What went up besides the bodies the server counts: the page, the
  // requests' headers, the encryption's own bytes, the two loops' pieces
  // sent as the cut came.
  constexpr long long kBesidesTheBodies = 1ll << 20;
  network_.writeFile("login.php",
                     page("Log in", "",
                          "function send() { return fetch('/sink', {method: 'POST',"
                          " body: new Uint8Array(4 << 20)}).then(send, send); } send(); send();"));
  network_.server().SetRule("/sink", "sink");
  social::SNLoginDialog dialog(session_.get());
  {
    test::StderrCapture log;
    showAndWait(dialog, {}, standin::kPageLoadSeconds);
    EXPECT_TRUE(log.has("': the pages of its opening brought more than 16 MiB\n")) << log.text();
  }
  EXPECT_EQ(dialogDelegate_.heard,
            (std::vector<std::string>{"failed -1103 the page is larger than allowed"}));
  // Every upload has ended.
  ASSERT_TRUE(test::pumpUntil(
      [&] { return network_.server().Received("/sink").size() == requestsTo("/sink").size(); }));
  long long taken = 0;
  for (const long long bytes : network_.server().Received("/sink")) taken += bytes;
  std::printf("[ received ] %.2f MiB in %zu uploads\n", static_cast<double>(taken) / (1 << 20),
              network_.server().Received("/sink").size());
  EXPECT_LE(taken, static_cast<long long>(standin::kPageMaxBytes));
  EXPECT_GT(taken, static_cast<long long>(standin::kPageMaxBytes) - kBesidesTheBodies);
}

// A log-in page whose script keeps more memory after it has loaded is cut
// when its web process grows past its bound (lowered for the test, so that
// the machine need not give it 768 MiB): the dialog fails with the error,
// the cut is told and the process is seen no larger than the bound.
TEST_F(DialogTest, ALogInPageThatGrowsAfterItLoadedFailsTheDialog) {
  constexpr unsigned long long kBound = 384ull << 20;
  // How far past the bound the process may be seen (it grows about 40 MiB a
  // second, and is looked at every quarter of a second).
  constexpr long kOvershootMiB = 96;
  network_.writeFile("login.php",
                     page("Log in", "",
                          "var kept = []; setInterval(function () { var a = new Uint8Array(4 << 20); a.fill(1);"
                          " kept.push(a); }, 100);"));
  standin::setEngineProcessMaxBytesForTesting(kBound);
  social::SNLoginDialog dialog(session_.get());
  long largest = 0;
  // Looks at the processes from the host's own timer, as the game is held.
  standin::TimerId pending = 0;
  std::function<void()> look = [&] {
    pending = 0;
    if (!dialog.isShown()) return;
    for (const test::WebProcess& process : test::webProcesses())
      if (process.name == "WPEWebProcess") largest = std::max(largest, process.residentKiB / 1024);
    if (largest > static_cast<long>(kBound >> 20) + kOvershootMiB) {
      dialog.cancel();  // it grows unhindered
      return;
    }
    pending = standin::scheduleTimer(0.1, look);
  };
  {
    test::StderrCapture log;
    showAndWait(dialog, look, 60);
    if (pending) standin::cancelTimer(pending);
    EXPECT_TRUE(log.has("[web] cut the page 'https://" + network_.host() + "/login.php?"));
    EXPECT_TRUE(log.has(" MiB, more than 384 MiB\n"));
  }
  standin::setEngineProcessMaxBytesForTesting(standin::kEngineProcessMaxBytes);
  std::printf("[ web processes ] the page's grew to %ld MiB at most\n", largest);
  EXPECT_EQ(dialogDelegate_.heard, (std::vector<std::string>{"failed -1103 the page took more memory than allowed"}));
  EXPECT_LT(largest, static_cast<long>(kBound >> 20) + kOvershootMiB);
  EXPECT_FALSE(session_->isConnected());
}

// A server that drops the TLS handshake, or answers it with something that
// is no TLS, showed no certificate: the web dialogs (whether they meet the
// server themselves, for a certificate trusted through the settings, or
// leave it to the engine) and the REST calls tell what happened.
TEST_F(DialogTest, AHandshakeDroppedOrAnsweredWithJunkIsToldAsSuch) {
  using Answer = social_test::BrokenHandshakeServer::Answer;
  const std::string trustedFile = std::getenv("KD_SN_CA_FILE");
  for (const Answer answer : {Answer::kDrop, Answer::kJunk}) {
    for (const bool trusted : {true, false}) {
      SCOPED_TRACE(std::string(answer == Answer::kDrop ? "dropped" : "junk") +
                   (trusted ? ", a trusted certificate file" : ", no certificate file"));
      social_test::BrokenHandshakeServer server(answer);
      ASSERT_TRUE(server.ok());
      setenv("KD_SN_WEB_HOST", server.hostAndPort().c_str(), 1);
      setenv("KD_SN_REST_HOST", server.hostAndPort().c_str(), 1);
      if (trusted) {
        setenv("KD_SN_CA_FILE", trustedFile.c_str(), 1);
      } else {
        unsetenv("KD_SN_CA_FILE");
      }
      social::SNSession session("the-key", "app-secret", "");
      dialogDelegate_.heard.clear();
      social::SNLoginDialog dialog(&session);
      showAndWait(dialog);
      ASSERT_EQ(dialogDelegate_.heard.size(), 1u);
      EXPECT_EQ(
          dialogDelegate_.heard[0].rfind("failed -1200 the secure connection to the server failed: ", 0), 0u)
          << dialogDelegate_.heard[0];
      social_test::RecordingRequestDelegate called;
      auto request = social::SNRequest::requestWithSession(&session, &called);
      request->call("social.nql.query", {{"query", "x"}});
      ASSERT_TRUE(test::pumpUntil([&] { return called.done(); }));
      EXPECT_EQ(called.error.code, standin::kURLErrorSecureConnectionFailed) << called.error.description;
      EXPECT_EQ(called.error.description.find("certificate"), std::string::npos) << called.error.description;
    }
  }
}

// A server that takes the connection and never answers the handshake holds
// the dialog no longer than a page's time: it fails then, timed out.
TEST_F(DialogTest, AServerThatNeverAnswersTheHandshakeFailsTheDialogInTime) {
  social_test::BrokenHandshakeServer server(social_test::BrokenHandshakeServer::Answer::kSilence);
  ASSERT_TRUE(server.ok());
  setenv("KD_SN_WEB_HOST", server.hostAndPort().c_str(), 1);
  social::SNSession session("the-key", "app-secret", "");
  social::SNLoginDialog dialog(&session);
  {
    test::StderrCapture log;
    showAndWait(dialog, {}, standin::kPageLoadSeconds + 60);
    const std::string text = log.text();
    const size_t told = text.find("[web] cut the page 'https://" + server.hostAndPort() + "/login.php?");
    ASSERT_NE(told, std::string::npos) << text;
    EXPECT_EQ(text.substr(text.find("': ", told), text.find('\n', told) - text.find("': ", told)),
              "': the pages of its opening loaded for more than 60 s");
  }
  ASSERT_EQ(dialogDelegate_.heard.size(), 1u);
  EXPECT_EQ(dialogDelegate_.heard[0].rfind("failed -1001 ", 0), 0u) << dialogDelegate_.heard[0];
}

// The application ending while a dialog is up: the host lets go of the
// game at once (its busy count back to 0), and the dialogs that go
// afterwards, dismissed or deleted, leave the count there.
TEST_F(DialogTest, DialogsEndedAfterTheApplicationEndedLeaveTheHostFree) {
  network_.writeFile("login.php", page("Log in", "", ""));
  for (const bool dismissed : {true, false}) {
    SCOPED_TRACE(dismissed ? "dismissed" : "deleted");
    auto dialog = std::make_unique<social::SNLoginDialog>(session_.get());
    dialog->setDelegate(&dialogDelegate_);
    dialog->show();
    ASSERT_EQ(uikitBusyCount, 1);
    uikitBusyCount = 0;  // as the host does when the application ends
    if (dismissed) dialog->cancel();
    dialog.reset();
    EXPECT_EQ(uikitBusyCount, 0);
  }
}

TEST_F(DialogTest, TheFramesCloseButtonCancels) {
  test::HostWindow host;
  network_.writeFile("login.php", page("Log in", "", ""));
  social::SNLoginDialog dialog(session_.get());
  showAndWait(dialog, [&] {
    const standin::Rect frame = dialog.frame();
    EXPECT_EQ(frame.x, 10);
    EXPECT_EQ(frame.width, 460) << "the whole window less the padding on a phone";
    const standin::Rect close = dialog.frameView()->closeButtonArea();
    test::queue(standin::HostInput::Kind::kTouchBegan, 0, frame.x + close.x + close.width / 2,
                frame.y + close.y + close.height / 2);
    test::queue(standin::HostInput::Kind::kTouchEnded, 0, frame.x + close.x + close.width / 2,
                frame.y + close.y + close.height / 2);
  });
  EXPECT_EQ(dialogDelegate_.heard, (std::vector<std::string>{"cancelled"}));
  EXPECT_EQ(sessionDelegate_.heard, (std::vector<std::string>{"not logged in"}));
}

// Pixels of a view's picture inside a rectangle (points of the view) that
// pass a test on their premultiplied red, green, blue and alpha.
template <typename Test>
int countPixels(const standin::PixelView& view, standin::Rect area, Test test) {
  const float scale = static_cast<float>(view.pixelWidth()) / view.frame().width;
  int count = 0;
  for (int y = static_cast<int>(area.y * scale); y < static_cast<int>((area.y + area.height) * scale); ++y) {
    for (int x = static_cast<int>(area.x * scale); x < static_cast<int>((area.x + area.width) * scale); ++x) {
      if (x < 0 || y < 0 || x >= view.pixelWidth() || y >= view.pixelHeight()) continue;
      const std::uint8_t* p = &view.pixels()[(static_cast<size_t>(y) * view.pixelWidth() + x) * 4];
      if (test(p[0], p[1], p[2], p[3])) ++count;
    }
  }
  return count;
}

// The dialog as a player sees it: it pops in, a white spinner turns over the
// page until the page has loaded, the title bar carries the icon and the
// page's title in white, the close button's image sits at the bar's right
// end; cancelled, it fades out and goes. While it is shown the game is held
// in the host, so the host's own timer looks at it.
TEST_F(DialogTest, ItPopsInWithItsSpinnerIconTitleAndCloseButtonAndFadesOut) {
  social_test::mountContentBundle();
  test::HostWindow host;
  network_.writeFile("login.php", page("Welcome", "", ""));
  network_.server().SetRule("/login.php", "slow 800");
  social::SNLoginDialog dialog(session_.get());
  dialog.setDelegate(&dialogDelegate_);
  dialog.show();
  social::SNDialogFrameView& frame = *dialog.frameView();
  standin::ActivityIndicatorView& spinner = *dialog.spinner();
  EXPECT_LT(frame.scale(), 0.1f) << "it grows from nothing";
  EXPECT_EQ(dialog.title(), "Connect to the network");
  EXPECT_EQ(spinner.style(), standin::ActivityIndicatorView::Style::kWhiteLarge);
  EXPECT_TRUE(spinner.isAnimating());
  EXPECT_FALSE(spinner.hidden());
  const standin::Rect page = frame.webArea();
  EXPECT_EQ(spinner.frame().x + spinner.frame().width / 2, page.x + page.width / 2) << "in the page's middle";

  // The frame is past its size for about 75 ms, 0.2 s into its pop-in, which
  // begins at the run loop's first turn: only a watcher that looked often
  // enough from its first look on must have seen it (a loaded machine runs the
  // loop too seldom, and the animation then steps over the overshoot, as it
  // should).
  struct {
    std::set<int> steps;
    std::vector<float> scales;
    double firstLook = -1, lastLook = 0, longestGap = 0;
    // The looks at the turning spinner: their span and the longest time between two.
    double spinnerFirst = -1, spinnerLast = 0, spinnerGap = 0;
    double cancelledAt = 0;
    bool loaded = false, spinnerGone = false;
    int icon = 0, title = 0, close = 0;
  } seen;
  const standin::Rect bar = frame.titleBar();
  const standin::Rect close = frame.closeButtonArea();
  const standin::Rect icon = frame.iconArea();
  const standin::Rect label{icon.x + icon.width, bar.y, close.x - icon.x - icon.width, bar.height};
  const double deadline = standin::uptimeSeconds() + kDialogLimitSeconds;
  std::function<void()> watch = [&] {
    const double now = standin::uptimeSeconds();
    if (spinner.isAnimating()) {
      seen.steps.insert(spinner.step());
      if (seen.spinnerFirst < 0) seen.spinnerFirst = now;
      else seen.spinnerGap = std::max(seen.spinnerGap, now - seen.spinnerLast);
      seen.spinnerLast = now;
    }
    seen.scales.push_back(frame.scale());
    if (seen.firstLook < 0) {
      seen.firstLook = now;
    } else if (seen.lastLook - seen.firstLook < kPopInWatched) {
      seen.longestGap = std::max(seen.longestGap, now - seen.lastLook);
    }
    seen.lastLook = now;
    if (dialog.title() == "Welcome" && frame.scale() == 1.0f) {
      seen.loaded = true;
      seen.spinnerGone = !spinner.isAnimating() && spinner.hidden();
      seen.icon = countPixels(frame, icon, [](int r, int g, int b, int a) { return a == 255 && r > 180 && g > 90 && b < 120; });
      seen.title = countPixels(frame, label, [](int r, int g, int b, int) { return r > 240 && g > 240 && b > 240; });
      seen.close = countPixels(frame, close, [](int r, int g, int b, int a) {
        return a == 255 && std::abs(r - 167) < 12 && std::abs(g - 184) < 12 && std::abs(b - 216) < 12;
      });
    }
    if (seen.loaded || standin::uptimeSeconds() > deadline) {
      seen.cancelledAt = standin::uptimeSeconds();
      dialog.cancel();
      return;
    }
    standin::scheduleTimer(0.02, watch);
  };
  standin::scheduleTimer(0.02, watch);
  EXPECT_TRUE(test::pumpUntil([&] { return !dialog.isShown(); }, kDialogLimitSeconds + 5));

  // Three of its steps are seen by looks less than a step apart over three steps' time or more.
  constexpr double kStep = standin::ActivityIndicatorView::kStepSeconds;
  std::printf("[ spinner ] looked at over %.3f s, at most %.3f s apart, %zu steps seen\n",
              seen.spinnerLast - seen.spinnerFirst, seen.spinnerGap, seen.steps.size());
  if (seen.spinnerGap < kStep && seen.spinnerLast - seen.spinnerFirst >= 3 * kStep) {
    EXPECT_GT(seen.steps.size(), 2u) << "the spinner turns";
  }
  if (seen.longestGap < kDenseEnough) {
    EXPECT_GT(*std::max_element(seen.scales.begin(), seen.scales.end()), 1.0f) << "past its size on the way";
  }
  ASSERT_TRUE(seen.loaded);
  EXPECT_TRUE(seen.spinnerGone) << "the spinner goes once the page has loaded";
  EXPECT_GT(seen.icon, 40) << "the amber icon";
  EXPECT_GT(seen.title, 20) << "the white title";
  EXPECT_GT(seen.close, 10) << "the close button's image";

  EXPECT_EQ(dialogDelegate_.heard, (std::vector<std::string>{"cancelled"})) << "told at once";
  EXPECT_EQ(uikitBusyCount, 0);
  // Its fade is seen on the way, still on the screen, only by a watcher that
  // looked more often than the fade lasts from the cancel on: a loaded
  // machine may turn the loop at its start and next past its end, even
  // within the one hand-over to the host that cancelled it.
  std::vector<float> alphas;
  double lastLook = seen.cancelledAt, longestGap = 0;
  EXPECT_TRUE(test::pumpUntil([&] {
    alphas.push_back(frame.alpha());
    const double now = standin::uptimeSeconds();
    longestGap = std::max(longestGap, now - lastLook);
    lastLook = now;
    return !dialog.isOnScreen();
  }));
  if (longestGap < social::SNDialog::kFadeSeconds / 2) {
    EXPECT_TRUE(std::any_of(alphas.begin(), alphas.end(), [](float a) { return a > 0.0f && a < 1.0f; }))
        << "still on the screen, it fades";
  }
  EXPECT_TRUE(std::is_sorted(alphas.rbegin(), alphas.rend())) << "it only fades";
}

// However a dialog's page asks for a file to be saved, none is: the player's
// folders, which hold a file of the name asked for, hold what they held, to
// the byte. The refused download is told, once; a link the player taps is
// only offered to the system's browser, as every link of a dialog's page.
TEST_F(DialogTest, NoPageSavesOrRemovesAFileHoweverItAsksForADownload) {
  test::HostWindow host;
  crossad_test::WriteDownloadPages(network_.root(), network_.server());
  for (const char* folder : test::kUserFolderVariables)
    std::ofstream(std::string(getenv(folder)) + "/" + crossad_test::kAskedFileName)
        << "the player's own file\n";
  for (const crossad_test::DownloadWay& way : crossad_test::DownloadWays()) {
    SCOPED_TRACE(way.way);
    network_.server().SetRule("/login.php", std::string("redirect ") + way.page);
    const std::string asked = way.asked[0] == '/' ? "https://" + network_.host() + way.asked : way.asked;
    const std::string loaded =
        "String(document.readyState === 'complete' && location.pathname === '" + std::string(way.page) + "')";
    const test::FolderContents before = test::userFoldersHold();
    dialogDelegate_.heard.clear();
    dialogDelegate_.externalAsked.clear();
    social::SNLoginDialog dialog(session_.get());
    test::StderrCapture log;
    // The game is held in the host while the dialog is shown: the host's own
    // timer taps, and ends the dialog a second after the refusal.
    bool tapped = false;
    double refusedAt = 0;
    standin::TimerId pending = 0;
    std::function<void()> watch = [&] {
      pending = 0;
      if (!dialog.isShown()) return;
      if (way.tapped && !tapped && dialog.frameView()->scale() == 1.0f &&
          dialog.webView()->evaluateScript(loaded) == "true") {
        tapElement(dialog, "go");
        tapped = true;
      }
      const bool refused =
          way.link ? !dialogDelegate_.externalAsked.empty() : crossad_test::RefusalsOf(log.text(), asked) > 0;
      if (refused && refusedAt == 0) refusedAt = standin::uptimeSeconds();
      if (refusedAt > 0 && standin::uptimeSeconds() > refusedAt + 1.0) {
        dialog.cancel();
        return;
      }
      pending = standin::scheduleTimer(0.05, watch);
    };
    showAndWait(dialog, [&] { pending = standin::scheduleTimer(0.05, watch); });
    if (pending) standin::cancelTimer(pending);
    EXPECT_EQ(dialogDelegate_.heard, std::vector<std::string>{"cancelled"});
    if (way.link) {
      ASSERT_EQ(dialogDelegate_.externalAsked.size(), 1u);
      EXPECT_EQ(dialogDelegate_.externalAsked[0].rfind(asked, 0), 0u) << dialogDelegate_.externalAsked[0];
    } else {
      EXPECT_EQ(crossad_test::RefusalsOf(log.text(), asked), 1u) << log.text();
    }
    EXPECT_EQ(test::changedEntries(before, test::userFoldersHold()), "");
  }
}

// Dialogs ended at once, before the engine has even set their page's
// cookie, leave the player's folders as they were, and so does the next
// dialog, which the player ends: the engine makes no store of its own to
// finish the first ones' calls on.
TEST_F(DialogTest, DialogsEndedAtOnceLeaveThePlayersFoldersAsTheyWere) {
  network_.writeFile("login.php", page("Log in", "", redirectTo("snconnect:cancel")));
  const test::FolderContents before = test::userFoldersHold();
  for (const bool dismissed : {true, false}) {
    auto dialog = std::make_unique<social::SNLoginDialog>(session_.get());
    dialog->setDelegate(&dialogDelegate_);
    dialog->show();
    if (dismissed) dialog->cancel();
    dialog.reset();
  }
  uikitBusyCount = 0;  // the dialog deleted while shown left the game held
  dialogDelegate_.heard.clear();
  social::SNLoginDialog next(session_.get());
  showAndWait(next);
  EXPECT_EQ(dialogDelegate_.heard, std::vector<std::string>{"cancelled"});
  EXPECT_EQ(test::changedEntries(before, test::userFoldersHold()), "");
}

TEST(SNDialogFrame, PanelTitleBarAndRoundedCorners) {
  social::SNDialogFrameView frame(standin::Rect{});
  frame.layout(standin::Rect{10, 10, 200, 100}, 1.0f);
  ASSERT_EQ(frame.pixelWidth(), 200);
  auto at = [&](int x, int y) {
    const std::uint8_t* p = &frame.pixels()[(static_cast<size_t>(y) * 200 + x) * 4];
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(at(0, 0), (std::vector<int>{0, 0, 0, 0})) << "outside the rounded corner";
  EXPECT_EQ(at(5, 50), (std::vector<int>{61, 61, 61, 204})) << "the translucent panel, premultiplied";
  EXPECT_EQ(at(50, 20), (std::vector<int>{109, 131, 179, 255})) << "the title bar";
  EXPECT_EQ(at(50, 10), (std::vector<int>{59, 89, 153, 255})) << "the title bar's outline";
  const standin::Rect web = frame.webArea();
  EXPECT_EQ(web.y, 10 + frame.titleHeight());
  EXPECT_EQ(web.width, 180);
}

TEST(SNLoginDialogToken, TheTokenIsTheQuerysAuthTokenValue) {
  struct Case {
    const char* url;
    const char* token;
  };
  for (const Case& c : {Case{"snconnect://success?auth_token=abc&x=1", "abc"},
                        Case{"snconnect://success?x=1&auth_token=abc", "abc"},
                        Case{"snconnect://success?x=1", ""}, Case{"snconnect://success", ""},
                        Case{"snconnect://success?auth_token=abc#frag", "abc"}}) {
    EXPECT_EQ(social::SNLoginDialog::authTokenOf(c.url), c.token) << c.url;
  }
}

}  // namespace
