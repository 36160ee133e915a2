// The session: the request throttle on a clock moved by hand, and the saved
// session in the user defaults.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "social/sn_request.h"
#include "social/sn_session.h"
#include "standin/paths.h"
#include "standin/user_defaults.h"
#include "tests/social/social_env.h"

namespace {

using social::SNRequest;
using social::SNSession;
using social_test::FakeClock;
using social_test::RecordingSessionDelegate;

TEST(SNSessionThrottle, ThreeRequestsABurstTheRestWhenTheTimerFires) {
  setenv("KD_SN_REST_HOST", "127.0.0.1:9", 1);  // nothing answers there; only the connects count
  // Declared before the session that points to it, so it is destroyed after the session.
  FakeClock clock;
  SNSession session("k", "s", "");
  session.setClock(&clock);
  std::vector<std::shared_ptr<SNRequest>> requests;
  // The calls fall at 0, 0.2, 0.4, 0.6 and 0.8 s, and the clock stands at 1.0 s after the loop.
  // The first three go out; the last two are queued.
  for (int i = 0; i < 5; ++i) {
    requests.push_back(SNRequest::requestWithSession(&session));
    requests.back()->call("social.nql.query", {});
    clock.time += 0.2;
  }
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(requests[i]->loading()) << i;
  EXPECT_FALSE(requests[3]->loading());
  EXPECT_FALSE(requests[4]->loading());
  EXPECT_EQ(session.queuedRequests(), 2u);
  // One timer serves the whole queue, however many requests wait in it. Its two seconds count from
  // the first call, not from the fourth, which was the first to be held back.
  ASSERT_EQ(clock.timers.size(), 1u);
  EXPECT_DOUBLE_EQ(clock.timers[0].at, 1.7e9 + 2.0) << "two seconds after the burst began";

  clock.advance(1.0);  // now 2.0 s after the first request
  EXPECT_TRUE(requests[3]->loading());
  EXPECT_TRUE(requests[4]->loading());
  EXPECT_EQ(session.queuedRequests(), 0u);

  // Three seconds after that burst began a new one starts.
  clock.advance(1.0);
  auto later = SNRequest::requestWithSession(&session);
  later->call("social.nql.query", {});
  EXPECT_TRUE(later->loading());
  for (auto& request : requests) request->cancel();
  later->cancel();
}

TEST(SNSessionSaved, BeginSavesResumeRestoresAndTellsTheDelegates) {
  social_test::clearSavedSession();
  FakeClock clock;
  RecordingSessionDelegate delegate;
  {
    // This session is gone before the second is made, so what the second resumes can only come
    // from the saved values.
    SNSession first("k", "s", "");
    first.setClock(&clock);
    // begin saves by itself; no separate call is needed. The user id is too large for 32 bits, so
    // a narrowing anywhere on the way to the file and back would show.
    first.begin(1234567890123ull, "the-session-key", std::string("the-session-secret"), clock.time + 3600);
    EXPECT_TRUE(first.isConnected());
  }
  // The file holds the session, readable by its owner alone.
  const std::string file = standin::documentsPath() + "/userdefaults";
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A second reader opened on the file sees what was really written, not what the shared defaults
  // hold in memory.
  standin::UserDefaults onDisk(file);
  EXPECT_EQ(onDisk.stringForKey("SNSessionSecret"), "the-session-secret");

  // A later start resumes it.
  SNSession second("k", "s", "");
  second.setClock(&clock);
  // Added before resume, which reports the login to the delegates it has at that moment.
  second.addDelegate(&delegate);
  EXPECT_FALSE(second.isConnected());
  EXPECT_TRUE(second.resume());
  EXPECT_EQ(second.uid(), 1234567890123ull);
  EXPECT_EQ(second.sessionKey(), "the-session-key");
  EXPECT_EQ(second.sessionSecret(), "the-session-secret");
  ASSERT_TRUE(second.expirationDate().has_value());
  // The tolerance leaves room for rounding while the time is stored and read back.
  EXPECT_NEAR(*second.expirationDate(), clock.time + 3600, 0.01);
  EXPECT_EQ(delegate.heard, (std::vector<std::string>{"login 1234567890123"}));

  // Logging out forgets it, here and on disk.
  second.logout();
  // The first notice still carries the user id, so it has to go out before the session is cleared;
  // the second follows once it is.
  EXPECT_EQ(delegate.heard, (std::vector<std::string>{"login 1234567890123", "will logout 1234567890123",
                                                       "logged out"}));
  EXPECT_FALSE(second.isConnected());
  EXPECT_EQ(standin::UserDefaults(file).stringForKey("SNSessionKey"), std::nullopt);
  EXPECT_FALSE(second.resume());
}

TEST(SNSessionSaved, ExpiryNoExpiryAndBrokenValues) {
  FakeClock clock;
  struct Case {
    const char* what;
    // Seconds from the clock's present time; nullopt saves a session that never expires.
    std::optional<double> expiresIn;
    bool resumes;
  };
  // The boundary counts as expired: an expiry equal to the present time does not resume, it has to
  // be later.
  for (const Case& c : {Case{"expired", -1.0, false}, Case{"expiring now", 0.0, false},
                        Case{"no expiry", std::nullopt, true}, Case{"later", 60.0, true}}) {
    // Clears the row before, so that its expiry cannot decide this one.
    social_test::clearSavedSession();
    {
      SNSession saver("k", "s", "");
      std::optional<double> expires;
      if (c.expiresIn) expires = clock.time + *c.expiresIn;
      saver.begin(7, "key", std::nullopt, expires);
    }
    SNSession session("k", "s", "");
    session.setClock(&clock);
    EXPECT_EQ(session.resume(), c.resumes) << c.what;
    EXPECT_EQ(session.isConnected(), c.resumes) << c.what;
    // A missing secret stays nullopt through saving and resuming, rather than turning into an
    // empty string.
    EXPECT_EQ(session.sessionSecret(), std::nullopt) << c.what;
  }
  // A hand-edited user id or expiry is no session.
  standin::UserDefaults& defaults = standin::UserDefaults::standard();
  // A number has to be read whole: "12abc" is not user 12. An unreadable expiry refuses the
  // session instead of passing for one without expiry.
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"SNUserId", "12abc"}, {"SNUserId", "-5"}, {"SNSessionExpires", "soon"}}) {
    social_test::clearSavedSession();
    // A session that would resume is laid down first and then one value is spoiled, so only that
    // value can be the reason for the refusal.
    defaults.setString("SNUserId", "7");
    defaults.setString("SNSessionKey", "key");
    defaults.setString(key, value);
    SNSession session("k", "s", "");
    session.setClock(&clock);
    EXPECT_FALSE(session.resume()) << key << "=" << value;
  }
}

