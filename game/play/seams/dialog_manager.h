// Stands in for the character dialogs of a location until their issue lands
// (then this header goes): a widget that starts no dialog, so none is ever
// busy, under the pointer or pending; it records what it was asked.
#pragma once

#include <string>
#include <vector>

#include "framework/widget.h"

namespace GameDialog {

struct PendingDialog {
  std::string name;
  bool flag = false;
};

class DialogManager : public Stage::Widget {
 public:
  // No dialog shows: taps pass through to the location.
  bool IsPointVisible(int, int) override { return false; }
  // True when a modal dialog runs (modalOnly), or any dialog shows.
  bool IsBusy(bool /*modalOnly*/) const { return false; }
  // Starts nothing: false, status 0.
  bool TryStartDialog(const std::string& path, bool /*modal*/, int* status) {
    requested.push_back(path);
    if (status) *status = 0;
    return false;
  }
  void Skip(bool all) { all ? ++skipsAll : ++skipsOne; }
  bool CloseFinishedDialog() { return false; }
  const void* HitTest(int /*x*/, int /*y*/) const { return nullptr; }
  std::string GetCurrentDialogName() const { return std::string(); }
  std::vector<PendingDialog> GetPendingDialogs() const { return {}; }
  void ShowMinigameHint(const std::string& text) { minigameHints.push_back(text); }

  std::vector<std::string> requested;
  std::vector<std::string> minigameHints;
  int skipsAll = 0;
  int skipsOne = 0;
};

}  // namespace GameDialog
