// The tiles atlas: the image table, its operation words and the page list,
// read once from "res/tiles.bin", "res/tiles.txt", "res/tiles.images.txt"
// and the optional "res/tiles.images.bin" through the platform's files. The
// files are content: every count, index and size is checked against the
// bytes present before it is used.
#pragma once

#include "framework/image.h"

namespace Stage {

// True when the atlas was read and passed its checks. On failure the tables
// are left empty and the reason is logged.
bool LoadTileAtlas();
// Unloads the pages and frees the tables.
void FreeTileAtlas();
// The record named like the path without its first four characters
// (case-blind), with a reference taken; none for unknown names.
Image* FindTile(const char* path);

}  // namespace Stage
