/*
 * Walks the tables of a tile atlas and stops at the first entry that contradicts the rest, writing
 * the file to blame and a sentence on the cause into the caller's AtlasFault. Image i owns the
 * operation words from its firstOp up to the firstOp of image i + 1, so the image table needs one
 * entry past the last image. The include and quad checks use operands as indexes without testing
 * them, so CheckOperations must have passed first, with a page count no larger than the number of
 * entries in atlas.pages.
 */
#include "framework/atlas_checks.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace Stage {

namespace {

// The result is the constant false, so a check can record its fault and leave in one statement.
bool Fails(AtlasFault* fault, const char* file, const std::string& why) {
  fault->file = file;
  fault->why = why;
  return false;
}

std::string ImageText(const TileAtlas& atlas, int i) {
  const char* name = atlas.images[i].name;
  return "image " + std::to_string(i) + (name ? std::string(" (") + name + ")" : std::string());
}

std::string RectText(long x, long y, long w, long h) {
  return "(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " +
         std::to_string(h) + ")";
}

std::string SizeText(long w, long h) {
  return std::to_string(w) + "x" + std::to_string(h);
}

// x, y, w, h inside a box of that width and height.
bool Inside(long x, long y, long w, long h, long width, long height) {
  // The far edge counts as inside: in a width of 64, x 60 with w 4 reaches 64 and passes, while w
  // 5 does not.
  return x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= width && y + h <= height;
}

std::string PagesText(int count) {
  return count == 0 ? "no pages" : count == 1 ? "1 page" : std::to_string(count) + " pages";
}

// Operands of one operation against the tables and the image; `pen` is the
// offset set by operation 3 (mirroring aside: a mirrored image mirrors its
// whole box).
bool CheckOperation(const TileAtlas& atlas, int i, int op, int pageCount, long pen[2], AtlasFault* fault) {
  const Image& image = atlas.images[i];
  const uint16_t word = static_cast<uint16_t>(atlas.ops[op]);
  const int code = word & 0x3F;
  // Reading these words relies on CheckOperations having shown that the operands end before the
  // image's list does.
  const int16_t* operand = atlas.ops + op + 1;
  const std::string where = ImageText(atlas, i) + " word " + std::to_string(op);
  switch (code) {
    case kImageOpQuad:
      if (QuadPage(word) >= pageCount) {
        return Fails(fault, kAtlasPageListFile,
                     "lists " + PagesText(pageCount) + ", but " + where + " of " + kAtlasTableFile +
                         " draws from page " + std::to_string(QuadPage(word)));
      }
      return true;
    case kImageOpOffset:
      // A later offset replaces the earlier one instead of adding to it: (5, 0) followed by (3, 2)
      // leaves the pen at (3, 2).
      pen[0] = operand[0];
      pen[1] = operand[1];
      return true;
    case kImageOpInclude: {
      const int index = operand[0];
      if (index < 0 || index >= atlas.count)
        return Fails(fault, kAtlasTableFile,
                     where + ": include " + std::to_string(index) + " outside the table");
      // Catches direct self-inclusion; a loop through other images is left to CheckIncludeDepth.
      if (index == i) return Fails(fault, kAtlasTableFile, where + ": the image includes itself");
      return true;
    }
    case kImageOpTimed: {
      const long phase = operand[0], every = operand[1], phases = operand[2];
      if (every <= 0 || phases <= 0) {
        return Fails(fault, kAtlasTableFile,
                     where + ": timed visibility every " + std::to_string(every) + " ms in " +
                         std::to_string(phases) + " phases (a divisor not above 0)");
      }
      // Phases count from 0, so of 4 phases 3 is the last that can come and 4 is refused.
      if (phase < 0 || phase >= phases) {
        return Fails(fault, kAtlasTableFile,
                     where + ": timed visibility in phase " + std::to_string(phase) + " of " +
                         std::to_string(phases) + ", which never comes");
      }
      return true;
    }
    case kImageOpLine: {
      // From the pen past the trimmed rectangle's corner, by (dx, dy).
      const long x = image.trimX + pen[0], y = image.trimY + pen[1];
      const long ex = x + operand[0], ey = y + operand[1];
      // The line may run left or up, so its box is taken from the smaller coordinates and absolute
      // lengths: from (10, 5) by (-4, 0) gives x 6, y 5, width 4, height 0.
      if (!Inside(std::min(x, ex), std::min(y, ey), std::abs(ex - x), std::abs(ey - y), image.width,
                  image.height)) {
        return Fails(fault, kAtlasTableFile,
                     where + ": a line from (" + std::to_string(x) + ", " + std::to_string(y) + ") to (" +
                         std::to_string(ex) + ", " + std::to_string(ey) + ") runs past the image's " +
                         SizeText(image.width, image.height));
      }
      return true;
    }
    // The operands are a width and a height, and the trimmed corner is not added as it is for a
    // line.
    case kImageOpFillRect:
    case kImageOpFrameRect:
      // At the pen, from the image's top-left corner.
      if (!Inside(pen[0], pen[1], operand[0], operand[1], image.width, image.height)) {
        return Fails(fault, kAtlasTableFile,
                     where + ": the rectangle " + RectText(pen[0], pen[1], operand[0], operand[1]) +
                         " is not inside the image's " + SizeText(image.width, image.height));
      }
      return true;
    default:
      return true;
  }
}

}  // namespace

