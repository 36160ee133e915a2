// What the objects of a level ask of the level board that owns them. The
// level board (Level_Board) implements it; tests give their own. It grows
// with the object rules that need more of the board. The names are those the
// level board already answers to (its scene group, and the board directory
// its effects object asks for), so one member serves both.
#pragma once

#include <cstdint>
#include <string>

#include "game/play/hidden_object_play.h"

namespace Orix {
class SGxVecGroup;
}

class ObjectBoard {
 public:
  virtual ~ObjectBoard() = default;

  // The group of the level's scene: particle systems of objects are created
  // in it.
  virtual Orix::SGxVecGroup* GetSceneGroup() const = 0;
  // The level's folder, ending in "/": the particle files of placements are
  // read relative to it.
  virtual const std::string& BoardDirectory() const = 0;
  // The x of the last pointer position on the board; false without one.
  virtual bool LastPointerX(float* /*x*/) const { return false; }
  // A found object's name for the task list; once per object.
  virtual void TaskListEvent(const std::string& /*name*/) {}
  // An object's born or die dialog (a path under the board's folder).
  virtual void StartObjectDialog(const std::string& /*path*/) {}
  // The same for an object whose state a restore settled: skipped when the
  // player has seen that dialog before.
  virtual void QueueRestoredDialog(const std::string& /*path*/) {}
  // An object leaving the scene at (x, y): a counted one sends its track
  // towards the board's highlight.
  // The carried object and the open container; none on boards without them.
  virtual HiddenObjectPlay* PlayState() { return nullptr; }
  // The board's clock in milliseconds (the objects' glow pulses by it).
  virtual uint32_t BoardTimeMs() const { return 0; }
  // Whether a board point lies in the part of the board the view shows.
  virtual bool IsPointInView(float /*x*/, float /*y*/) const { return true; }
  // The pointer in scene coordinates; false without one.
  virtual bool ScenePointer(int* /*x*/, int* /*y*/) const { return false; }
  // An object has finished at a board point: one the level counts flies to
  // its counter.
  virtual void ObjectFinishedAt(const std::string& /*name*/, float /*x*/, float /*y*/) {}
  // Writes the level's state into the player's profile and saves the profile
  // file, so that a found object stays found whatever ends the program.
  // While saves are held, the write waits for the last hold to end.
  void SaveLevelState() {
    if (savesHeld_ > 0) {
      saveHeldBack_ = true;
      return;
    }
    WriteLevelState();
  }
  // The board effect's hint track stops a hint in flight (what it framed
  // has changed).
  virtual void ResetHintTrack() {}
  // Whether the board is the level its location shows (not a close-up).
  virtual bool IsLocationsCurrentLevel() const { return false; }

  // Held over one act of the player that changes several things (an item
  // used on its target finds both): the saves the act asks for become one
  // write as the hold ends, so that a program ended at any moment leaves
  // all of the act in the file or none of it.
  class SaveHold {
   public:
    explicit SaveHold(ObjectBoard* board) : board_(board) {
      if (board_ != nullptr) ++board_->savesHeld_;
    }
    ~SaveHold() {
      if (board_ == nullptr || --board_->savesHeld_ > 0 || !board_->saveHeldBack_) return;
      board_->saveHeldBack_ = false;
      board_->WriteLevelState();
    }
    SaveHold(const SaveHold&) = delete;
    SaveHold& operator=(const SaveHold&) = delete;

   private:
    ObjectBoard* board_;
  };

 protected:
  // The write itself (the level board's: its state into the profile, and
  // the profile file saved).
  virtual void WriteLevelState() {}

 private:
  int savesHeld_ = 0;
  bool saveHeldBack_ = false;
};
