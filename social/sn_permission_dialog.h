// Asks the player for one extended permission. For "offline_access" a new
// session carrying it is obtained through the log-in page afterwards.
#pragma once

#include <string>

#include "social/sn_login_dialog.h"
#include "standin/run_loop.h"

namespace social {

class SNPermissionDialog : public SNLoginDialog {
 public:
  static constexpr double kRedirectSeconds = 0.01;

  using SNLoginDialog::SNLoginDialog;
  ~SNPermissionDialog() override;

  const std::string& permission() const { return permission_; }
  void setPermission(const std::string& permission) { permission_ = permission; }
  void load() override;
  void dialogDidSucceed(const std::string& url) override;

 private:
  std::string permission_;
  standin::TimerId redirectTimer_ = 0;
};

}  // namespace social
