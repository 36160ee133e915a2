// What the puzzle objects and the puzzle mode ask of the level that holds
// them, beyond ObjectBoard: the other puzzle objects, the level's actions and
// their queue, the reward hand-out, the pointer and the area a carried piece
// may move in. The level board implements it; tests give their own.
#pragma once

#include <string>
#include <vector>

#include "game/app/puzzle_desc.h"

class GameObjectPuzzle;

class PuzzleHost {
 public:
  virtual ~PuzzleHost() = default;

  // The level's puzzle objects in board order.
  virtual std::vector<GameObjectPuzzle*> PuzzleObjects() const = 0;
  // The first of the level's actions with that number, or null.
  virtual const PuzzleAction* FindAction(const std::string& num) const = 0;
  // Appends a pending action {not fired, num, delay}.
  virtual void QueueAction(const std::string& num, float delay) = 0;
  // True while an entry of that number waits in the queue.
  virtual bool IsActionPending(const std::string& num) const = 0;
  // A belt-pack item given at a board point.
  virtual void GiveItem(const std::string& item, int count, float x, float y) = 0;
  // The kind of the level's current effects object (0 while it starts).
  virtual unsigned EffectsKind() const = 0;
  // A dialog of the level's folder (a path relative to it).
  virtual void StartPuzzleDialog(const std::string& path) = 0;
  // The pointer of touch slot 0 on the board, scene offset taken off.
  virtual bool PointerOnScene(float* x, float* y) const = 0;
  // The pointer as a point of the screen; false without one.
  virtual bool PointerOnScreen(float* /*x*/, float* /*y*/) const { return false; }
  // The area a carried piece may move in: the board's size, the frame
  // picture's (0 without one), and the screen transform's scale.
  virtual int SceneWidth() const = 0;
  virtual int SceneHeight() const = 0;
  virtual int FrameWidth() const { return 0; }
  virtual int FrameHeight() const { return 0; }
  virtual float ScreenScale() const { return 1.0f; }

  // What the puzzle mode reads of the level's description.
  virtual const std::vector<PlatformInfo>& Platforms() const = 0;
  virtual const std::vector<MouseOnAction>& MouseOnActions() const = 0;
  virtual const std::vector<PuzzleAction>& Actions() const = 0;
  // The release that follows is no tap.
  virtual void ConsumeRelease() {}
  // A belt-pack item on the pointer goes back to its slot; false without one.
  virtual bool ReturnHeldItem() { return false; }
  // The location holds a solved puzzle's end back.
  virtual bool HoldsCompletionBack() const { return false; }
  virtual void ClearBoardComplete() {}
  virtual void SetPuzzleComplete() {}
  // The view returns to the board's default rectangle.
  virtual void ResetView() {}
  // The moment the puzzle is right as a whole (or skipped): from then on it
  // is kept solved (the profile is told and saved at once) and its skip
  // button answers no more (switched off, its confirmation dismissed). Once.
  virtual void KeepSolved() {}
  // A dialog still shows: running, or fading out.
  virtual bool IsDialogShowing() const { return false; }
  // The solved puzzle's end, once its closing dialog is over: what
  // KeepSolved does when it has not yet, the solved flag and sound.
  virtual void MarkPuzzleSolved() = 0;
  // The level's reward item, given at the board's centre (none when empty).
  virtual void GiveLevelReward() = 0;
  // The level's hint dialogs and its no-hint entries (whose flags the hints switch off).
  virtual const std::vector<HintDialogEntry>& HintDialogs() const {
    static const std::vector<HintDialogEntry> none;
    return none;
  }
  virtual std::vector<NoHintEntry>* NoHints() { return nullptr; }
};
