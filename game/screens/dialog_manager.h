// The character dialogs of one location: at most one running dialog (the one
// the player reads), background dialogs whose last speaker fades out while the
// game goes on, and a first-in, first-out queue of dialogs asked for while
// another dialog or an achievement notice was on screen. A dialog is named by
// the path of its file. A finished dialog raises the application event
// "dialog finished" with its name.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "framework/widget.h"
#include "game/screens/dialog_host.h"
#include "game/screens/dialog_playback.h"

// Raised with true when a dialog that keeps the hint on starts, false when it finishes.
struct GameEvent_Hint {
  bool enabled = false;
};

namespace Stage {
class WidgetManager;
}

namespace GameDialog {

struct PendingDialog {
  std::string name;
  bool flag = false;  // the no-tap-end flag the dialog gets when it starts
};

class DialogManager : public Stage::Widget {
 public:
  // Statuses of TryStartDialog.
  enum Status : int {
    kDropped = 0,       // its CheckObjectToBeAlive object is found or finished
    kAlreadyRunning = 1,
    kInBackground = 2,
    kStarted = 3,
    kQueued = 4,
    kNotLoaded = 5,
  };
  static constexpr const char* kMinigameHintFile = "res/dialogs/dialog_minigame_hint.xml";
  static constexpr const char* kWheelDialog = "Dialogs/tutorialApply3.xml";
  static constexpr const char* kWheelItem = "OBJ_whellofdesteny";

  explicit DialogManager(DialogHost* host = nullptr) : host_(host) {}
  ~DialogManager() override;

  void SetHost(DialogHost* host) { host_ = host; }

  bool TryStartDialog(const std::string& name, bool flag, int* status);
  bool StartDialog(const std::string& name, bool flag) { return TryStartDialog(name, flag, nullptr); }
  // A tap (all false) or the end of every dialog on screen (all true).
  bool Skip(bool all) { return DoSkip(false, all); }
  // Whether a tap that reached the board may end the running dialog now.
  bool CanEndByTap();
  // Whether the running dialog takes the pointer's present press and its
  // release as its own: not a press that was already held as it started,
  // which was made for what the screen showed before (false when none runs).
  bool SawPress() const;
  bool CloseFinishedDialog() { return CanEndByTap(); }
  // runningOnly: whether a dialog runs; else also whether any fades out in the background.
  bool IsBusy(bool runningOnly) const;
  bool IsDialogActive(const std::string& name, bool ignoreBackground) const;
  std::string GetCurrentDialogName() const;
  boost::intrusive_ptr<CDialog> GetCurrentDialog() const { return running_; }
  const std::vector<PendingDialog>& GetPendingDialogs() const { return queue_; }
  void ClearPendingDialogs() { queue_.clear(); }
  const std::vector<boost::intrusive_ptr<CDialog>>& GetBackgroundDialogs() const { return background_; }
  // Dialogs take no element under a point: always null.
  const void* HitTest(int x, int y, bool runningOnly = false) const;
  bool IsTutorialDialog() const;
  // The running dialog's current text lets taps reach the scene (false when
  // none runs).
  bool CurrentTextPassesClicks() const;
  // Where the texts of the dialogs on screen (running or fading out) were
  // last drawn: what a popup must not cover.
  std::vector<Stage::TRect<int>> ShownTextRects() const;
  // A text of a dialog on screen lies under the point (of the screen).
  bool IsTextAt(int x, int y) const;
  // What the pointer is on when it is over a dialog: an element (HitTest
  // reports none) or a shown text. Objects under it are not hovered.
  bool IsElementAt(int x, int y) const { return HitTest(x, y) != nullptr || IsTextAt(x, y); }
  // A one-off hint dialog with the given text, at once.
  void ShowMinigameHint(const std::string& text);

  void UpdateFAll(Stage::ModalFlags* flags, float elapsed) override;
  void Draw(Stage::Graphics*) override {}
  void MouseButtonUp(int x, int y, int button, int clicks) override;
  // While two or more speakers are left the manager takes every tap.
  bool IsPointVisible(int x, int y) override;

 private:
  bool DoSkip(bool queryOnly, bool all);
  void Run(const DialogDesc& description, bool flag);
  void MoveRunningToBackground();
  const StringTable* LocationStrings() const { return host_ ? host_->GetLocationStrings() : nullptr; }
  bool Notifying() const { return host_ && host_->IsAchievementNotifying(); }
  static const Stage::WidgetManager* Pointer();

  DialogHost* host_;
  boost::intrusive_ptr<CDialog> running_;
  std::vector<boost::intrusive_ptr<CDialog>> background_;
  std::vector<PendingDialog> queue_;
  // The press held as the running dialog started, if one was.
  bool startedUnderPress_ = false;
  unsigned pressAtStart_ = 0;
};

}  // namespace GameDialog
