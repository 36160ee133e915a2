// A dialog's page ends with the dialog, however the dialog ends: the player's
// close, the page's cancel, its success, a failed load, a cut for its bytes,
// its web process killed, the program going to the background. From then on
// no script of the page runs (a page that asks the server for something
// every 50 ms asks for nothing more), no navigation of it is acted on (its
// own late success logs nobody in), the dialog's delegate hears nothing
// more, and the web engine's processes the dialog started are gone within a
// few seconds. For each dialog the program shows: the log-in button's, a
// log-in dialog and a feed dialog. A permission dialog ended as its page's
// success has made its log-in page due loads no log-in page.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/kd_platform.h"
#include "social/sn_login_button.h"
#include "social/sn_login_dialog.h"
#include "social/sn_permission_dialog.h"
#include "social/sn_session.h"
#include "social/sn_stream_dialog.h"
#include "standin/application.h"
#include "standin/notifications.h"
#include "standin/run_loop.h"
#include "tests/platform/host_window.h"
#include "tests/social/content_bundle.h"
#include "tests/social/social_env.h"
#include "tests/support/pump_until.h"
#include "tests/support/web_processes.h"

// Named, as the tests of a binary are compiled together.
namespace dialog_endings {
namespace {

using social_test::Network;

constexpr double kLimitSeconds = 30.0;
// How long the page is watched after the dialog ended, and the requests that
// may still arrive from it then (asked for before the end, on their way).
constexpr double kWatchedAfterSeconds = 1.5;
constexpr size_t kTicksOnTheirWay = 2;
// How long the program stays in the background.
constexpr double kInTheBackgroundSeconds = 1.5;
// Within this the processes the dialog started are gone.
constexpr double kProcessesGoneSeconds = 5.0;

const char* const kSessionAnswer =
    "<auth_getSession_response><uid>1234</uid><session_key>sk-1</session_key><secret>ss-1</secret>"
    "<expires>0</expires></auth_getSession_response>";

// A page that asks the server for "/tick" every 50 ms and, at its 40th tick,
// goes on to `late` (a success of its own).
std::string livingPage(const std::string& late) {
  return "<!DOCTYPE html><html><head><title>Living</title></head><body><input id=\"email\"><script>"
         "var ticks = 0; window.onload = function () { setInterval(function () {"
         " fetch('/tick?' + (++ticks)).catch(function () {});"
         " if (ticks == 40) location.href = '" +
         late + "'; }, 50); };</script></body></html>";
}

enum class View { kButtonsDialog, kLogInDialog, kFeedDialog };
enum class Ending { kPlayersClose, kPagesCancel, kSuccess, kFailedLoad, kCutForBytes, kKilledProcess, kBackground };

struct EndingCase {
  const char* what;
  Ending ending;
  const char* heard;  // the start of what the delegate hears
};

const EndingCase kEndings[] = {
    {"the player's close", Ending::kPlayersClose, "cancelled"},
    {"the page's cancel", Ending::kPagesCancel, "cancelled"},
    {"success", Ending::kSuccess, "succeeded"},
    {"a failed load", Ending::kFailedLoad, "failed -1022 "},
    {"a cut for its bytes", Ending::kCutForBytes, "failed -1103 "},
    {"its web process killed", Ending::kKilledProcess, "failed -1 "},
    {"the program going to the background", Ending::kBackground, "cancelled"},
};

struct Heard : social::SNDialogDelegate {
  std::vector<std::string> heard;
  std::function<void()> onFirst;  // called as the first is heard
  void dialogDidSucceed(social::SNDialog&) override { hear("succeeded"); }
  void dialogDidCancel(social::SNDialog&) override { hear("cancelled"); }
  void dialogDidFailWithError(social::SNDialog&, const social::SNError& error) override {
    hear("failed " + std::to_string(error.code) + " " + error.description);
  }
  void hear(const std::string& what) {
    heard.push_back(what);
    if (heard.size() == 1 && onFirst) onFirst();
  }
};

std::set<pid_t> pidsOf(const std::vector<test::WebProcess>& processes) {
  std::set<pid_t> pids;
  for (const test::WebProcess& process : processes) pids.insert(process.pid);
  return pids;
}

// The web engine's processes running now that were not among `before`.
std::vector<test::WebProcess> startedSince(const std::set<pid_t>& before) {
  std::vector<test::WebProcess> started;
  for (const test::WebProcess& process : test::webProcesses())
    if (before.count(process.pid) == 0) started.push_back(process);
  return started;
}

class DialogEndingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(network_.ok());
    mkdir((network_.root() + "/connect").c_str(), 0700);
    social_test::mountContentBundle();
    social_test::clearSavedSession();
    social::SNSession::setSession(nullptr);
    session_ = std::make_unique<social::SNSession>("the-key", "app-secret", "");
    network_.server().SetRule("/away", "redirect http://" + network_.host() + "/login.php");
    network_.server().SetRule("/blob", "blob 20480");
  }
  void TearDown() override { social_test::clearSavedSession(); }

