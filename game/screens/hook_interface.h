// The hooks the belt pack and the particle buttons consult before they act:
// whether a modal dialog runs, a pointer hook that answers whether it took
// the event, and a button-id notification.
#pragma once

class HookInterface {
 public:
  virtual ~HookInterface() = default;

  virtual bool IsDialogRunning() = 0;
  // (x, y): the event's own point on the screen, whichever widget got it.
  virtual bool OnMouseHook(int x, int y, bool flag) = 0;
  virtual void OnHook(int kind) = 0;
};