bool CheckNameOrder(const TileAtlas& atlas, AtlasFault* fault) {
  for (int i = 1; i < atlas.count; ++i) {
    const char* before = atlas.images[i - 1].name;
    const char* name = atlas.images[i].name;
    // Equal names compare as 0 and count as a fault, so "Door" followed by "door" is refused.
    if (strcasecmp(before, name) < 0) continue;
    return Fails(fault, kAtlasNamesFile,
                 "name " + std::to_string(i) + " (" + name + ") does not come after name " +
                     std::to_string(i - 1) + " (" + before + "): the names are not in ascending order");
  }
  return true;
}

bool CheckTrimRects(const TileAtlas& atlas, AtlasFault* fault) {
  for (int i = 0; i < atlas.count; ++i) {
    const Image& image = atlas.images[i];
    if (image.width < 0 || image.height < 0) {
      return Fails(fault, kAtlasTableFile,
                   ImageText(atlas, i) + ": a size of " + SizeText(image.width, image.height));
    }
    if (!Inside(image.trimX, image.trimY, image.trimWidth, image.trimHeight, image.width, image.height)) {
      return Fails(fault, kAtlasTableFile,
                   ImageText(atlas, i) + ": the trimmed rectangle " +
                       RectText(image.trimX, image.trimY, image.trimWidth, image.trimHeight) +
                       " is not inside the image's " + SizeText(image.width, image.height));
    }
  }
  return true;
}

bool CheckOperations(const TileAtlas& atlas, int pageCount, AtlasFault* fault) {
  for (int i = 0; i < atlas.count; ++i) {
    const int end = atlas.images[i + 1].firstOp;
    // The pen starts again at zero for each image, so an offset does not carry into the next one.
    long pen[2] = {0, 0};
    for (int op = atlas.images[i].firstOp; op < end;) {
      const int code = static_cast<uint16_t>(atlas.ops[op]) & 0x3F;
      const int operands = ImageOpOperands(code);
      // The last operand sits at op + operands and must lie before end: an operation at word 10
      // with 2 operands uses words 10 to 12, so end must be at least 13. The test comes first
      // because CheckOperation reads the operands.
      if (op + operands >= end) {
        return Fails(fault, kAtlasTableFile,
                     ImageText(atlas, i) + " word " + std::to_string(op) +
                         ": operands run past the image's operations");
      }
      if (!CheckOperation(atlas, i, op, pageCount, pen, fault)) return false;
      op += 1 + operands;
    }
  }
  return true;
}