  size_t requestsTo(const std::string& pathStart) {
    size_t found = 0;
    for (const auto& request : network_.requests()) found += request.path.rfind(pathStart, 0) == 0 ? 1 : 0;
    return found;
  }

  // Ends the shown dialog the case's way, from the host's run loop (the
  // game is held meanwhile).
  void end(social::SNDialog& dialog, Ending ending, const std::set<pid_t>& before, const std::string& success) {
    standin::WebView& page = *dialog.webView();
    switch (ending) {
      case Ending::kPlayersClose: {
        const standin::Rect frame = dialog.frame();
        const standin::Rect close = dialog.frameView()->closeButtonArea();
        const float x = frame.x + close.x + close.width / 2, y = frame.y + close.y + close.height / 2;
        test::queue(standin::HostInput::Kind::kTouchBegan, 0, x, y);
        test::queue(standin::HostInput::Kind::kTouchEnded, 0, x, y);
        break;
      }
      case Ending::kPagesCancel:
        page.evaluateScript("location.href = 'snconnect:cancel'; 'going'");
        break;
      case Ending::kSuccess:
        page.evaluateScript("location.href = '" + success + "'; 'going'");
        break;
      case Ending::kFailedLoad:
        page.evaluateScript("location.href = '/away'; 'going'");
        break;
      case Ending::kCutForBytes:
        // The cut waits for 16 MiB to arrive, which on a busy machine takes
        // longer than the page's own success is away: it is put off (12 s
        // more of ticks), so that the cut comes first and a page left
        // running would still go on to it within the case's limit.
        page.evaluateScript("ticks = -200; fetch('/blob').catch(function () {}); 'going'");
        break;
      case Ending::kKilledProcess:
        for (const test::WebProcess& process : startedSince(before))
          if (process.name == "WPEWebProcess") kill(process.pid, SIGKILL);
        break;
      case Ending::kBackground:
        // The game is held in the host while the program is in the
        // background: the host's own timer brings it back.
        test::queue(standin::HostInput::Kind::kEnterBackground);
        standin::scheduleTimer(kInTheBackgroundSeconds,
                               [] { test::queue(standin::HostInput::Kind::kEnterForeground); });
        break;
    }
  }

