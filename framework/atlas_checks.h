// The checks of what the tiles atlas's files say against what it describes:
// names in order, every image's trimmed rectangle inside the image, every
// operation's operands, includes, pages, timing, lines and rectangles inside
// the tables and the image, and every quad inside its page. Each answers
// false with the file at fault and why.
#pragma once

#include <string>
#include <vector>

#include "framework/image.h"

namespace Stage {

inline constexpr char kAtlasTableFile[] = "res/tiles.bin";
inline constexpr char kAtlasNamesFile[] = "res/tiles.txt";
inline constexpr char kAtlasPageListFile[] = "res/tiles.images.txt";
inline constexpr char kAtlasHeaderListFile[] = "res/tiles.images.bin";

struct AtlasFault {
  std::string file;
  std::string why;
};

// Strictly ascending without regard to case, as the lookup's binary search
// needs (a name out of order, or twice, would not be found).
bool CheckNameOrder(const TileAtlas& atlas, AtlasFault* fault);
// Each image's size not negative and its trimmed rectangle inside it.
bool CheckTrimRects(const TileAtlas& atlas, AtlasFault* fault);
// Operands inside the image's operations, pages inside the page list (a page
// past its end blames the list, which may have lost lines), includes inside
// the table and not the image itself, timed visibility with divisors above 0
// and a phase it can reach, lines and rectangles inside the image.
bool CheckOperations(const TileAtlas& atlas, int pageCount, AtlasFault* fault);
// Include chains end (no cycles) within kMaxIncludeDepth levels.
bool CheckIncludeDepth(const TileAtlas& atlas, AtlasFault* fault);
// Every quad on a page that has a size (a usable one) inside the page.
// `pagePaths` names the pages for the message.
bool CheckQuadsOnPages(const TileAtlas& atlas, const std::vector<std::string>& pagePaths, AtlasFault* fault);

}  // namespace Stage
