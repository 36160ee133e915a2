// The upgrade panel is built (game/screens/upgrade_gui.h); the game board
// includes it through here until its include names the real header.
#pragma once

#include "game/screens/upgrade_gui.h"