  // Shows the dialog `open` brings up, ends it once its page has ticked a
  // few times, and looks at what follows. `dialog` answers the dialog shown
  // (null before and once let go). While it is shown the game is held in
  // the host: the host's own timer looks at it and ends it.
  void showAndEnd(const EndingCase& c, const std::function<void()>& open,
                  const std::function<social::SNDialog*()>& dialog, Heard& heard, const std::string& success) {
    const std::set<pid_t> before = pidsOf(test::webProcesses());
    const size_t ticksBefore = requestsTo("/tick");
    size_t ticksAtTheEnd = 0;
    size_t callsAtTheEnd = 0;
    bool connectedAtTheEnd = false;
    heard.onFirst = [&] {
      ticksAtTheEnd = requestsTo("/tick");
      callsAtTheEnd = requestsTo("/restserver.php");
      connectedAtTheEnd = session_->isConnected();
    };
    social::SNDialog* shown = nullptr;
    bool ended = false;
    standin::TimerId pending = 0;
    const double deadline = standin::uptimeSeconds() + kLimitSeconds;
    std::function<void()> watch = [&] {
      pending = 0;
      if (standin::uptimeSeconds() > deadline) return;
      if (!shown && (shown = dialog()) != nullptr) shown->setDelegate(&heard);
      if (shown && !shown->isShown()) return;
      if (shown && shown->frameView()->scale() == 1.0f && requestsTo("/tick") >= ticksBefore + 3) {
        ended = true;
        end(*shown, c.ending, before, success);
        return;
      }
      pending = standin::scheduleTimer(0.02, watch);
    };
    pending = standin::scheduleTimer(0, watch);
    open();
    ASSERT_TRUE(test::pumpUntil([&] { return !heard.heard.empty(); }, kLimitSeconds + 10))
        << "the dialog never ended";
    if (pending) standin::cancelTimer(pending);
    ASSERT_TRUE(ended) << "it ended before the test ended it: " << heard.heard[0];
    ASSERT_EQ(heard.heard[0].rfind(c.heard, 0), 0u) << heard.heard[0];
    EXPECT_EQ(uikitBusyCount, 0);
    const double until = standin::uptimeSeconds() + kWatchedAfterSeconds;
    test::pumpUntil([&] { return standin::uptimeSeconds() > until; }, kWatchedAfterSeconds + 1);
    EXPECT_LE(requestsTo("/tick"), ticksAtTheEnd + kTicksOnTheirWay)
        << "the page went on asking the server after the dialog ended";
    EXPECT_EQ(heard.heard.size(), 1u) << "the delegate heard more: " << heard.heard.back();
    std::vector<test::WebProcess> left;
    test::pumpUntil([&] { return (left = startedSince(before)).empty(); }, kProcessesGoneSeconds);
    EXPECT_TRUE(left.empty()) << left.size() << " of the engine's processes are still there, the first "
                              << (left.empty() ? "" : left[0].name);
    // Its late success acts for nobody (it would have come by now).
    const double late = standin::uptimeSeconds() + 1.0;
    test::pumpUntil([&] { return standin::uptimeSeconds() > late; }, 2);
    EXPECT_EQ(requestsTo("/restserver.php"), callsAtTheEnd) << "a token was exchanged after the end";
    EXPECT_EQ(session_->isConnected(), connectedAtTheEnd);
    EXPECT_EQ(heard.heard.size(), 1u);
  }

  Network network_;
  std::unique_ptr<social::SNSession> session_;
};

// The log-in button on the game's view, tapped by the player: its dialog's
// page ends with it, and the button lets go of the dialog once it has faded.
TEST_F(DialogEndingsTest, TheLogInButtonsDialogsPageEndsWithItHoweverItEnds) {
  test::HostWindow host;
  network_.writeFile("login.php", livingPage("snconnect://success?auth_token=late"));
  for (const EndingCase& c : kEndings) {
    SCOPED_TRACE(c.what);
    social_test::clearSavedSession();
    session_->logout();
    network_.answerRest(kSessionAnswer);
    social::SNLoginButton button(standin::Rect{4, 292, 84, 26});
    host.view().addSubview(&button);
    Heard heard;
    showAndEnd(
        c,
        [&] {
          test::queue(standin::HostInput::Kind::kTouchBegan, 0, 44, 305);
          test::queue(standin::HostInput::Kind::kTouchEnded, 0, 44, 305);
        },
        [&] { return button.loginDialog(); }, heard, "snconnect://success?auth_token=abc");
    EXPECT_TRUE(test::pumpUntil([&] { return button.loginDialog() == nullptr; }, 2))
        << "the button holds the faded dialog";
    button.removeFromSuperview();
  }
}

TEST_F(DialogEndingsTest, ALogInDialogsPageEndsWithItHoweverItEnds) {
  test::HostWindow host;
  network_.writeFile("login.php", livingPage("snconnect://success?auth_token=late"));
  for (const EndingCase& c : kEndings) {
    SCOPED_TRACE(c.what);
    social_test::clearSavedSession();
    session_->logout();
    network_.answerRest(kSessionAnswer);
    std::unique_ptr<social::SNLoginDialog> dialog;
    Heard heard;
    showAndEnd(
        c,
        [&] {
          dialog = std::make_unique<social::SNLoginDialog>(session_.get());
          dialog->show();
        },
        [&] { return dialog.get(); }, heard, "snconnect://success?auth_token=abc");
  }
}