TEST(SNSessionSaved, LogoutAndCancelWhileNotConnected) {
  social_test::clearSavedSession();
  RecordingSessionDelegate delegate;
  SNSession session("k", "s", "");
  session.addDelegate(&delegate);
  session.logout();
  EXPECT_TRUE(delegate.heard.empty()) << "logging out while not connected tells nobody";
  session.cancelLogin();
  EXPECT_EQ(delegate.heard, (std::vector<std::string>{"not logged in"}));
  session.begin(1, "key", std::nullopt, std::nullopt);
  session.cancelLogin();
  // Still one entry also shows that begin itself tells the delegates nothing, unlike resume, which
  // reports a login.
  EXPECT_EQ(delegate.heard.size(), 1u) << "a connected session was not cancelled";
}

// A new session takes the shared place only if it is empty, so the second one does not displace
// the first; setSession does.
TEST(SNSessionShared, TheFirstSessionIsTheSharedOneUntilItGoes) {
  SNSession::setSession(nullptr);
  {
    // An empty application secret reads back as nullopt.
    SNSession first("k", "", "https://proxy.example/get");
    SNSession second("k2", "s", "");
    EXPECT_EQ(SNSession::session(), &first);
    EXPECT_EQ(first.apiSecret(), std::nullopt);
    EXPECT_EQ(first.getSessionProxy(), "https://proxy.example/get");
    SNSession::setSession(&second);
    EXPECT_EQ(SNSession::session(), &second);
  }
  // Locals go in reverse order, so the second, then the shared one, is destroyed first and empties
  // the place. The first, still alive at that point, does not move back into it.
  EXPECT_EQ(SNSession::session(), nullptr);
}

}  // namespace
