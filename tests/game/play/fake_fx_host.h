// A level board as the effects objects see it: it holds the effects object
// through a counted reference and records what the effects ask of it.
#pragma once

#include <string>
#include <vector>

#include "game/play/board_fx.h"

// Answers the effects' questions from plain public fields and turns their requests into counters
// and lists. A test sets the fields, runs frames, then reads what was recorded. Only the pending
// begin dialog, the held effects and the hint button's flag change state through calls; solved,
// modalRunning and the rest stay as the test left them.
struct FakeFXHost : BoardFXHost {
  int BoardKind() const override { return kind; }
  const std::string& BoardName() const override { return name; }
  const std::string& BoardLocationName() const override { return location; }
  const std::string& BoardDirectory() const override { return directory; }
  void SetEffects(const BoardFXPtr& next) override { effects = next; }
  void UpdateObjects(float) override { ++objectUpdates; }
  bool IsBeginDialogPending() const override { return beginPending; }
  void ClearBeginDialogPending() override { beginPending = false; }
  bool IsSolved() const override { return solved; }
  // Reports a start without setting modalRunning, so a test that needs a running dialog sets that
  // field itself.
  bool StartDialog(const std::string& path, bool) override {
    dialogs.push_back(path);
    return true;
  }
  bool IsModalDialogRunning() const override { return modalRunning; }
  bool IsFirstLocation() const override { return firstLocation; }
  void ShowGoalAsMinigameHint() override { ++goalHints; }
  bool FinishObjectAtOnce(const std::string& name) override {
    finished.push_back(name);
    return true;
  }
  void ShowTutorialCloseDialog() override { ++tutorialCloseDialogs; }
  void SetHintButtonDisabled(bool disabled) override { hintDisabled = disabled; }
  void StopLevel() override { ++levelStops; }
  int BoardWidth() const override { return 1024; }
  // One entry per call: the size tells how often the board was closed, each value whether to the
  // main menu.
  void CloseGameBoard(bool toMainMenu) override { closes.push_back(toMainMenu); }
  void PlayBoardSound(const std::string& id) override { sounds.push_back(id); }

  // One frame of the board: the effects object it holds gets the update.
  void Frame(float seconds) {
    // The extra reference keeps the object alive if its own Update calls SetEffects; without it,
    // replacing the last reference would destroy the object mid-call. The replacement gets its
    // first update in the next frame.
    const BoardFXPtr current = effects;
    if (current) current->Update(*this, seconds);
  }

  int kind = 1;
  std::string name = "Hall";
  std::string location = "Demo";
  std::string directory = "res/locations/Demo/Hall/";
  BoardFXPtr effects;
  int objectUpdates = 0;
  bool beginPending = false;
  bool solved = false;
  bool modalRunning = false;
  bool firstLocation = false;
  int goalHints = 0;
  std::vector<std::string> dialogs;
  std::vector<std::string> finished;
  int tutorialCloseDialogs = 0;
  bool hintDisabled = true;
  int levelStops = 0;
  std::vector<bool> closes;
  std::vector<std::string> sounds;
};
