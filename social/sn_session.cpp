/*
 * Keeps one log-in in memory and in the user defaults, and paces the requests sent through it.
 * begin() stores a new log-in, resume() brings back a saved one, and logout() clears both copies
 * along with the web cookies. send() hands a request to performRequest(), which connects it at
 * once or leaves it in a queue that a single timer empties later. A file-wide pointer names the
 * shared session without owning it.
 */
#include "social/sn_session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "social/sn_request.h"
#include "standin/held_secrets.h"
#include "standin/user_defaults.h"
#include "standin/web_view.h"

namespace social {
namespace {

const char* const kUserIdKey = "SNUserId";
const char* const kSessionKeyKey = "SNSessionKey";
const char* const kSessionSecretKey = "SNSessionSecret";
const char* const kSessionExpiresKey = "SNSessionExpires";

// The constructor fills this only when it is null, and the destructor clears it only when it names
// the dying session; another living session does not take its place.
SNSession* sharedSession = nullptr;

class SystemClock : public SNClock {
 public:
  double now() override {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
  }
  standin::TimerId schedule(double seconds, std::function<void()> fire) override {
    return standin::scheduleTimer(seconds, std::move(fire));
  }
  void cancel(standin::TimerId timer) override { standin::cancelTimer(timer); }
};

std::optional<std::string> nonEmpty(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// Saved numbers are read strictly: anything but the whole number is none.
std::optional<std::uint64_t> savedUserId(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text->c_str(), &end, 10);
  // strtoull wraps a negative number into a huge positive one, "-1" giving the largest value, so a
  // leading minus is refused; "12x" stops at the x and is refused too.
  if (*end != 0 || (*text)[0] == '-') return std::nullopt;
  return value;
}

std::optional<double> savedDate(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text->c_str(), &end);
  // strtod also reads "inf" and "nan"; a NaN would pass the expiry test in resume(), because
  // comparing it with the present is false.
  if (*end != 0 || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string dateText(double seconds) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", seconds);
  return buffer;
}

}  // namespace

SNClock& SNClock::system() {
  // Made on first use and never deleted, so a session destroyed during process exit can still
  // cancel its timer through it.
  static SystemClock* clock = new SystemClock;
  return *clock;
}

std::unique_ptr<SNSession> SNSession::sessionForApplication(const std::string& key, const std::string& secret,
                                                            SNSessionDelegate* delegate) {
  auto session = std::make_unique<SNSession>(key, secret, "");
  session->addDelegate(delegate);
  return session;
}

std::unique_ptr<SNSession> SNSession::sessionForApplicationWithProxy(const std::string& key,
                                                                     const std::string& getSessionProxy,
                                                                     SNSessionDelegate* delegate) {
  auto session = std::make_unique<SNSession>(key, "", getSessionProxy);
  session->addDelegate(delegate);
  return session;
}

SNSession::SNSession(const std::string& key, const std::string& secret, const std::string& getSessionProxy)
    : apiKey_(key),
      apiSecret_(nonEmpty(secret)),
      getSessionProxy_(nonEmpty(getSessionProxy)),
      settings_(SNReadSettings()),
      clock_(&SNClock::system()) {
  if (!sharedSession) sharedSession = this;
  holdSecrets();
}

SNSession::~SNSession() {
  // The timer's callback holds a bare this, so it must not fire once the session is gone.
  if (requestTimer_) clock_->cancel(requestTimer_);
  requestQueue_.clear();
  SNRequest::sessionGoing(this);
  if (sharedSession == this) sharedSession = nullptr;
  standin::letGoOfSecrets(this);
}

// A server's error may quote what a request carried: the log and the
// dialogs show each of these masked for as long as the session lives.
void SNSession::holdSecrets() const {
  standin::holdSecret(this, "app key", apiKey_);
  if (apiSecret_) standin::holdSecret(this, "app secret", *apiSecret_);
  if (sessionKey_) standin::holdSecret(this, "session key", *sessionKey_);
  if (sessionSecret_) standin::holdSecret(this, "session secret", *sessionSecret_);
}

SNSession* SNSession::session() {
  return sharedSession;
}

void SNSession::setSession(SNSession* session) {
  sharedSession = session;
}

void SNSession::addDelegate(SNSessionDelegate* delegate) {
  // A delegate added twice is told twice, and removeDelegate() takes out both entries.
  if (delegate) delegates_.push_back(delegate);
}

void SNSession::removeDelegate(SNSessionDelegate* delegate) {
  std::erase(delegates_, delegate);
}

std::string SNSession::apiURL() const {
  return "http://" + settings_.restHost + "/restserver.php";
}

std::string SNSession::apiSecureURL() const {
  return "https://" + settings_.restHost + "/restserver.php";
}

std::string SNSession::webURL() const {
  return "https://" + settings_.webHost;
}

std::string SNSession::videoURL() const {
  return "https://" + settings_.videoHost + "/restserver.php";
}

// Delegates are not told here, as they are in resume(). A missing secret or expiry also removes
// the one saved earlier.
void SNSession::begin(std::uint64_t uid, const std::string& sessionKey,
                      const std::optional<std::string>& sessionSecret, std::optional<double> expires) {
  uid_ = uid;
  sessionKey_ = sessionKey;
  sessionSecret_ = sessionSecret;
  expirationDate_ = expires;
  holdSecrets();
  save();
}

// Members change only after the checks have passed, so a refusal leaves the session as it was.
bool SNSession::resume() {
  standin::UserDefaults& defaults = standin::UserDefaults::standard();
  const std::optional<std::uint64_t> uid = savedUserId(defaults.stringForKey(kUserIdKey));
  if (!uid || *uid == 0) return false;
  const std::optional<std::string> expiresText = defaults.stringForKey(kSessionExpiresKey);
  const std::optional<double> expires = savedDate(expiresText);
  // No saved date means no expiry, but a date that is unreadable, past or equal to the present
  // moment refuses the session.
  if (expiresText && (!expires || *expires <= clock_->now())) return false;
  const std::optional<std::string> key = defaults.stringForKey(kSessionKeyKey);
  if (!key) return false;
  uid_ = *uid;
  sessionKey_ = key;
  sessionSecret_ = defaults.stringForKey(kSessionSecretKey);
  expirationDate_ = expires;
  holdSecrets();
  // A copy: a delegate may remove itself when told.
  const std::vector<SNSessionDelegate*> told = delegates_;
  for (SNSessionDelegate* delegate : told) delegate->sessionDidLogin(*this, uid_);
  return true;
}

void SNSession::save() {
  standin::UserDefaults& defaults = standin::UserDefaults::standard();
  auto keep = [&](const char* name, const std::optional<std::string>& value) {
    if (value) {
      defaults.setString(name, *value);
    } else {
      defaults.removeObject(name);
    }
  };
  // A user id of 0 stands for none: its key is removed, and resume() then refuses.
  keep(kUserIdKey, uid_ ? std::optional<std::string>(std::to_string(uid_)) : std::nullopt);
  keep(kSessionKeyKey, sessionKey_);
  keep(kSessionSecretKey, sessionSecret_);
  keep(kSessionExpiresKey, expirationDate_ ? std::optional<std::string>(dateText(*expirationDate_)) : std::nullopt);
  defaults.synchronize();
}

void SNSession::unsave() {
  standin::UserDefaults& defaults = standin::UserDefaults::standard();
  for (const char* name : {kUserIdKey, kSessionKeyKey, kSessionSecretKey, kSessionExpiresKey})
    defaults.removeObject(name);
  defaults.synchronize();
}

void SNSession::logout() {
  // With no session key the delegates hear nothing, yet leftover cookies and saved values are
  // still removed.
  if (!isConnected()) {
    deleteSocialCookies();
    unsave();
    return;
  }
  const std::uint64_t oldUid = uid_;
  const std::vector<SNSessionDelegate*> told = delegates_;
  // Told while the uid and keys are still set; sessionDidLogout comes after they are cleared.
  for (SNSessionDelegate* delegate : told) delegate->sessionWillLogout(*this, oldUid);
  deleteSocialCookies();
  uid_ = 0;
  sessionKey_.reset();
  sessionSecret_.reset();
  expirationDate_.reset();
  unsave();
  const std::vector<SNSessionDelegate*> toldAfter = delegates_;
  for (SNSessionDelegate* delegate : toldAfter) delegate->sessionDidLogout(*this);
}

void SNSession::cancelLogin() {
  if (isConnected()) return;
  const std::vector<SNSessionDelegate*> told = delegates_;
  for (SNSessionDelegate* delegate : told) delegate->sessionDidNotLogin(*this);
}

void SNSession::deleteSocialCookies() {
  if (!settings_.webHost.empty()) standin::deleteWebCookies(webURL());
}

void SNSession::send(const std::shared_ptr<SNRequest>& request) {
  performRequest(request, true);
}

// Counts backwards: a burst begun 1.5 seconds ago gives -1.5. With no burst yet it gives 0, which
// performRequest() takes as leave to start one.
double SNSession::secondsSinceBurstStart() const {
  return lastRequestTime_ ? *lastRequestTime_ - clock_->now() : 0.0;
}

// Returns whether the request was connected. After a burst begun at 100.0, requests at 100.5 and
// 101.0 raise the count to 2 and 3 and connect; one at 101.5 makes it 4 and is held back. From
// 102.0 on, a request starts a new burst.
bool SNSession::performRequest(const std::shared_ptr<SNRequest>& request, bool enqueue) {
  const double t = secondsSinceBurstStart();
  if (t != 0 && t > -kBurstSeconds) {
    requestBurstCount_ += 1;
    if (requestBurstCount_ <= kBurstRequests) {
      request->connect();
      return true;
    }
    if (enqueue) enqueueRequest(request);
    return false;
  }
  request->connect();
  requestBurstCount_ = 1;
  // connect() has to come first, since the timestamp is that of the last connect. Later requests
  // of the burst do not move the window.
  lastRequestTime_ = request->timestamp();
  return true;
}

void SNSession::enqueueRequest(const std::shared_ptr<SNRequest>& request) {
  requestQueue_.push_back(request);
  startFlushTimer();
}

void SNSession::startFlushTimer() {
  if (requestTimer_) return;
  const double t = secondsSinceBurstStart();
  // Waits out the rest of the window: 1.5 seconds into a burst, -1.5 + 2.0 leaves 0.5.
  requestTimer_ = clock_->schedule(t + kBurstSeconds, [this] { requestTimerReady(); });
}

void SNSession::requestTimerReady() {
  // Cleared before the flush, or startFlushTimer() would take the fired timer for a pending one
  // and the queue would stall.
  requestTimer_ = 0;
  flushRequestQueue();
}

void SNSession::flushRequestQueue() {
  while (!requestQueue_.empty()) {
    std::shared_ptr<SNRequest> first = requestQueue_.front();
    // Passing false keeps a refused request from being queued twice; it stays at the front, so the
    // order holds. With five waiting, a new burst takes three and two wait for the next timer.
    if (!performRequest(first, false)) {
      startFlushTimer();
      return;
    }
    requestQueue_.erase(requestQueue_.begin());
  }
}

}  // namespace social
