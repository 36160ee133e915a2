/*
 * Narrows or shortens the listed atlas images in place, so that what is drawn leaves out their
 * outermost pixels. TrimParallaxSeams picks the path lists and hands each path to Trim, which
 * changes the image's sizes and then the source position found by FirstQuadSource. The changes go
 * into the loaded atlas and nothing records them, so a second run over the same data would cut
 * again.
 */
#include "game/app/parallax_seams.h"

#include <cstddef>

#include "framework/image.h"
#include "framework/tiles_atlas.h"

namespace {

const char* const kRetinaHorizontal[] = {
    "res/pxs/px_intro/back_space",       "res/pxs/px_intro/px_sky_2",
    "res/pxs/common/sky_add_2",          "res/pxs/common/sky_bg_2",
    "res/pxs/px_museum/ent_bg_2",        "res/pxs/px_museum/ent_layer1_2",
    "res/pxs/px_lacalion/fs_backback_2", "res/pxs/px_lacalion/fs_bg_2",
    "res/pxs/px_lacalion/fs_temple_2",   "res/pxs/px_cave/light",
    "res/pxs/px_cave/plan_back",         "res/pxs/px_cave/plan_front",
    "res/pxs/px_locsquare/plan_back",    "res/pxs/px_locsquare/plan_front",
    "res/pxs/px_locsquare/back_2",
};
const char* const kHorizontal[] = {
    "res/pxs/px_intro/back_space", "res/locations/common_small/sky_bg_02", "res/locations/common/sky_add_02",
    "res/pxs/px_intro/back",       "res/pxs/px_intro/back_space1",
};
// With the retina list these four are trimmed on both axes, since kRetinaHorizontal names them
// too; with the other list they lose height only.
const char* const kVertical[] = {
    "res/pxs/px_cave/plan_back",
    "res/pxs/px_cave/plan_front",
    "res/pxs/px_locsquare/plan_back",
    "res/pxs/px_locsquare/plan_front",
};

// The source position word (x at 1, y at 2) of the image's own first quad, or null.
int16_t* FirstQuadSource(const Stage::Image* image, int operand) {
  // The image's operations run from its firstOp up to the firstOp of the next table entry, so the
  // last image also needs an entry after it. The pointer is checked against the table first
  // because image + 1 has a meaning only inside it.
  Stage::TileAtlas& atlas = Stage::GetTileAtlas();
  if (!atlas.images || image < atlas.images || image >= atlas.images + atlas.count) return nullptr;
  const size_t end = static_cast<size_t>((image + 1)->firstOp);
  for (size_t op = image->firstOp; op < end && end <= atlas.opStorage.size();) {
    // The low six bits hold the operation code; its operands follow in the next words, so a step
    // is one word plus their count. Operands that would reach past the image's end stop the
    // search.
    const int code = static_cast<uint16_t>(atlas.opStorage[op]) & 0x3F;
    const size_t operands = static_cast<size_t>(Stage::ImageOpOperands(code));
    if (op + operands >= end) return nullptr;
    if (code == Stage::kImageOpQuad) return &atlas.opStorage[op + static_cast<size_t>(operand)];
    op += 1 + operands;
  }
  return nullptr;
}

// The size drops by 2 and the source start moves by 1, which takes one pixel from either side: a
// width of 512 read from x = 0 becomes 510 read from x = 1, covering pixels 1 to 510. An unknown
// path is skipped.
void Trim(const char* path, bool horizontal) {
  Stage::Image* image = Stage::FindTile(path);
  if (!image) return;
  if (horizontal) {
    image->width = static_cast<int16_t>(image->width - 2);
    image->trimWidth = static_cast<int16_t>(image->trimWidth - 2);
  } else {
    image->height = static_cast<int16_t>(image->height - 2);
    image->trimHeight = static_cast<int16_t>(image->trimHeight - 2);
  }
  if (int16_t* source = FirstQuadSource(image, horizontal ? 1 : 2))
    *source = static_cast<int16_t>(*source + 1);
  Stage::Image::Release(image);
}

}  // namespace

void TrimParallaxSeams(bool retina) {
  if (retina) {
    for (const char* path : kRetinaHorizontal) Trim(path, true);
  } else {
    for (const char* path : kHorizontal) Trim(path, true);
  }
  for (const char* path : kVertical) Trim(path, false);
}
