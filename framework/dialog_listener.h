// What a dialog tells its listener about its buttons (the application object
// by default).
#pragma once

namespace Stage {

class DialogListener {
 public:
  virtual void DialogButtonPress(int dialogId, int buttonId) = 0;
  virtual void DialogButtonDepress(int dialogId, int buttonId) = 0;

 protected:
  ~DialogListener() = default;
};

}  // namespace Stage
