// The location being played: its levels and the popups (close-ups) not yet
// solved, the current level and the open popup, the seconds spent here, the
// character dialogs, and the location's progress in the player profile.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/sgx/sgx_node.h"
#include "engine/sgx/sgx_widget.h"
#include "game/play/penalty_manager.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/hook_interface.h"
#include "game/screens/pauseable.h"

class Game_Board;
class GameObjectNormal;
class Level_Board;
class StringTable;
class TutorialCloseDlg;
class ConfirmSkipPuzzleDlg;
struct LocationInfo;

namespace Orix {
class LoadingProgress;
}

class LocationBoard : public Orix::SGxWidget<Stage::Widget, Orix::SGxWidgetBase>,
                      public HookInterface,
                      public Pauseable,
                      public GameDialog::DialogHost {
 public:
  struct LevelSwitchFade {
    bool active = false;
    float elapsed = 0.0f;
    float duration = 0.5f;
    int previousLevel = -1;
  };

  // Builds every level of the named location in steps; stops early (the
  // loader then discards the board) when the progress says so. The owner
  // may be null (a location on its own, as tests build it).
  LocationBoard(Game_Board* owner, const std::string& name, Orix::LoadingProgress& progress);
  ~LocationBoard() override;

  // Level and popup accessors; none outside the lists.
  Level_Board* CurrentLevel() const;
  Level_Board* CurrentPopup() const;
  Level_Board* ActiveBoard() const;
  // The heads-up display's buttons set again from what the boards are now.
  void ApplyHudButtons();

  void TogglePopup(int step);
  void OpenFirstPopup();
  void StepLevel(bool forward);
  // A level of that name (not the current one) cross-fades in; else the popup
  // of that name opens, and object is the one found when it is solved.
  void GoToBoardByName(const std::string& name, GameObjectNormal* object = nullptr);
  void ToggleLens();
  void CompleteActiveBoard();
  void CompleteLocation();
  // The current level plays its completion; an open review window closes.
  void StartCompletedFX(bool toMainMenu);
  void SaveProgress();
  void SaveLevelIndex();
  void SaveAllStates();
  void Shutdown();
  void CommitEvent(const std::string& name);
  // False for an empty path or a folder, and for a file that could not be
  // loaded before (reported once, not read again). An optional dialog (an
  // object's born or die dialog, a level's begin or end) whose file is absent
  // does not start and is not reported.
  bool StartDialog(const std::string& path, bool modal, bool optional = false);
  void ShowMinigameHint(const std::string& text);
  // The owner's held belt-pack item ("" for none, or without an owner).
  const std::string& HeldItemId() const;
  // n >= 0: the hold ends and the item stays in the belt pack; n < 0: the
  // owner uses it up.
  void ReturnHeldItem(int n);
  // Whatever the pointer carries goes back: the held belt-pack item to its
  // slot, the active board's carried object to its place (with its
  // "dropped" sound); false when it carried nothing.
  bool LetGoOfCarried();
  // The same when the event's point (x, y), on the screen, lies on a button
  // of the heads-up display.
  bool LetGoOverHud(int x, int y);
  // Only in the game's first location, once, while the player has not answered.
  void ShowTutorialCloseDialog();
  // One of the location's questions (the tutorials' or the skip-puzzle
  // question) stands over it, not yet answered: the location holds still and
  // its display's buttons take no press meanwhile.
  bool QuestionStands() const;
  // Paused by nothing but a standing question, which darkens the screen
  // itself: the pause dims nothing then.
  bool HeldOnlyForQuestion() const { return questionHold_ && pauseCount == 1; }
  // The running dialog takes a press at (x, y) on the screen as its own: one
  // on its words, or any while its text keeps its taps (no tutorial text);
  // not a press already held as it started.
  bool DialogTakesPress(int x, int y) const;
  // The release of a press the running dialog took on a control standing
  // over it (the belt pack): the dialog steps on as a tap on it would.
  void DialogTapped(int x, int y);

  // --- HookInterface ---
  bool IsDialogRunning() override;
  bool OnMouseHook(int x, int y, bool flag) override;
  // Kind 3 (the skip-puzzle button) asks whether to skip the puzzle.
  void OnHook(int kind) override;
  // The skip-puzzle question's answer: skipping completes the active board
  // and marks the player's puzzle as skipped; keeping it fills the skip
  // button again.
  void OnSkipPuzzleResult(bool keepPuzzle);

  // --- GameDialog::DialogHost (location_dialog_host.cpp) ---
  const StringTable* GetLocationStrings() const override { return dialogStrings_.get(); }
  int GetObjectState(const std::string& name) const override;
  std::string GetLocationDirectory() const override;
  std::string GetHeldItemId() const override;
  bool IsAchievementNotifying() const override;
  bool HoldsDialogsStill() const override { return IsPaused(); }

  void AddedToManager(Stage::WidgetManager* manager) override;
  void UpdateF(float elapsed) override;
  // The levels and dialogs first, then the level cross-fade, the pause dim
  // and the penalty marks over them.
  void DrawAll(Stage::ModalFlags* flags, Stage::Graphics* g) override;
  // The black of the pause dim: 0 to 150.
  int DimAlpha() const;

  const std::string& GetLocationName() const { return name_; }
  Game_Board* GetOwner() const { return owner_; }
  const std::vector<Level_Board*>& GetLevels() const { return levels_; }
  const std::vector<Level_Board*>& GetPopups() const { return popups_; }
  GameDialog::DialogManager* GetDialogManager() const { return dialogManager_.get(); }
  PenaltyManager* GetPenalties() const { return penalties_.get(); }
  TutorialCloseDlg* GetTutorialCloseDialog() const { return tutorialCloseDialog_; }
  ConfirmSkipPuzzleDlg* GetSkipPuzzleDialog() const { return skipPuzzleDialog_.get(); }
  // Set by the application with every pause event: the location dims then.
  bool dimEnabled = false;

  int currentLevel = -1;
  int popupIndex = -1;
  bool popupOpen = false;
  bool completed = false;
  bool hintRefillPending = false;
  bool isFirstLocation = false;
  int locationIndex = -1;
  float seconds = 0.0f;
  float dim = 0.0f;
  LevelSwitchFade fade;

 private:
  void ShowBoard(Level_Board* board);
  // The running dialog's last text took a tap: it ends, and what its closing
  // uncovers answers only a new press.
  void EndDialogByTap();
  void HideBoard(Level_Board* board);
  void LinkLevels();
  // The levels, then the close-ups.
  std::vector<Level_Board*> AllBoards() const;
  void LockHud(bool lock);
  void DropTutorialCloseDialog();
  void ShowQuestion(Stage::Widget* question);
  // The pause held while a question stands, taken or given back.
  void HoldForQuestion();
  // The location dims towards the paused black.
  bool Dims() const;
  static void DetachQuestion(Stage::Widget* question);
  // The current level's object that opens the popup (its jump target).
  GameObjectNormal* FindPopupOpener(const std::string& popup) const;
  // Wraps an index into the popup list.
  int WrapPopup(int index) const;
  // A solved open popup closes, and the object that opened it is found.
  void CloseSolvedPopup();
  // A close-up kept solved whose end was not seen (the game left while its
  // closing dialog showed): the object that opens it is saved as found, and
  // the close-up's reward and reports to the achievements are given, as its
  // end does. Run before the levels are restored.
  void SettleSolvedPopups(const LocationInfo& location);

  Game_Board* owner_;
  // A copy: the game structure's lists are rebuilt by a reload.
  std::string name_;
  std::shared_ptr<StringTable> dialogStrings_;
  std::vector<Level_Board*> levels_;
  std::vector<Level_Board*> popups_;
  std::unique_ptr<GameDialog::DialogManager> dialogManager_;
  std::unique_ptr<PenaltyManager> penalties_;
  boost::intrusive_ptr<Orix::SGxVecGroup> sceneNode_;
  TutorialCloseDlg* tutorialCloseDialog_ = nullptr;
  GameObjectNormal* openingObject_ = nullptr;
  std::unique_ptr<ConfirmSkipPuzzleDlg> skipPuzzleDialog_;
  std::set<std::string> unloadableDialogs_;
  // A started dialog locked the heads-up display; it is unlocked once no
  // dialog runs, even when the dialog ended before an update saw it.
  bool hudLockedByDialog_ = false;
  bool questionHold_ = false;  // the pause a standing question holds
  // What the task list names is told once, the first time it is read.
  bool tasksChecked_ = false;
};
