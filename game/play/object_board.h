// What the objects of a level ask of the level board that owns them. The
// level board (Level_Board) implements it; tests give their own. It grows
// with the object rules that need more of the board. The names are those the
// level board already answers to (its scene group, and the board directory
// its effects object asks for), so one member serves both.
#pragma once

#include <string>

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
};
