// The belt pack's view of the location being played: the location's hook,
// and the active board (the open popup, else the current level) that gets
// releases over the belt pack and the drag and skip flags of its effects.
#pragma once

#include "game/play/belt_pack_widget.h"

class LocationBoard;

class LocationBeltPackHost : public BeltPackHost {
 public:
  explicit LocationBeltPackHost(LocationBoard* location) : location_(location) {}

  bool HookTakes(int x, int y, bool down) override;
  void ReleaseOnActiveBoard(int x, int y, int button, int count) override;
  void SetActiveBoardDragging(bool dragging) override;
  void SkipActiveBoardRelease() override;
  // Taking the wheel the first time plays its apply tutorial, unless the
  // player answered the tutorial question otherwise or it runs already.
  void ItemTaken(const std::string& id) override;
  bool DialogTakesPress(int x, int y) override;
  void DialogTapped(int x, int y) override;

 private:
  LocationBoard* location_;
};
