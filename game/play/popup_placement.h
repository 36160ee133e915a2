// Where an object's popup title goes: near the pointer (above it by
// preference), wholly on the screen, and clear of what it must not cover
// (the heads-up display's buttons, the belt pack, the texts of dialogs and
// tutorials) wherever the screen leaves room for it; then, where there is
// room still, clear of what it should rather not cover (the object it names,
// the things the player still looks for).
#pragma once

#include <vector>

#include "framework/stage_rect.h"

struct PopupPlacement {
  float x = 0.0f;  // the popup's centre
  float y = 0.0f;
  // The popup still overlaps something it should keep clear of (the screen
  // had no room for it elsewhere).
  bool overlaps = false;
};

// width x height: the popup's size; (pointerX, pointerY): where the pointer
// rests; gap: the room kept between the pointer and the popup; keepClear:
// screen rectangles the popup must not cover; ratherClear: those it covers
// as little as it can once keepClear is served (overlaps reports keepClear
// only).
PopupPlacement PlacePopup(int width, int height, float pointerX, float pointerY, int screenWidth,
                          int screenHeight, int gap, const std::vector<Stage::TRect<int>>& keepClear,
                          const std::vector<Stage::TRect<int>>& ratherClear = {});
