// Publishes a story to the player's feed: the network's feed page, posted
// with the story (JSON text) and its action links.
#pragma once

#include <string>

#include "social/sn_dialog.h"

namespace social {

class SNStreamDialog : public SNDialog {
 public:
  using SNDialog::SNDialog;

  const std::string& attachment() const { return attachment_; }
  void setAttachment(const std::string& value) { attachment_ = value; }
  const std::string& actionLinks() const { return actionLinks_; }
  void setActionLinks(const std::string& value) { actionLinks_ = value; }
  const std::string& targetId() const { return targetId_; }
  void setTargetId(const std::string& value) { targetId_ = value; }
  const std::string& userMessagePrompt() const { return userMessagePrompt_; }
  void setUserMessagePrompt(const std::string& value) { userMessagePrompt_ = value; }

  void load() override;

 private:
  std::string attachment_;
  std::string actionLinks_;
  std::string targetId_;
  std::string userMessagePrompt_;
};

}  // namespace social
