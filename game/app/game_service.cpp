/*
 * Turns each report of an achievement or score into a record in one shared state first and a
 * request to the service second. Reports made while signed out wait in that state; a successful
 * sign-in loads the service's achievements, sends cached ones it lacks, and sends the pending
 * scores. Completions change the same state later: a failed achievement leaves the cache, and a
 * score leaves the pending list unless its error is worth a retry. gameServiceInit belongs before
 * any report, since it replaces the whole state; after gameServiceSave, late completions find no
 * list to change.
 */
#include "game/app/game_service.h"

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/kd_platform.h"
#include "platform/kd_string.h"
#include "standin/game_service.h"
#include "standin/log_text.h"
#include "standin/notifications.h"
#include "standin/paths.h"
#include "standin/score_archive.h"

namespace {

using PendingScore = standin::GameServiceScore;

struct GameServiceState {
  standin::GameService* service = nullptr;
  bool supported = true;
  bool authenticating = false;
  // Set by every sign-in error, cancelling included. Becoming active clears it, so a failed
  // attempt is retried on return to the game and not at each report.
  bool authFailed = false;
  // Lasts until the next gameServiceInit, unlike authFailed, so a player who cancelled is not
  // asked again on each return to the game.
  bool userCancelled = false;
  std::unique_ptr<GameServiceManager> manager;
  std::optional<std::map<std::string, double>> cache;
  // A score stays here while its request is in flight, so a run that ends before the answer still
  // archives it.
  std::optional<std::vector<PendingScore>> pending;
};

GameServiceState& State() {
  static GameServiceState state;
  return state;
}

// Binds to the shared service on first use, so calls made before gameServiceInit still have one.
// The pointer does not own the service.
standin::GameService& Service() {
  GameServiceState& state = State();
  if (!state.service) state.service = &standin::GameService::shared();
  return *state.service;
}

std::string ArchivePath() {
  return standin::documentsPath() + "/" + kGameServiceScoresFile;
}

void WriteArchive(const std::vector<PendingScore>& scores) {
  if (!standin::archiveScores(ArchivePath(), scores))
    kdLogMessagefKHR("[gameservice] can't write the pending scores\n");
}

// What the service answers, and the ids it keeps, are its own texts.
void LogError(const standin::GameServiceError& error) {
  kdLogMessagefKHR("[gameservice] error %d: %s\n", error.code, standin::logSafe(error.description).c_str());
}

// While signed out nothing is sent and the cache keeps the value; OnAchievementsLoaded sends it
// after sign-in if the service lacks the id.
void SendAchievement(const std::string& id, double percent) {
  if (!gameServiceIsAuthenticated()) return;
  Service().reportAchievement(id, percent, [id](const standin::GameServiceError& error) {
    if (!error) {
      kdLogMessagefKHR("[gameservice] achievement reported: %s\n", id.c_str());
      return;
    }
    LogError(error);
    // The next report of this id starts again from nothing and is sent.
    if (State().cache) State().cache->erase(id);
  });
}

void OnAchievementsLoaded(const std::map<std::string, double>& loaded, const standin::GameServiceError& error) {
  if (error) {
    LogError(error);
    return;
  }
  GameServiceState& state = State();
  // gameServiceSave may have dropped the cache between the request and this answer.
  if (!state.cache) return;
  // What the service lacks goes again; a 0 % entry was never sent at all.
  for (const auto& [id, percent] : *state.cache) {
    if (percent > 0.0 && !loaded.contains(id)) SendAchievement(id, percent);
  }
  for (const auto& [id, percent] : loaded) {
    kdLogMessagefKHR("[gameservice] loaded achievement: %s\n", standin::logSafe(id).c_str());
    // An id already cached keeps its value: with 50 cached and 40 loaded, 50 stays. A new id takes
    // the loaded value, so a later report that is not above it is not sent.
    state.cache->emplace(id, percent);
  }
}

void OnAuthenticated(const standin::GameServiceError& error) {
  GameServiceState& state = State();
  // Either outcome ends the request; left set, this would block every later attempt.
  state.authenticating = false;
  if (error) {
    LogError(error);
    state.authFailed = true;
    // Turns the layer off until the next gameServiceInit: new reports are then refused.
    if (error.code == standin::kGameServiceNotSupported) state.supported = false;
    if (error.code == standin::kGameServiceCancelled) state.userCancelled = true;
    return;
  }
  // The player's name stays out of the log.
  kdLogMessagefKHR("[gameservice] player authenticated\n");
  Service().loadAchievements(OnAchievementsLoaded);
  gameServiceSendPendingScores();
}

// Codes after which a score is worth sending again.
bool KeepsScorePending(int code) {
  return code == standin::kGameServiceCommunicationsFailure || code == standin::kGameServiceNotAuthenticated ||
         code == standin::kGameServiceAuthenticationInProgress;
}

void SendScore(const PendingScore& score) {
  // The completion holds its own copy, because the caller's reference may point into the pending
  // list, which can change before the answer.
  Service().reportScore(score, [score](const standin::GameServiceError& error) {
    GameServiceState& state = State();
    if (error) LogError(error);
    // Any other error falls through and removes the score as a success does, so a score the
    // service rejects is not sent again for ever.
    if (error && KeepsScorePending(error.code)) return;
    if (!error) kdLogMessagefKHR("[gameservice] score reported: %s\n", score.category.c_str());
    if (!state.pending) return;
    for (auto at = state.pending->begin(); at != state.pending->end(); ++at) {
      // Matched by value, since positions shift as other answers erase entries. Of two equal
      // scores, each answer removes one.
      if (*at == score) {
        state.pending->erase(at);
        break;
      }
    }
  });
}

}  // namespace

