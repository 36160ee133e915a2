// The hint button's press on the location being played: the active board's
// hint track gives the hint, and an object the player carried is let go.
#pragma once

#include "engine/vector.h"

class LocationBoard;

// True when a hint was given; target receives the board point the view was
// centred on (on the 1024 x 768 board).
bool ShowLocationHint(LocationBoard& location, Vector2* target);
