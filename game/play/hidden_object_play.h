// What a hidden-object level remembers between taps: the object lifted by a
// press and carried on the pointer, the container that is open, and whether
// a press was taken by the open container (its release is then no tap).
// The level board keeps one; its objects and its effects object share it.
#pragma once

class GameObjectNormal;

struct HiddenObjectPlay {
  GameObjectNormal* carried = nullptr;
  GameObjectNormal* openContainer = nullptr;
  bool pressConsumed = false;
};

// The view goes back to the whole level (its world rectangle): at once, or
// as a smooth move.
void ShowFullView(bool smooth);

// The container shuts; when it is the board's open one the board forgets it
// and the view glides back to the whole level.
void ShutContainer(HiddenObjectPlay* play, GameObjectNormal& container);
