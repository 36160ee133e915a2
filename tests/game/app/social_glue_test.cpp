// The game's social-network layer against the loopback network, run as the
// game runs (the host on its fiber): a story is published only once the
// player is connected, the "started" story goes first and once for the
// installation, and the stories reach the network's feed page in the
// client's form.
#include "game/app/social_glue.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/app/achievement_feed.h"
#include "game/app/achievement_manager.h"
#include "game/app/data_file.h"
#include "game/app/store_links.h"
#include "platform/kd_file.h"
#include "platform/kd_platform.h"
#include "social/sn_dialog.h"
#include "social/sn_dialog_frame.h"
#include "social/sn_session.h"
#include "standin/run_loop.h"
#include "standin/views.h"
#include "tests/platform/host_window.h"
#include "tests/social/social_env.h"
#include "tests/support/pump_until.h"
#include "tests/support/stderr_capture.h"

namespace {

using social_test::Network;

std::string Page(const std::string& script) {
  return "<!DOCTYPE html><html><head><title>Feed</title></head><body><script>window.onload = function () {"
         " setTimeout(function () {" + script + "}, 50); };</script></body></html>";
}

class SocialGlueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(network_.ok());
    mkdir((network_.root() + "/connect").c_str(), 0700);
    social_test::clearSavedSession();
    kdRemove(kSocialStateFile);
    ResetStartedFeedState();
    socialInit("the-key", "app-secret");
    ASSERT_NE(SocialSession(), nullptr);
  }
  void TearDown() override { socialDone(); }

  std::vector<crossad_test::RecordedRequest> FeedPosts() {
    std::vector<crossad_test::RecordedRequest> found;
    for (const auto& request : network_.requests())
      if (request.path.rfind("/connect/prompt_feed.php", 0) == 0) found.push_back(request);
    return found;
  }

  Network network_;
};

TEST_F(SocialGlueTest, WithoutALoginNothingIsPublished) {
  network_.writeFile("login.php", Page("location.href = 'snconnect:cancel';"));
  Achievements::CAchievement achievement(4);
  achievement.unlocked = true;
  EXPECT_FALSE(IsLoggedIn());
  EXPECT_FALSE(PostAchievementFeed(achievement));
  EXPECT_FALSE(achievement.posted);
  EXPECT_TRUE(FeedPosts().empty());
  bool loginShown = false;
  for (const auto& request : network_.requests()) loginShown = loginShown || request.path.rfind("/login.php", 0) == 0;
  EXPECT_TRUE(loginShown) << "the player was asked to log in";
  PostStartedFeed();
  EXPECT_TRUE(FeedPosts().empty()) << "the started story waits for a login too";
}

