// The character dialogs are built (game/screens/dialog_manager.h); the boards
// include them through here until their includes name the real header.
#pragma once

#include "game/screens/dialog_manager.h"
