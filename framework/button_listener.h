// What a button tells its listener; each notification names the button's id.
#pragma once

namespace Stage {

class ButtonListener {
 public:
  virtual void ButtonPress(int /*id*/) {}
  virtual void ButtonPress(int id, int /*clickCount*/) { ButtonPress(id); }
  // Released with the pointer over it: a click.
  virtual void ButtonDepress(int /*id*/) {}
  // Once per update while held with the pointer over it.
  virtual void ButtonDownTick(int /*id*/) {}
  virtual void ButtonMouseEnter(int /*id*/) {}
  virtual void ButtonMouseLeave(int /*id*/) {}
  virtual void ButtonMouseMove(int /*id*/, int /*x*/, int /*y*/) {}
  virtual ~ButtonListener() = default;
};

}  // namespace Stage
