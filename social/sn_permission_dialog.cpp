/*
 * Asks for a permission on a web page and decides what its success means. "offline_access" leads
 * on to the log-in page, whose success SNLoginDialog exchanges for a session; other permissions
 * close the dialog.
 */
#include "social/sn_permission_dialog.h"

#include "social/sn_session.h"

namespace social {

SNPermissionDialog::~SNPermissionDialog() {
  if (redirectTimer_) standin::cancelTimer(redirectTimer_);
}

void SNPermissionDialog::load() {
  if (!session()) return;
  loadURL(webURL() + "/connect/prompt_permission.php", "GET",
          {{"display", "touch"}, {"api_key", session()->apiKey()},
           {"session_key", session()->sessionKey().value_or("")}, {"ext_perm", permission_},
           {"next", "snconnect:success"}, {"cancel", "snconnect:cancel"}},
          {});
}

void SNPermissionDialog::dialogDidSucceed(const std::string& url) {
  if (url != "snconnect:success") {
    SNLoginDialog::dialogDidSucceed(url);
    return;
  }
  if (permission_ != "offline_access") {
    dismissWithSuccess(true, true);
    return;
  }
  // Not from inside the navigation that reported it.
  if (!redirectTimer_) {
    redirectTimer_ = standin::scheduleTimer(kRedirectSeconds, [this] {
      redirectTimer_ = 0;
      // The dialog may have been closed during the delay.
      if (isShown()) loadLoginPage();
    });
  }
}

}  // namespace social