TEST_F(SocialGlueTest, ConnectedTheStartedStoryGoesOnceThenTheAchievementsStory) {
  SocialSession()->begin(1234, "sk-1", std::string("ss-1"), std::nullopt);
  ASSERT_TRUE(IsLoggedIn());
  network_.writeFile("feed_done.html", Page("location.href = 'snconnect:success';"));
  network_.server().SetRule("/connect/prompt_feed.php", "reply feed_done.html");
  Achievements::CAchievement achievement(12);
  achievement.unlocked = true;
  EXPECT_TRUE(PostAchievementFeed(achievement));
  EXPECT_TRUE(achievement.posted);
  EXPECT_TRUE(PostAchievementFeed(achievement)) << "posted already: nothing more is sent";
  PostStartedFeed();
  const auto posts = FeedPosts();
  ASSERT_EQ(posts.size(), 2u);
  const std::string store = StorePageAddress();
  const std::map<std::string, std::string> expected[] = {
      {{"api_key", "the-key"},
       {"session_key", "sk-1"},
       {"preview", "1"},
       {"callback", "snconnect:success"},
       {"cancel", "snconnect:cancel"},
       {"attachment", "{\"caption\":\"" + std::string(kStartedCaption) +
                          "\",\"media\":[{\"type\":\"image\",\"src\":\"" + StoryIconAddress() + "\",\"href\":\"" +
                          store + "\"}]}"},
       {"action_links", ""},
       {"target_id", ""},
       {"user_message_prompt", ""}},
      {{"api_key", "the-key"},
       {"session_key", "sk-1"},
       {"preview", "1"},
       {"callback", "snconnect:success"},
       {"cancel", "snconnect:cancel"},
       {"attachment", "{\"caption\":\"" + std::string(AchievementCaption(12)) +
                          "\",\"media\":[{\"type\":\"image\",\"src\":\"" + StoryPictureAddress(13) +
                          "\",\"href\":\"" + store + "\"}]}"},
       {"action_links", ""},
       {"target_id", ""},
       {"user_message_prompt", ""}},
  };
  for (size_t i = 0; i < posts.size(); ++i) {
    EXPECT_EQ(posts[i].method, "POST");
    EXPECT_EQ(Network::formFields(posts[i].body), expected[i]) << i;
  }
  // The installation remembers the started story.
  std::string state;
  ASSERT_EQ(ReadDataFile(kSocialStateFile, &state, sizeof(int32_t)), DataFileRead::kRead);
  EXPECT_EQ(state, std::string("\x01\x00\x00\x00", 4));
  EXPECT_EQ(StartedFeedState(), 1);
}

TEST_F(SocialGlueTest, ACancelledStoryLeavesTheAchievementUnposted) {
  SocialSession()->begin(1234, "sk-1", std::string("ss-1"), std::nullopt);
  WriteDataFile(kSocialStateFile, std::string("\x01\x00\x00\x00", 4));  // started story out already
  network_.writeFile("feed_cancel.html", Page("location.href = 'snconnect:cancel';"));
  network_.server().SetRule("/connect/prompt_feed.php", "reply feed_cancel.html");
  Achievements::CAchievement achievement(3);
  EXPECT_FALSE(PostAchievementFeed(achievement));
  EXPECT_FALSE(achievement.posted);
  EXPECT_EQ(FeedPosts().size(), 1u) << "only the achievement's story was offered";
}

// A dismissed dialog fades out over the game's last frame before the game
// goes on. With the host no longer busy that wait still turns a refresh of
// the display at a time, as the dialog's own did, even with no frame to show
// (a window without the game's view, or the game in the background).
TEST_F(SocialGlueTest, TheDialogsFadeOutTakesATurnARefresh) {
  SocialSession()->begin(1234, "sk-1", std::string("ss-1"), std::nullopt);
  WriteDataFile(kSocialStateFile, std::string("\x01\x00\x00\x00", 4));
  network_.writeFile("feed_cancel.html", Page("location.href = 'snconnect:cancel';"));
  network_.server().SetRule("/connect/prompt_feed.php", "reply feed_cancel.html");
  standin::Window window({0, 0, 480, 320});
  window.makeKeyAndVisible();
  int turns = 0;
  standin::addRunLoopSource(&turns, [&turns] {
    ++turns;
    return false;
  });
  const auto start = std::chrono::steady_clock::now();
  Achievements::CAchievement achievement(3);
  EXPECT_FALSE(PostAchievementFeed(achievement));
  const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
  standin::removeRunLoopSource(&turns);
  EXPECT_GE(waited.count(), social::SNDialog::kFadeSeconds) << "the game went on before the fade ended";
  EXPECT_LE(turns, waited.count() * 60 + 5) << waited.count() << " s";
}

