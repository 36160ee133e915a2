// The log-in dialog: the network's log-in page, whose success carries an auth
// token that the REST call "social.auth.getSession" (or the session proxy)
// turns into the player's session.
#pragma once

#include <memory>
#include <string>

#include "social/sn_dialog.h"
#include "social/sn_request.h"

namespace social {

class SNLoginDialog : public SNDialog, private SNRequestDelegate {
 public:
  using SNDialog::SNDialog;
  ~SNLoginDialog() override;

  void load() override { loadLoginPage(); }
  void connectToGetSession(const std::string& token);
  void dialogDidSucceed(const std::string& url) override;
  void dialogWillDisappear() override;

  // The text after "auth_token=" in the URL's query up to the next "&";
  // empty when there is none.
  static std::string authTokenOf(const std::string& url);

 protected:
  void loadLoginPage();

 private:
  void requestDidLoad(SNRequest& request, const SNValue& result) override;
  void requestDidFailWithError(SNRequest& request, const SNError& error) override;

  std::shared_ptr<SNRequest> getSessionRequest_;
};

}  // namespace social
