// What the application calls on the board of the location being played. The
// board itself belongs to the gameplay library, which the application's
// library does not link: the game's entry installs a factory that builds it
// (SetGameBoardFactory), as it installs the location reader.
#pragma once

#include <functional>
#include <string>

class PooledString;

namespace Orix {
class LoadingProgress;
}
namespace Stage {
class Widget;
}

class PlayedLocation {
 public:
  virtual ~PlayedLocation() = default;

  // The board's widget: added to the widget manager once loading is done and
  // handed to the safe-delete list when the board closes (which deletes this).
  virtual Stage::Widget* GetWidget() = 0;
  // A copy taken at construction: it outlives reloads of the game structure.
  virtual const std::string& GetLocationName() const = 0;
  // Commits the location's events and writes its progress (board closing).
  virtual void Shutdown() = 0;
  // Writes the level index and states into the profile and the profile file.
  virtual void SaveProgress() = 0;
  // The location's pause counter (never below 0) and the flag of the last
  // pause event, from which the location dims. A board whose construction was
  // stopped before its location existed reports 0 and false.
  virtual int GetPauseCount() const = 0;
  virtual void SetPauseCount(int count) = 0;
  virtual bool GetPausedFlag() const = 0;
  virtual void SetPausedFlag(bool paused) = 0;
  virtual void LockHud(bool lock) = 0;

  // The developer's commands ("cm:level.next"/"cm:level.prev",
  // "cm:location.showPopup", "cm:level.complete", "cm:level.showLens",
  // "cm:level.add_apply1"/"2", "cm:location.fillHint") and the pause menu's
  // first-popup entry.
  virtual void StepLevel(bool forward) = 0;
  virtual void TogglePopup(int step) = 0;
  virtual void CompleteActiveBoard() = 0;
  virtual void ToggleLens() = 0;
  virtual void OpenFirstPopup() = 0;
  // Units of a belt-pack item given at the centre of the active board.
  virtual void AddBeltPackItem(const std::string& /*itemId*/, int /*count*/) {}
  // The hint button and the active board's skip-puzzle button full at once.
  virtual void FillHintAndSkipButtons() {}

  // The window lost the focus: the in-game menu opens (which pauses the
  // location), unless a window the game shows stands over the location or
  // the menu cannot open (the board is on its way out); then the location
  // holds still until the focus is back.
  virtual void FocusLost(bool /*windowShown*/) {}
  virtual void FocusBack() {}
  // Whatever the pointer carries goes back (a press the game takes before
  // the location, as the achievement notice does).
  virtual void LetGoOfCarried() {}

  // A diamond found at a board point, for the upgrade panel.
  virtual void OnDiamondPicked(float /*x*/, float /*y*/) {}
  // A board animation finished (the application event); the upgrade panel
  // acts on the final puzzle's and the win's.
  virtual void OnAnimaFinished(const std::string& /*name*/) {}
  // A character dialog finished (the application event, with its path): the
  // task list hears of it.
  virtual void OnDialogFinished(const std::string& /*path*/) {}
  // Finds every hidden object of the active board with that pooled name.
  virtual void MarkObjectFound(const PooledString& /*name*/) {}
};

// Builds the board of a location, advancing the progress while it builds and
// stopping early when the progress says so. The caller owns the result.
using GameBoardFactory = std::function<PlayedLocation*(const std::string& locationName, Orix::LoadingProgress& progress)>;