// A resumed log-in asks for the player's name; closing the social layer while
// that request is still out leaves nothing for its answer to reach.
TEST_F(SocialGlueTest, ClosingWhileTheNameRequestLoadsLeavesNothingBehind) {
  socialDone();
  {
    social::SNSession saved("the-key", "app-secret", "");
    saved.begin(77, "sk-7", std::string("ss-7"), std::nullopt);
  }
  network_.server().SetRule("/restserver.php", "slow 300");
  socialInit("the-key", "app-secret");
  ASSERT_TRUE(IsLoggedIn());
  // The request has reached the network, which answers it 300 ms later.
  ASSERT_TRUE(test::pumpUntil([&] { return !network_.requests().empty(); }));
  socialDone();
  // A later call to the same slow address answers after the name request would have.
  social::SNSession probeSession("the-key", "app-secret", "");
  social_test::RecordingRequestDelegate probe;
  auto request = social::SNRequest::requestWithSession(&probeSession, &probe);
  request->call("social.nql.query", {{"query", "probe"}});
  EXPECT_TRUE(test::pumpUntil([&] { return probe.done(); }));
  EXPECT_EQ(network_.requests().size(), 2u);
}

// The game's own dialogs (the log-in and the feed's) end their page as they
// end, before they fade out: a page that asks the server for something every
// 50 ms asks for nothing more once the player has closed the dialog, once
// the program has gone to the background (where the dialog ends as closed),
// or once the program quits.
TEST_F(SocialGlueTest, TheGamesDialogsPagesEndWithThem) {
  // The requests that may still arrive once the page ended (asked for
  // before, on their way), how long the program stays in the background, and
  // how long the page is watched after the dialog's call has returned.
  constexpr size_t kTicksOnTheirWay = 2;
  constexpr double kInTheBackgroundSeconds = 1.5;
  constexpr double kWatchedSeconds = 1.5;
  constexpr double kLimitSeconds = 30;
  test::HostWindow host;
  network_.writeFile("ticking.html",
                     Page("var ticks = 0; setInterval(function () { fetch('/tick?' + (++ticks))"
                          ".catch(function () {}); }, 50);"));
  network_.server().SetRule("/login.php", "reply ticking.html");
  network_.server().SetRule("/connect/prompt_feed.php", "reply ticking.html");
  const auto ticks = [this] {
    size_t asked = 0;
    for (const auto& request : network_.requests()) asked += request.path.rfind("/tick", 0) == 0 ? 1 : 0;
    return asked;
  };
  enum class Ending { kPlayersClose, kBackground, kQuit };
  const struct {
    const char* what;
    Ending ending;
  } endings[] = {{"the player's close", Ending::kPlayersClose},
                 {"the program going to the background", Ending::kBackground},
                 {"the program quitting", Ending::kQuit}};
  for (const bool feed : {false, true}) {
    for (const auto& c : endings) {
      SCOPED_TRACE(std::string(feed ? "the feed dialog, " : "the log-in dialog, ") + c.what);
      if (feed) {
        SocialSession()->begin(1234, "sk-1", std::string("ss-1"), std::nullopt);
      } else {
        SocialSession()->logout();
      }
      const size_t ticksBefore = ticks();
      size_t ticksAtTheEnd = 0;
      bool ended = false;
      const double deadline = standin::uptimeSeconds() + kLimitSeconds;
      // The game waits inside the dialog's call: the host's own timer looks
      // at the dialog on the key window and ends it.
      standin::TimerId pending = 0;
      std::function<void()> watch = [&] {
        pending = 0;
        social::SNDialogFrameView* frame = nullptr;
        for (standin::View* view : standin::Window::keyWindow()->subviews())
          if (auto* shown = dynamic_cast<social::SNDialogFrameView*>(view)) frame = shown;
        if (frame == nullptr) return;
        if (standin::uptimeSeconds() > deadline) {
          frame->onClose();
          return;
        }
        if (ended || frame->scale() != 1.0f || ticks() < ticksBefore + 3) {
          pending = standin::scheduleTimer(0.02, watch);
          return;
        }
        ended = true;
        ticksAtTheEnd = ticks();
        switch (c.ending) {
          case Ending::kPlayersClose: {
            const standin::Rect close = frame->closeButtonArea();
            const float x = frame->frame().x + close.x + close.width / 2;
            const float y = frame->frame().y + close.y + close.height / 2;
            test::queue(standin::HostInput::Kind::kTouchBegan, 0, x, y);
            test::queue(standin::HostInput::Kind::kTouchEnded, 0, x, y);
            break;
          }
          case Ending::kBackground:
            test::queue(standin::HostInput::Kind::kEnterBackground);
            pending = standin::scheduleTimer(kInTheBackgroundSeconds, [&] {
              pending = 0;
              test::queue(standin::HostInput::Kind::kEnterForeground);
              pending = standin::scheduleTimer(kLimitSeconds, watch);
            });
            break;
          case Ending::kQuit:
            // As the host does when the application ends.
            platformQuitRequested = 1;
            uikitBusyCount = 0;
            break;
        }
      };
      pending = standin::scheduleTimer(0.02, watch);
      if (feed) {
        socialPublishFeed(nullptr, "{}");
      } else {
        socialLogin();
      }
      platformQuitRequested = 0;
      if (pending) standin::cancelTimer(pending);
      ASSERT_TRUE(ended);
      const double until = standin::uptimeSeconds() + kWatchedSeconds;
      test::pumpUntil([&] { return standin::uptimeSeconds() > until; }, kWatchedSeconds + 1);
      EXPECT_LE(ticks(), ticksAtTheEnd + kTicksOnTheirWay) << "the page went on after its dialog ended";
      EXPECT_EQ(uikitBusyCount, 0);
    }
  }
}

