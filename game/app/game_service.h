// The game's thin layer over the platform's game service: it signs the local
// player in, reports achievement percentages through a cache so that each
// value is sent once, sends again what the service did not take, and keeps
// unsent scores in "gameserviceScores.archive" in the documents folder
// across runs. Completions arrive on the host's run loop and touch only the
// state of this layer.
#pragma once

#include <memory>
#include <string>

namespace standin {
class GameService;
class LeaderboardView;
}  // namespace standin

inline constexpr const char* kGameServiceScoresFile = "gameserviceScores.archive";

// False when the platform has no service or it refused with "not supported".
bool gameServiceIsSupported();
// At start-up: the cache, and the pending scores read from the archive.
// The service is the platform's own unless a test gives another.
void gameServiceInit();
void gameServiceInit(standin::GameService& service);
// Starts signing in when nothing stops it (a request outstanding, the last
// attempt failed, the player cancelled); false only when not supported.
bool gameServiceAuthenticate();
bool gameServiceIsAuthenticated();
// Sends the percent when it is above what was sent (or loaded) before.
bool gameServiceReportAchievement(const std::string& id, double percent);
bool gameServiceResetAchievements();
// A score kept pending until the service takes it (and archived at exit).
bool gameServiceReportScore(const std::string& category, long long value);
// Sends every pending score once signed in.
void gameServiceSendPendingScores();
// At exit: the pending scores to the archive; the state is dropped.
void gameServiceSave();
// The application became active or resigns being active.
void gameServiceDidBecomeActive();
void gameServiceWillResignActive();

// The one object that hears the application's activity changes and shows
// the service's leaderboard; made by the first sign-in attempt, dropped at
// exit. No game screen offers the leaderboard.
class GameServiceManager {
 public:
  GameServiceManager();
  ~GameServiceManager();
  GameServiceManager(const GameServiceManager&) = delete;
  GameServiceManager& operator=(const GameServiceManager&) = delete;

  // Shows the category's leaderboard over the game; the game keeps handing
  // control to the host while it shows. Nothing while one shows already.
  void showLeaderboard(const std::string& category);
  // Takes the shown leaderboard away; nothing when none shows.
  void hideLeaderboard();
  // The view's delegate: the player is done with it.
  void leaderboardViewDidFinish(standin::LeaderboardView& view);
  standin::LeaderboardView* leaderboard() const { return leaderboard_.get(); }

 private:
  std::unique_ptr<standin::LeaderboardView> leaderboard_;
};

// The manager (null before the first sign-in attempt and after the exit).
GameServiceManager* gameServiceManager();

// What tests look at: the pending scores and the cache entry of an id (-1
// when it has none).
size_t gameServicePendingScoreCount();
double gameServiceCachedPercent(const std::string& id);
