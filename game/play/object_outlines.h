// The developer's overlay of a level's objects (the pause menu's developer
// entry switches it): hidden objects outlined in a colour by kind, the one a
// tap at the pointer would reach filled as well; puzzle objects outlined by
// state and lettered: "M" uncovered by the magnet, "E" a piece, "P" enabled,
// "C" carried.
#pragma once

#include <string>
#include <vector>

#include "framework/color.h"
#include "framework/stage_rect.h"

namespace Stage {
class Graphics;
}
class GameObjectNormal;
class GameObjectPuzzle;

struct ObjectOutline {
  Stage::TRect<int> rect;
  Color colour;
  std::string label;
  bool filled = false;  // the object a tap would reach
};

// Objects still in the scene (not finished); tapTarget may be null.
std::vector<ObjectOutline> HiddenObjectOutlines(const std::vector<GameObjectNormal*>& objects,
                                                const GameObjectNormal* tapTarget);
std::vector<ObjectOutline> PuzzleObjectOutlines(const std::vector<GameObjectPuzzle*>& objects);
// In board coordinates, with the labels in "FONT_DEVELOP_TEXT".
void DrawObjectOutlines(Stage::Graphics& g, const std::vector<ObjectOutline>& outlines);
