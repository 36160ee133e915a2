// The tiles atlas: the image table, its operation words and the page list,
// read once from "res/tiles.bin", "res/tiles.txt", "res/tiles.images.txt"
// and the optional "res/tiles.images.bin" through the platform's files. The
// files are content: every count, index and size is checked against the
// bytes present before it is used.
#pragma once

#include <string>
#include <vector>

#include "framework/image.h"

namespace Stage {

// True when the atlas was read and passed its checks and at least one of its
// pages can be used. On failure the tables are left empty and the reason is
// logged and kept.
bool LoadTileAtlas();
// Why the last LoadTileAtlas failed, naming the file at fault ("" after a
// load that passed): without its atlas no picture of the content can show.
const std::string& TileAtlasFault();
// The pages of the last load that could not be loaded or whose header gives
// no usable size, one text each naming where the header came from: the atlas
// stands, but the pictures on such a page are blank.
const std::vector<std::string>& TileAtlasPageFaults();
// Unloads the pages and frees the tables.
void FreeTileAtlas();
// The record named like the path without its first four characters
// (case-blind), with a reference taken; none for unknown names.
Image* FindTile(const char* path);

// A page stays uploaded while any image that uses it is referenced, and a
// scene's images may be held by resources that outlive the scene. When a
// scene ends, BeginPageSweep forgets which pages were drawn; FinishPageSweep,
// once the next frame has been drawn, unloads every uploaded page that frame
// did not draw from, whatever its references (its next draw uploads it
// again), and answers the bytes given back.
void BeginPageSweep();
uint32_t FinishPageSweep();

}  // namespace Stage
