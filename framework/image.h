// Atlas images: named records whose short programs of 16-bit operation words
// say where their pixels lie on the atlas pages and how to draw them (quads,
// included images, mirroring, pen offsets, colours, timed visibility, lines
// and rectangles).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/color.h"
#include "framework/stage_rect.h"
#include "framework/texture.h"

namespace Stage {

class AnimInfo;

// Where an image's first quad lies: its page, its trimmed rectangle on the
// page, and the point of the image that the rectangle's top-left pixel covers.
// Through includes that point is where the included image is drawn (offsets
// followed, mirroring not).
struct QuadPlace {
  Texture* page = nullptr;
  TRect<int> onPage;
  TPoint<int> inImage;
  bool included = false;  // reached through an include
};

struct Image {
  const char* name = nullptr;  // the path below "res/"
  uint16_t firstOp = 0;        // operations run up to the next record's firstOp
  int16_t trimX = 0, trimY = 0, trimWidth = 0, trimHeight = 0;
  int16_t width = 0, height = 0;
  int32_t rows = 1, columns = 1;
  AnimInfo* animInfo = nullptr;  // owned

  // Runs the image's operations; flags bit 0 mirrors in x, bit 1 in y, bit 2 hides.
  static void DrawOps(Image* image, float x, float y, const TRect<int>& src, const Color& color, int flags);
  // The page texture of the first quad (or none) and, when rect is given and
  // the quad is the image's own, the quad's page rectangle; through an
  // include rect is left as it was (LocateFirstQuad places such a quad).
  static Texture* GetFirstQuad(Image* image, TRect<int>* rect);
  static bool LocateFirstQuad(Image* image, QuadPlace* place);
  static TRect<int> GetTrimRect(const Image* image, int flags);
  // Reference the first pages the image draws from (its own first quad's and
  // those of includes met before it).
  static void AddRef(Image* image);
  static void Release(Image* image);
  static int GetDrawOps(const Image* image);
  static int GetWidth(const Image* image) { return image->width; }
  static int GetHeight(const Image* image) { return image->height; }
  static int GetCelWidth(const Image* image);
  static int GetCelHeight(const Image* image);
  static TRect<int> GetCelRect(const Image* image, int cel);
  static bool ContainsPoint(Image* image, int x, int y);
  static int GetAnimCel(const Image* image, int time);
  static void DeleteAnimInfo(Image* image);
  // The image's pixels as RGBA rows, width x height, clear outside its
  // trimmed part, read from its first quad's page (its file read again when
  // its pixels were let go after the upload). False without a quad on a page
  // of 8888 pixels.
  static bool ReadPixels(Image* image, std::vector<uint8_t>* rgba);
};

// Intrusive-pointer hooks: the engine holds images by intrusive pointer.
inline void intrusive_ptr_add_ref(Image* image) {
  Image::AddRef(image);
}
inline void intrusive_ptr_release(Image* image) {
  Image::Release(image);
}

enum ImageOp : int {
  kImageOpQuad = 0,
  kImageOpMirrorX = 1,
  kImageOpMirrorY = 2,
  kImageOpOffset = 3,
  kImageOpInclude = 4,
  kImageOpTimed = 5,
  kImageOpColor = 6,
  kImageOpLine = 10,
  kImageOpFillRect = 11,
  kImageOpFrameRect = 12,
  kImageOpDrawMode = 15,
  kImageOpLast = 16,
};
// Operand words that follow each operation code.
int ImageOpOperands(int code);
// The colour packed as the renderer's vertex colour: r | g << 8 | b << 16 | a << 24.
uint32_t PackColor(const Color& color);
Color UnpackColor(uint32_t packed);

constexpr int kAtlasPageCount = 512;
// Deeper include chains are refused when the atlas loads and not drawn.
constexpr int kMaxIncludeDepth = 64;

// The process-wide atlas tables: count + 1 records (the last a sentinel whose
// firstOp is the operation count), the operation words and the pages. The
// storage members hold what the atlas loader read.
struct TileAtlas {
  Image* images = nullptr;
  int count = 0;
  const int16_t* ops = nullptr;
  int pageCount = 0;
  Texture pages[kAtlasPageCount];

  std::vector<Image> imageStorage;
  std::vector<int16_t> opStorage;
  std::vector<char> names;
};
TileAtlas& GetTileAtlas();
// The record outside the table that stands for the screen (the renderer sets its size).
Image& GetScreenImage();

// The page index of a quad word: bits 8-15 low, bits 6-7 high.
inline int QuadPage(uint16_t word) {
  return (word >> 8) | ((word & 0xC0) << 2);
}

// The millisecond clock of timed visibility (operation 5); tests replace it.
using AtlasClock = uint64_t (*)();
void SetAtlasClock(AtlasClock clock);

}  // namespace Stage
