// The application's identity on the social network and the player's session:
// kept in the user defaults so that a later start can resume it, announced to
// the delegates, and the throttle of REST requests (at most three within two
// seconds of the start of a burst; later ones wait for a timer).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "social/sn_settings.h"
#include "standin/run_loop.h"

namespace social {

class SNSession;
class SNRequest;

class SNSessionDelegate {
 public:
  virtual ~SNSessionDelegate() = default;
  virtual void sessionDidLogin(SNSession&, std::uint64_t /*uid*/) {}
  virtual void sessionDidNotLogin(SNSession&) {}
  virtual void sessionWillLogout(SNSession&, std::uint64_t /*uid*/) {}
  virtual void sessionDidLogout(SNSession&) {}
};

// Time and timers of the session: the wall clock and the host's run loop,
// replaced in tests.
class SNClock {
 public:
  virtual ~SNClock() = default;
  virtual double now() = 0;  // seconds since 1970
  virtual standin::TimerId schedule(double seconds, std::function<void()> fire) = 0;
  virtual void cancel(standin::TimerId timer) = 0;
  static SNClock& system();
};

class SNSession {
 public:
  static constexpr int kBurstRequests = 3;
  static constexpr double kBurstSeconds = 2.0;

  static std::unique_ptr<SNSession> sessionForApplication(const std::string& key, const std::string& secret,
                                                          SNSessionDelegate* delegate);
  static std::unique_ptr<SNSession> sessionForApplicationWithProxy(const std::string& key,
                                                                   const std::string& getSessionProxy,
                                                                   SNSessionDelegate* delegate);
  // Hosts and certificates come from the settings; an empty secret or proxy
  // stands for none.
  SNSession(const std::string& key, const std::string& secret, const std::string& getSessionProxy);
  ~SNSession();
  SNSession(const SNSession&) = delete;
  SNSession& operator=(const SNSession&) = delete;

  // The process's session: the first one made, until replaced or deleted.
  static SNSession* session();
  static void setSession(SNSession* session);

  std::vector<SNSessionDelegate*>& delegates() { return delegates_; }
  void addDelegate(SNSessionDelegate* delegate);
  void removeDelegate(SNSessionDelegate* delegate);
  const std::string& apiKey() const { return apiKey_; }
  const std::optional<std::string>& apiSecret() const { return apiSecret_; }
  const std::optional<std::string>& getSessionProxy() const { return getSessionProxy_; }
  std::uint64_t uid() const { return uid_; }
  const std::optional<std::string>& sessionKey() const { return sessionKey_; }
  const std::optional<std::string>& sessionSecret() const { return sessionSecret_; }
  // Seconds since 1970; none for a session that does not expire.
  const std::optional<double>& expirationDate() const { return expirationDate_; }
  bool isConnected() const { return sessionKey_.has_value(); }

  // "http://<REST host>/restserver.php" and its https form; REST calls use
  // the https one.
  std::string apiURL() const;
  std::string apiSecureURL() const;
  // "https://<web host>": where the dialogs' pages are.
  std::string webURL() const;
  std::string videoURL() const;
  const SNSettings& settings() const { return settings_; }

  void begin(std::uint64_t uid, const std::string& sessionKey, const std::optional<std::string>& sessionSecret,
             std::optional<double> expires);
  bool resume();
  void save();
  void unsave();
  void logout();
  void cancelLogin();
  void deleteSocialCookies();

  // Sends now or queues behind the throttle.
  void send(const std::shared_ptr<SNRequest>& request);
  bool performRequest(const std::shared_ptr<SNRequest>& request, bool enqueue);

  void setClock(SNClock* clock) { clock_ = clock ? clock : &SNClock::system(); }
  SNClock& clock() const { return *clock_; }
  size_t queuedRequests() const { return requestQueue_.size(); }

 private:
  void holdSecrets() const;
  double secondsSinceBurstStart() const;
  void enqueueRequest(const std::shared_ptr<SNRequest>& request);
  void startFlushTimer();
  void requestTimerReady();
  void flushRequestQueue();

  std::vector<SNSessionDelegate*> delegates_;  // not owned
  std::string apiKey_;
  std::optional<std::string> apiSecret_;
  std::optional<std::string> getSessionProxy_;
  std::uint64_t uid_ = 0;
  std::optional<std::string> sessionKey_;
  std::optional<std::string> sessionSecret_;
  std::optional<double> expirationDate_;
  std::vector<std::shared_ptr<SNRequest>> requestQueue_;
  std::optional<double> lastRequestTime_;
  int requestBurstCount_ = 0;
  standin::TimerId requestTimer_ = 0;
  SNSettings settings_;
  SNClock* clock_;
};

}  // namespace social
