// The phone's game service, played on the desktop: a signed-in local player,
// achievement percentages and scores, kept in the file "gameservice" in the
// documents folder and answered from there. Each request completes later, on
// the host's run loop, as the service's own answers would. What a request
// meets is scripted: the environment setting AL_STANDIN_GAME_SERVICE
// ("signed-in", the default, "refused", "offline", "cancelled" or
// "unsupported") or setOutcome.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace standin {

// Error codes of the service.
enum GameServiceErrorCode : int {
  kGameServiceCancelled = 2,
  kGameServiceCommunicationsFailure = 3,
  kGameServiceNotAuthenticated = 6,
  kGameServiceAuthenticationInProgress = 7,
  kGameServiceNotSupported = 16,
};

struct GameServiceError {
  int code = 0;  // 0: none
  std::string description;
  explicit operator bool() const { return code != 0; }
};

enum class GameServiceOutcome { kSignedIn, kRefused, kOffline, kCancelled, kUnsupported };

// AL_STANDIN_GAME_SERVICE read; kSignedIn when unset (another value ends the
// program, see environment_settings.h).
GameServiceOutcome gameServiceOutcomeFromEnvironment();

struct GameServiceScore {
  std::string category;
  long long value = 0;
  bool operator==(const GameServiceScore&) const = default;
};

class GameService {
 public:
  using Done = std::function<void(const GameServiceError&)>;
  using AchievementsLoaded = std::function<void(const std::map<std::string, double>&, const GameServiceError&)>;

  static constexpr const char* kFileName = "gameservice";
  // The most the file may hold (a player, an achievement a line, the scores
  // not sent yet): a larger one is kept aside unread (readOwnerFile).
  static constexpr size_t kMaxFileBytes = size_t{1} << 20;
  // The one local player's identifier.
  static constexpr const char* kPlayerId = "local-player";

  // The process's service, over the file in documentsPath().
  static GameService& shared();
  explicit GameService(std::string filePath);

  void setOutcome(GameServiceOutcome outcome) { outcome_ = outcome; }
  GameServiceOutcome outcome() const { return outcome_; }
  bool isSupported() const { return outcome_ != GameServiceOutcome::kUnsupported; }
  bool isAuthenticated() const { return authenticated_; }
  // Signs the local player out (the next authentication asks again).
  void signOut() { authenticated_ = false; }

  void authenticate(Done done);
  void loadAchievements(AchievementsLoaded done);
  // Keeps the higher of the stored and the reported percent.
  void reportAchievement(const std::string& id, double percent, Done done);
  void reportScore(const GameServiceScore& score, Done done);
  void resetAchievements(Done done);

  // What the service holds, read from its file.
  // The player who signed in last ("" for none yet).
  std::string signedInPlayer();
  std::map<std::string, double> achievements();
  std::vector<GameServiceScore> scores();
  // Reports received per achievement id in this process (whatever their outcome).
  int reportsReceived(const std::string& id) const;

 private:
  // The error the scripted outcome gives a request; none when signed in.
  GameServiceError requestError() const;
  // The same, and "not authenticated" before a sign-in.
  GameServiceError signedInError() const;
  void complete(Done done, GameServiceError error);
  void load();
  // Takes one line of the file; false when it does not parse.
  bool takeRecord(const std::string& line);
  bool save();

  std::string filePath_;
  GameServiceOutcome outcome_;
  bool authenticated_ = false;
  bool loaded_ = false;
  std::string player_;
  std::map<std::string, double> achievements_;
  std::vector<GameServiceScore> scores_;
  std::map<std::string, int> received_;
};

// The service's leaderboard of one category, shown modally over the game's
// window. It only records that it shows; the player's "done" (finish) tells
// its delegate, which then dismisses it.
class LeaderboardView {
 public:
  using Finished = std::function<void(LeaderboardView&)>;

  LeaderboardView(std::string category, Finished delegate);
  ~LeaderboardView();
  LeaderboardView(const LeaderboardView&) = delete;
  LeaderboardView& operator=(const LeaderboardView&) = delete;

  const std::string& category() const { return category_; }
  bool isShown() const { return shown_; }
  void present();
  void dismiss();
  // The player is done with the view.
  void finish();

  // The view presented now (null for none).
  static LeaderboardView* shownView();

 private:
  std::string category_;
  Finished delegate_;
  bool shown_ = false;
};

}  // namespace standin