bool CheckIncludeDepth(const TileAtlas& atlas, AtlasFault* fault) {
  const auto tooDeep = [&] {
    return Fails(fault, kAtlasTableFile,
                 "includes nest deeper than " + std::to_string(kMaxIncludeDepth) + " levels");
  };
  // depth[i]: 0 unvisited, -1 on the current path, else 1 + deepest chain below.
  std::vector<int> depth(atlas.count, 0);
  // One image on the current path and the next word to read in it; a stack of these takes the
  // place of recursion.
  struct Frame {
    int image;
    int op;
  };
  for (int root = 0; root < atlas.count; ++root) {
    if (depth[root] != 0) continue;
    std::vector<Frame> stack{{root, atlas.images[root].firstOp}};
    depth[root] = -1;
    while (!stack.empty()) {
      const size_t top = stack.size() - 1;  // pushing may move the frames: index, not reference
      const int end = atlas.images[stack[top].image + 1].firstOp;
      bool descended = false;
      while (stack[top].op < end && !descended) {
        const int at = stack[top].op;
        const int code = static_cast<uint16_t>(atlas.ops[at]) & 0x3F;
        // Stepping past the operation before descending lets this frame resume after the include
        // once the child is popped.
        stack[top].op += 1 + ImageOpOperands(code);
        if (code != kImageOpInclude) continue;
        const int child = atlas.ops[at + 1];
        if (depth[child] == -1) {
          return Fails(fault, kAtlasTableFile,
                       ImageText(atlas, child) + " includes itself through other images");
        }
        if (depth[child] == 0) {
          // The child is not on the stack yet, so a path may hold the root and kMaxIncludeDepth
          // images below it.
          if (static_cast<int>(stack.size()) > kMaxIncludeDepth) return tooDeep();
          depth[child] = -1;
          stack.push_back({child, atlas.images[child].firstOp});
          descended = true;
        }
      }
      if (descended) continue;
      // Every include of this image is done: its depth is 1 + the deepest child.
      const int image = stack.back().image;
      // The children are all measured by now, so a second pass can read their depths; an image
      // without includes gets depth 1.
      int deepest = 0;
      for (int op = atlas.images[image].firstOp; op < end;) {
        const int code = static_cast<uint16_t>(atlas.ops[op]) & 0x3F;
        if (code == kImageOpInclude) deepest = std::max(deepest, depth[atlas.ops[op + 1]]);
        op += 1 + ImageOpOperands(code);
      }
      // The stack test misses chains that run into an already measured child, because such a child
      // is not pushed. Were the limit 2, an image including a child of depth 3 would get depth 4
      // and fail here.
      if (deepest + 1 > kMaxIncludeDepth + 1) return tooDeep();
      depth[image] = deepest + 1;
      stack.pop_back();
    }
  }
  return true;
}

bool CheckQuadsOnPages(const TileAtlas& atlas, const std::vector<std::string>& pagePaths, AtlasFault* fault) {
  for (int i = 0; i < atlas.count; ++i) {
    const Image& image = atlas.images[i];
    const int end = atlas.images[i + 1].firstOp;
    for (int op = atlas.images[i].firstOp; op < end;) {
      const uint16_t word = static_cast<uint16_t>(atlas.ops[op]);
      const int code = word & 0x3F;
      if (code == kImageOpQuad) {
        const int k = QuadPage(word);
        const Texture& page = atlas.pages[k];
        // The operands give just the corner on the page; the size is the image's trimmed size.
        // With u 250 and a trimmed width of 10 the page must be at least 260 wide.
        const long u = atlas.ops[op + 1], v = atlas.ops[op + 2];
        // A page that cannot be used has no size, and draws nothing.
        if (page.bits != nullptr &&
            !Inside(u, v, image.trimWidth, image.trimHeight, page.width, page.height)) {
          const std::string path = k < static_cast<int>(pagePaths.size()) ? pagePaths[k] : std::string();
          return Fails(fault, kAtlasTableFile,
                       ImageText(atlas, i) + " word " + std::to_string(op) + ": its quad " +
                           RectText(u, v, image.trimWidth, image.trimHeight) + " is not inside page " +
                           std::to_string(k) + " (" + path + "), " + SizeText(page.width, page.height));
        }
      }
      op += 1 + ImageOpOperands(code);
    }
  }
  return true;
}

}  // namespace Stage