TEST_F(DialogEndingsTest, AFeedDialogsPageEndsWithItHoweverItEnds) {
  test::HostWindow host;
  network_.writeFile("feed.html", livingPage("snconnect:success"));
  network_.server().SetRule("/connect/prompt_feed.php", "reply feed.html");
  session_->begin(1234, "sk-1", std::string("ss-1"), std::nullopt);
  for (const EndingCase& c : kEndings) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<social::SNStreamDialog> dialog;
    Heard heard;
    showAndEnd(
        c,
        [&] {
          dialog = std::make_unique<social::SNStreamDialog>(session_.get());
          dialog->setAttachment("{\"name\":\"Found the lantern\"}");
          dialog->show();
        },
        [&] { return dialog.get(); }, heard, "snconnect:success");
  }
}

// A permission dialog asking for "offline_access" whose page has just said
// success: the log-in page that gets the new session is due a moment
// later. Right then the dialog is ended the row's way.
class EndedAsItsLogInPageIsDue : public social::SNPermissionDialog {
 public:
  EndedAsItsLogInPageIsDue(social::SNSession* session, std::function<void(social::SNDialog&)> end)
      : SNPermissionDialog(session), end_(std::move(end)) {
    setPermission("offline_access");
  }
  ~EndedAsItsLogInPageIsDue() override {
    if (dueTimer_) standin::cancelTimer(dueTimer_);
  }
  void dialogDidSucceed(const std::string& url) override {
    SNPermissionDialog::dialogDidSucceed(url);
    end_(*this);
    // Timers fire in the order they were made: once this one has, so has
    // the one the log-in page was due by.
    dueTimer_ = standin::scheduleTimer(kRedirectSeconds, [this] {
      dueTimer_ = 0;
      due = true;
    });
  }
  bool due = false;

 private:
  std::function<void(social::SNDialog&)> end_;
  standin::TimerId dueTimer_ = 0;
};

TEST_F(DialogEndingsTest, APermissionDialogEndedAsItsLogInPageIsDueLoadsNone) {
  test::HostWindow host;
  session_->begin(1234, "sk-0", std::nullopt, std::nullopt);
  network_.writeFile(
      "connect/prompt_permission.php",
      "<!DOCTYPE html><html><head><title>Allow</title></head><body><script>"
      "window.onload = function () { location.href = 'snconnect:success'; };</script></body></html>");
  network_.writeFile("login.php", livingPage("snconnect://success?auth_token=late"));
  const struct {
    const char* what;
    std::function<void(social::SNDialog&)> end;
  } endings[] = {
      {"the player's close", [](social::SNDialog& dialog) { dialog.cancel(); }},
      {"the program going to the background",
       [](social::SNDialog&) {
         standin::NotificationCenter::defaultCenter().postNotification(
             {"UIApplicationDidEnterBackgroundNotification", nullptr});
       }},
  };
  for (const auto& ending : endings) {
    SCOPED_TRACE(ending.what);
    const size_t logInsBefore = requestsTo("/login.php");
    Heard heard;
    EndedAsItsLogInPageIsDue dialog(session_.get(), ending.end);
    dialog.setDelegate(&heard);
    dialog.show();
    ASSERT_TRUE(test::pumpUntil([&] { return dialog.due; }, kLimitSeconds)) << "the page never said success";
    EXPECT_EQ(heard.heard, std::vector<std::string>{"cancelled"});
    EXPECT_EQ(dialog.loadingURL(), "") << "the ended dialog asked for its log-in page";
    const double until = standin::uptimeSeconds() + kWatchedAfterSeconds;
    test::pumpUntil([&] { return standin::uptimeSeconds() > until; }, kWatchedAfterSeconds + 1);
    EXPECT_EQ(requestsTo("/login.php"), logInsBefore) << "the log-in page was loaded";
    EXPECT_EQ(session_->sessionKey(), "sk-0");
  }
}

}  // namespace
}  // namespace dialog_endings
