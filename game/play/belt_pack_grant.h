// Giving the player a belt-pack item at a board point: units go to the
// current profile's inventory up to the item's limit, and the item's picture
// starts where it was given (mapped through the view), in front of the board.
#pragma once

#include <string>

// False for an empty id, an id missing from the item table, or an item
// without a picture node (the units are added all the same).
bool GiveBeltPackItem(const std::string& id, int count, float x, float y);