GameServiceManager::GameServiceManager() {
  standin::NotificationCenter& centre = standin::NotificationCenter::defaultCenter();
  // Both observers are registered under this object's address, which the destructor uses to remove
  // them.
  centre.addObserver(this, "UIApplicationWillResignActiveNotification", nullptr,
                     [](const standin::Notification&) { gameServiceWillResignActive(); });
  centre.addObserver(this, "UIApplicationDidBecomeActiveNotification", nullptr,
                     [](const standin::Notification&) { gameServiceDidBecomeActive(); });
}

GameServiceManager::~GameServiceManager() {
  standin::NotificationCenter::defaultCenter().removeObserver(this);
  // A leaderboard left showing would keep the game handing control away.
  hideLeaderboard();
}

void GameServiceManager::showLeaderboard(const std::string& category) {
  // A second view could not be presented, and its count would never go.
  if (leaderboard_) return;
  kdLogMessagefKHR("[gameservice] leaderboard show\n");
  leaderboard_ = std::make_unique<standin::LeaderboardView>(
      category, [this](standin::LeaderboardView& view) { leaderboardViewDidFinish(view); });
  // Lowered again in hideLeaderboard; the checks of leaderboard_ in both methods keep it to one up
  // and one down for each view.
  uikitBusyCount += 1;
  leaderboard_->present();
}

void GameServiceManager::hideLeaderboard() {
  if (!leaderboard_) return;
  kdLogMessagefKHR("[gameservice] leaderboard dismiss\n");
  leaderboard_->dismiss();
  leaderboard_.reset();
  lowerUikitBusyCount();
}

void GameServiceManager::leaderboardViewDidFinish(standin::LeaderboardView&) {
  hideLeaderboard();
}

GameServiceManager* gameServiceManager() {
  return State().manager.get();
}

bool gameServiceIsSupported() {
  return Service().isSupported() && State().supported;
}

void gameServiceInit() {
  gameServiceInit(Service());
}

void gameServiceInit(standin::GameService& service) {
  GameServiceState& state = State();
  // Also destroys an earlier manager, which removes its observers and hides its leaderboard. The
  // service has to be set before the support check, which would otherwise bind the shared one.
  state = GameServiceState{};
  state.service = &service;
  if (!gameServiceIsSupported()) return;
  state.cache.emplace();
  state.pending = standin::unarchiveScores(ArchivePath());
  if (!state.pending) state.pending.emplace();
}

bool gameServiceAuthenticate() {
  if (!gameServiceIsSupported()) return false;
  GameServiceState& state = State();
  if (!state.manager) state.manager = std::make_unique<GameServiceManager>();
  if (!Service().isAuthenticated() && !state.authenticating && !state.authFailed && !state.userCancelled) {
    // Set before the call, so that a completion running at once is not overwritten afterwards.
    state.authenticating = true;
    Service().authenticate(OnAuthenticated);
  }
  return true;
}

bool gameServiceIsAuthenticated() {
  return gameServiceIsSupported() && Service().isAuthenticated();
}

bool gameServiceReportAchievement(const std::string& id, double percent) {
  if (!gameServiceAuthenticate()) return false;
  GameServiceState& state = State();
  if (!state.cache) state.cache.emplace();
  // A new id starts at 0: while signed in and without errors, reports of 0, 50, 30 and 100 send
  // only 50 and 100.
  double& sent = state.cache->emplace(id, 0.0).first->second;
  if (sent < percent) {
    // Written before sending, since a failed send erases the entry this reference points to.
    sent = percent;
    SendAchievement(id, percent);
  }
  return true;
}

bool gameServiceResetAchievements() {
  if (!gameServiceAuthenticate()) return false;
  if (State().cache) State().cache->clear();
  Service().resetAchievements([](const standin::GameServiceError& error) {
    if (error) {
      LogError(error);
    } else {
      kdLogMessagefKHR("[gameservice] achievements reset\n");
    }
  });
  return true;
}

bool gameServiceReportScore(const std::string& category, long long value) {
  if (!gameServiceIsSupported()) return false;
  GameServiceState& state = State();
  if (!state.pending) state.pending.emplace();
  // Recorded before any sending. If the sign-in only starts now, the score waits here for
  // OnAuthenticated, which sends the whole list.
  state.pending->push_back({category, value});
  if (gameServiceAuthenticate() && gameServiceIsAuthenticated()) SendScore(state.pending->back());
  return true;
}

void gameServiceSendPendingScores() {
  GameServiceState& state = State();
  if (!state.pending || !gameServiceIsAuthenticated()) return;
  // A copy, because completions erase from the pending list and would invalidate the iterators of
  // a loop over it.
  const std::vector<PendingScore> scores = *state.pending;
  for (const PendingScore& score : scores) SendScore(score);
}

void gameServiceSave() {
  GameServiceState& state = State();
  state.manager.reset();
  // An empty list is written too, so that scores already sent do not come back from an older
  // archive.
  if (state.pending) WriteArchive(*state.pending);
  state.pending.reset();
  state.cache.reset();
}

void gameServiceDidBecomeActive() {
  State().authFailed = false;
  if (gameServiceAuthenticate()) gameServiceSendPendingScores();
}

void gameServiceWillResignActive() {
  if (State().pending) WriteArchive(*State().pending);
}

size_t gameServicePendingScoreCount() {
  return State().pending ? State().pending->size() : 0;
}

// A stored 0 differs from -1: it is left by a first report that was not above zero.
double gameServiceCachedPercent(const std::string& id) {
  const GameServiceState& state = State();
  if (!state.cache) return -1.0;
  const auto found = state.cache->find(id);
  return found == state.cache->end() ? -1.0 : found->second;
}
