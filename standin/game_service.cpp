/*
 * Answers sign-in, achievement and score requests out of a small text file, or with the error a
 * scripted outcome gives. A request first takes its error from that outcome and the sign-in state;
 * with none, it loads the file, changes the records in memory and rewrites the file, and its
 * callback runs later from a zero-delay timer. A save writes the whole state in memory, so a load
 * has to come before any change. The leaderboard view keeps one process-wide pointer to the view
 * presented last, cleared when that view is dismissed or destroyed.
 */
#include "standin/game_service.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <utility>

#include "standin/environment_settings.h"
#include "standin/owner_file.h"
#include "standin/paths.h"
#include "standin/run_loop.h"

namespace standin {
namespace {

constexpr int kInvalidParameter = 17;
constexpr size_t kMaxNameLength = 100;

// Identifiers and categories are single words of printable ASCII: anything
// else would not survive the file's one-record-a-line form.
bool isPlainName(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  // Bytes outside ASCII fail either way: they are negative where char is signed and above 127
  // where it is not.
  return std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 127; });
}

}  // namespace

GameServiceOutcome gameServiceOutcomeFromEnvironment() {
  // In the order of the enumeration.
  const std::optional<int> outcome = settingChoice("AL_STANDIN_GAME_SERVICE");
  return outcome ? static_cast<GameServiceOutcome>(*outcome) : GameServiceOutcome::kSignedIn;
}

GameService& GameService::shared() {
  // Built on the first call, so the documents path and the environment setting are read then and
  // not at program start.
  static GameService service(documentsPath() + "/" + kFileName);
  return service;
}

GameService::GameService(std::string filePath)
    : filePath_(std::move(filePath)), outcome_(gameServiceOutcomeFromEnvironment()) {}

GameServiceError GameService::requestError() const {
  switch (outcome_) {
    case GameServiceOutcome::kSignedIn:
      return {};
    case GameServiceOutcome::kRefused:
      return {kGameServiceNotAuthenticated, "The player is not signed in."};
    case GameServiceOutcome::kOffline:
      return {kGameServiceCommunicationsFailure, "The service cannot be reached."};
    case GameServiceOutcome::kCancelled:
      return {kGameServiceCancelled, "The player cancelled."};
    case GameServiceOutcome::kUnsupported:
      return {kGameServiceNotSupported, "The service is not supported."};
  }
  return {};
}

// The sign-in is checked first: with the outcome "offline" and nobody signed in, the answer is
// "not authenticated", not a communications failure.
GameServiceError GameService::signedInError() const {
  if (!authenticated_) return {kGameServiceNotAuthenticated, "The player is not signed in."};
  return requestError();
}

void GameService::complete(Done done, GameServiceError error) {
  if (!done) return;
  // The callback and the error move into the timer, since the caller's own are gone by the time it
  // fires.
  scheduleTimer(0.0, [done = std::move(done), error = std::move(error)] { done(error); });
}

void GameService::authenticate(Done done) {
  GameServiceError error = requestError();
  // A scripted failure also signs out a player who was signed in before.
  authenticated_ = !error;
  if (authenticated_) {
    // Loading comes before the player is set: a first load afterwards would put the file's player
    // over it, and a save without one would drop the stored achievements and scores.
    load();
    player_ = kPlayerId;
    if (!save()) error = {kGameServiceCommunicationsFailure, "The service could not keep the sign-in."};
  }
  complete(std::move(done), std::move(error));
}

void GameService::loadAchievements(AchievementsLoaded done) {
  GameServiceError error = signedInError();
  std::map<std::string, double> loaded;
  // A copy taken now, so the callback sees the percentages as they were at the request, whatever
  // is reported before it runs.
  if (!error) loaded = achievements();
  if (!done) return;
  scheduleTimer(0.0, [done = std::move(done), loaded = std::move(loaded), error = std::move(error)] {
    done(loaded, error);
  });
}

void GameService::reportAchievement(const std::string& id, double percent, Done done) {
  ++received_[id];
  GameServiceError error = signedInError();
  if (!error && !isPlainName(id)) error = {kInvalidParameter, "The identifier is not valid."};
  if (!error) {
    load();
    double& stored = achievements_[id];
    // With 40 stored, a report of 25 leaves 40 and a report of 130 stores 100. An id not seen
    // before starts at 0, so even a first report of 0 leaves a record.
    stored = std::max(stored, std::clamp(percent, 0.0, 100.0));
    if (!save()) error = {kGameServiceCommunicationsFailure, "The service could not keep the report."};
  }
  complete(std::move(done), std::move(error));
}