TEST_F(SocialGlueTest, ASecondInitKeepsTheFirstSession) {
  social::SNSession* first = SocialSession();
  socialInit("another-key", "another-secret");
  EXPECT_EQ(SocialSession(), first);
  EXPECT_EQ(SocialSession()->apiKey(), "the-key");
}

TEST_F(SocialGlueTest, WithoutAnApplicationKeyTheNetworkStaysOff) {
  socialDone();
  socialInit("", "app-secret");
  EXPECT_EQ(SocialSession(), nullptr);
  Achievements::CAchievement achievement(1);
  EXPECT_FALSE(PostAchievementFeed(achievement)) << "no log-in page that could never load";
  EXPECT_FALSE(socialPublishFeed(nullptr, "{}"));
  EXPECT_TRUE(network_.requests().empty());
}

// A server's error that quotes what the program holds (its key and secret,
// the player's session key and secret, the log-in's token) is told in the
// log with the network's description whole but for each such value, masked
// by the name of its kind, whether quoted as it is or as a URL's query
// escapes it.
TEST_F(SocialGlueTest, AServersErrorReachesTheLogWithEverySecretMasked) {
  SocialSession()->begin(1234, "sk-1", std::string("ss+1/z"), std::nullopt);
  network_.writeFile("login.html", Page("location.href = 'snconnect://success?auth_token=tok-5';"));
  network_.server().SetRule("/login.php", "reply login.html");
  const struct {
    const char* kind;
    std::string quoted;
    std::string told;
  } rows[] = {
      {"the application's key", "the-key", "[app key]"},
      {"the application's secret", "app-secret", "[app secret]"},
      {"the session key", "sk-1", "[session key]"},
      {"the session secret", "ss+1/z", "[session secret]"},
      {"the session secret as a query escapes it", "ss%2B1%2Fz", "[session secret]"},
      {"the log-in's token", "tok-5", "[auth token]"},
      {"two at once", "Session key sk-1 is invalid (secret app-secret)",
       "Session key [session key] is invalid (secret [app secret])"},
  };
  for (const auto& row : rows) {
    network_.answerRest("<error_response><error_code>102</error_code><error_msg>Refused: " + row.quoted +
                        ".</error_msg></error_response>");
    std::string log;
    {
      const test::StderrCapture capture;
      socialLogin();
      log = capture.text();
    }
    EXPECT_NE(log.find("[social] error(102): Refused: " + row.told + ".\n"), std::string::npos)
        << row.kind << "\n"
        << log;
    EXPECT_EQ(log.find(row.quoted), std::string::npos) << row.kind << "\n" << log;
  }
}

}  // namespace
