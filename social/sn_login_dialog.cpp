#include "social/sn_login_dialog.h"

#include <cstdlib>

#include "social/sn_session.h"
#include "standin/held_secrets.h"

namespace social {
namespace {
const char* const kTokenKey = "auth_token=";
}  // namespace

SNLoginDialog::~SNLoginDialog() {
  standin::letGoOfSecrets(this);
  if (getSessionRequest_) {
    getSessionRequest_->setDelegate(nullptr);
    getSessionRequest_->cancel();
  }
}

void SNLoginDialog::loadLoginPage() {
  if (!session()) return;
  loadURL(webURL() + "/login.php", "GET",
          {{"snconnect", "1"}, {"connect_display", "touch"}, {"api_key", session()->apiKey()},
           {"next", "snconnect://success"}},
          {});
}

std::string SNLoginDialog::authTokenOf(const std::string& url) {
  const size_t queryStart = url.find('?');
  if (queryStart == std::string::npos) return std::string();
  const std::string query = url.substr(queryStart + 1, url.find('#', queryStart) - queryStart - 1);
  const size_t at = query.find(kTokenKey);
  if (at == std::string::npos) return std::string();
  const size_t from = at + std::char_traits<char>::length(kTokenKey);
  return query.substr(from, query.find('&', from) - from);
}

void SNLoginDialog::dialogDidSucceed(const std::string& url) {
  const std::string token = authTokenOf(url);
  // As good as the player's session while it is exchanged for one.
  standin::holdSecret(this, "auth token", token);
  if (!token.empty()) connectToGetSession(token);
}

void SNLoginDialog::connectToGetSession(const std::string& token) {
  if (!session()) return;
  // The token is as good as the player's session: it goes to no proxy that
  // could read it on the way, as the network's own hosts are https too.
  const std::optional<std::string>& proxy = session()->getSessionProxy();
  if (proxy && proxy->rfind("https://", 0) != 0) {
    dismissWithError(SNError{"SNDialogErrorDomain", 3, "the session proxy is not an https address", SNValue()}, true);
    return;
  }
  if (getSessionRequest_) getSessionRequest_->setDelegate(nullptr);
  getSessionRequest_ = SNRequest::requestWithSession(session(), this);
  SNParams params{{"auth_token", token}};
  if (!session()->apiSecret()) params["generate_session_secret"] = "1";
  if (proxy) {
    getSessionRequest_->post(*proxy, params);
  } else {
    getSessionRequest_->call("social.auth.getSession", params);
  }
}

void SNLoginDialog::requestDidLoad(SNRequest&, const SNValue& result) {
  getSessionRequest_.reset();
  const std::string uidText = result.textOf("uid");
  const std::string key = result.textOf("session_key");
  char* end = nullptr;
  const unsigned long long uid = std::strtoull(uidText.c_str(), &end, 10);
  if (uidText.empty() || *end != 0 || uid == 0 || key.empty()) {
    dismissWithError(SNError{"SNDialogErrorDomain", 2, "the network's session answer is incomplete", SNValue()},
                     true);
    return;
  }
  const std::string secret = result.textOf("secret");
  // Seconds since 1970, read as a double: a float would round a date by up to a minute.
  const double expires = std::strtod(result.textOf("expires").c_str(), nullptr);
  session()->begin(uid, key, secret.empty() ? std::nullopt : std::optional<std::string>(secret),
                   expires > 0 ? std::optional<double>(expires) : std::nullopt);
  // The session's delegates hear of the log-in first, and one of them may
  // delete this dialog.
  const std::weak_ptr<int> alive = lifetime();
  session()->resume();
  if (alive.expired()) return;
  dismissWithSuccess(true, true);
}

void SNLoginDialog::requestDidFailWithError(SNRequest&, const SNError& error) {
  getSessionRequest_.reset();
  dismissWithError(error, true);
}

void SNLoginDialog::dialogWillDisappear() {
  runScript("email.blur();");
  if (getSessionRequest_) {
    getSessionRequest_->setDelegate(nullptr);
    getSessionRequest_->cancel();
    getSessionRequest_.reset();
  }
  if (session() && !session()->isConnected()) session()->cancelLogin();
}

}  // namespace social