void GameService::reportScore(const GameServiceScore& score, Done done) {
  GameServiceError error = signedInError();
  if (!error && !isPlainName(score.category)) error = {kInvalidParameter, "The category is not valid."};
  if (!error) {
    load();
    // Scores are appended, not merged: the same category and value reported twice gives two
    // records.
    scores_.push_back(score);
    if (!save()) error = {kGameServiceCommunicationsFailure, "The service could not keep the report."};
  }
  complete(std::move(done), std::move(error));
}

void GameService::resetAchievements(Done done) {
  GameServiceError error = signedInError();
  if (!error) {
    load();
    // Only the achievements go; the player, the scores and the counts of received reports stay.
    achievements_.clear();
    if (!save()) error = {kGameServiceCommunicationsFailure, "The service could not keep the reset."};
  }
  complete(std::move(done), std::move(error));
}

std::map<std::string, double> GameService::achievements() {
  load();
  return achievements_;
}

std::vector<GameServiceScore> GameService::scores() {
  load();
  return scores_;
}

std::string GameService::signedInPlayer() {
  load();
  return player_;
}

int GameService::reportsReceived(const std::string& id) const {
  const auto found = received_.find(id);
  return found == received_.end() ? 0 : found->second;
}

// Changes nothing when it returns false. A repeated player or achievement line replaces the
// earlier one, while a score line adds another score.
bool GameService::takeRecord(const std::string& line) {
  std::istringstream fields(line);
  std::string kind, name;
  if (!(fields >> kind >> name) || !isPlainName(name)) return false;
  if (kind == "player") {
    player_ = name;
    return true;
  }
  if (kind == "achievement") {
    double percent = 0.0;
    if (!(fields >> percent)) return false;
    achievements_[name] = std::clamp(percent, 0.0, 100.0);
    return true;
  }
  if (kind == "score") {
    long long value = 0;
    if (!(fields >> value)) return false;
    scores_.push_back({name, value});
    return true;
  }
  return false;
}

// One record a line: "player ID", "achievement ID PERCENT" or "score
// CATEGORY VALUE", each ended by a line feed. A file with a line that does
// not parse, or that ends inside one (cut short), is damaged: what parses is
// taken, and the file is kept aside, so that the next save, which writes
// only what was taken, loses nothing of it.
void GameService::load() {
  if (loaded_) return;
  // Set before reading, so a file that gives no text counts as empty and is not tried again by
  // this object.
  loaded_ = true;
  const std::optional<std::string> text = readOwnerFile(filePath_, kMaxFileBytes);
  if (!text) return;
  std::istringstream file(*text);
  std::string line;
  size_t unparsed = 0;
  while (std::getline(file, line)) {
    if (!takeRecord(line)) ++unparsed;
  }
  // getline also hands over a last line without its line feed, and that line may still parse:
  // "score a 125" cut to "score a 12" reads as 12. Only the missing line feed shows the cut.
  const bool cut = !text->empty() && text->back() != '\n';
  if (unparsed == 0 && !cut) return;
  // With one bad line and a cut end the text is "is damaged (1 line does not parse, and it ends
  // inside a line); what reads is taken".
  std::string why = "is damaged (";
  if (unparsed > 0) why += std::to_string(unparsed) + (unparsed == 1 ? " line does" : " lines do") + " not parse";
  if (cut) why += std::string(unparsed > 0 ? ", and it" : "it") + " ends inside a line";
  keepOwnerFileAside(filePath_, why + "); what reads is taken");
}

bool GameService::save() {
  std::ostringstream text;
  // An empty player is left out, since a "player" line without a name would not parse at the next
  // load.
  if (!player_.empty()) text << "player " << player_ << '\n';
  for (const auto& [id, percent] : achievements_) text << "achievement " << id << ' ' << percent << '\n';
  for (const GameServiceScore& score : scores_) text << "score " << score.category << ' ' << score.value << '\n';
  return replaceOwnerFile(filePath_, text.str());
}

namespace {
// Not owned; the view's destructor clears it, so it does not outlive the view.
LeaderboardView* presentedLeaderboard = nullptr;
}  // namespace

LeaderboardView::LeaderboardView(std::string category, Finished delegate)
    : category_(std::move(category)), delegate_(std::move(delegate)) {}

LeaderboardView::~LeaderboardView() {
  dismiss();
}

void LeaderboardView::present() {
  shown_ = true;
  presentedLeaderboard = this;
}

void LeaderboardView::dismiss() {
  shown_ = false;
  // Another view may have been presented since; its entry must stay.
  if (presentedLeaderboard == this) presentedLeaderboard = nullptr;
}

void LeaderboardView::finish() {
  if (!shown_ || !delegate_) return;
  // The delegate may delete this view: it runs from a copy.
  const Finished delegate = delegate_;
  // The view may be gone when this returns, so nothing of it may be used afterwards.
  delegate(*this);
}

LeaderboardView* LeaderboardView::shownView() {
  return presentedLeaderboard;
}

}  // namespace standin
