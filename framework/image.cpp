/*
 * Interprets the operation words that describe the atlas images. Drawing, reference counting and
 * the search for the first quad step through the same words, one code plus its operands at a time,
 * and give up at an operation whose operands would pass the image's end. Drawing carries
 * mirroring, pen offset, colour and line mode along as it goes and calls itself for included
 * images. The image functions share the one atlas table: an image belongs to it by its address,
 * and one outside it has no operations. The cel, trim and pixel helpers work from the sizes in the
 * image record.
 */
#include "framework/image.h"

#include <algorithm>

#include "framework/anim_info.h"
#include "framework/gl_renderer.h"
#include "framework/image_io.h"
#include "platform/kd_attrib.h"

namespace Stage {

namespace {
// Right and bottom edges are exclusive, so rectangles that merely touch do not overlap: x 0 width
// 10 against x 10 gives left 10 and right 10, hence the empty rectangle at the origin. The size is
// never negative.
TRect<int> Intersect(const TRect<int>& a, const TRect<int>& b) {
  const int left = std::max(a.x, b.x);
  const int top = std::max(a.y, b.y);
  const int right = std::min(a.x + a.width, b.x + b.width);
  const int bottom = std::min(a.y + a.height, b.y + b.height);
  if (right <= left || bottom <= top) return TRect<int>(0, 0, 0, 0);
  return TRect<int>(left, top, right - left, bottom - top);
}

// The operation words of one image: [begin, end) in the atlas's array.
bool OpRange(const Image* image, int* begin, int* end) {
  const TileAtlas& atlas = GetTileAtlas();
  // The address decides whether an image has operations, so a copy of a record or the screen image
  // is refused. Reading image + 1 below is valid even for the last image because a sentinel record
  // follows it.
  if (!image || !atlas.images || image < atlas.images || image >= atlas.images + atlas.count) return false;
  *begin = image->firstOp;
  *end = (image + 1)->firstOp;
  return *begin <= *end;
}

// Refuses an index outside the table and an image that includes itself directly. Longer cycles get
// through here and are stopped by the depth limit of the callers.
Image* IncludedImage(const Image* image, int16_t index) {
  const TileAtlas& atlas = GetTileAtlas();
  if (index < 0 || index >= atlas.count || atlas.images + index == image) return nullptr;
  return atlas.images + index;
}

uint64_t ClockMilliseconds() {
  // The time arrives in nanoseconds; dividing by a million gives milliseconds.
  return static_cast<uint64_t>(kdGetTimeUST()) / 1000000u;
}
AtlasClock gClock = ClockMilliseconds;

// Adding and releasing take the same path through the words, so the counts balance as long as the
// operations stay unchanged in between. Timed visibility is ignored: an included image that is
// hidden at the moment is still referenced.
void ChangeReference(Image* image, bool add, int depth) {
  int op = 0, end = 0;
  if (depth > kMaxIncludeDepth || !OpRange(image, &op, &end)) return;
  TileAtlas& atlas = GetTileAtlas();
  while (op < end) {
    const uint16_t word = static_cast<uint16_t>(atlas.ops[op]);
    const int code = word & 0x3F;
    const int operands = ImageOpOperands(code);
    // The last operand sits at op + operands and must lie before end. With op 4 and two operands,
    // words 5 and 6 are read, so end has to be at least 7.
    if (op + operands >= end) return;
    if (code == kImageOpQuad) {
      const int page = QuadPage(word);
      // A quad word can encode pages up to 1023, more than the page array holds, so the index is
      // checked before use.
      if (page < kAtlasPageCount) {
        if (add) {
          atlas.pages[page].AddRef();
        } else {
          atlas.pages[page].Release();
        }
      }
      // The first quad ends the walk, so includes that come after it are not referenced.
      return;
    }
    if (code == kImageOpInclude) {
      if (Image* included = IncludedImage(image, atlas.ops[op + 1]))
        ChangeReference(included, add, depth + 1);
    }
    op += 1 + operands;
  }
}

// An included image J sits in the box [s, s + J's size) of the including
// image. Coordinates of a mirrored image run backwards (pixel p at -p), so
// J's coordinate is the drawing's minus this shift, per axis: entry tells
// whether the including image's own coordinates are mirrored, current whether
// J's are.
int IncludeShift(int s, int size, int entry, int current) {
  // For s 10 and size 4, a mirrored image in an unmirrored one gets shift 13: its coordinates -3
  // to 0 land on 10 to 13. If both are mirrored the shift is -10, since the box then runs
  // backwards as well.
  const int box = (entry != 0) != (current != 0) ? s + size - 1 : s;
  return entry ? -box : box;
}

// The point (x, y) is where the top-left of src lands. Flags and colour are passed by value, so
// what an included image changes does not leak back into the image that includes it. An include
// reached while the hide bit is set returns at once.
void RunOps(Image* image, float x, float y, const TRect<int>& src, const Color& color, int flags, int depth) {
  if (flags & 4) return;
  const int entryFlags = flags;
  int op = 0, end = 0;
  if (depth > kMaxIncludeDepth || !OpRange(image, &op, &end)) return;
  TileAtlas& atlas = GetTileAtlas();
  uint32_t packed = PackColor(color);
  const TRect<int> trim = Image::GetTrimRect(image, flags);
  const TRect<int> clip = Intersect(src, trim);
  int cw = clip.width, ch = clip.height;
  // Moves the start to the first trimmed pixel inside src: with src.x 0, a trim starting at 5 and
  // x 100, X becomes 105.
  float X = x + static_cast<float>(clip.x - src.x);
  float Y = y + static_cast<float>(clip.y - src.y);
  int ox = 0, oy = 0;
  int lineMode = 0;
  while (op < end) {
    const uint16_t word = static_cast<uint16_t>(atlas.ops[op]);
    const int code = word & 0x3F;
    const int operands = ImageOpOperands(code);
    if (op + operands >= end) return;
    const int16_t a = operands > 0 ? atlas.ops[op + 1] : 0;
    const int16_t b = operands > 1 ? atlas.ops[op + 2] : 0;
    switch (code) {
      case kImageOpQuad: {
        const int page = QuadPage(word);
        if (page >= kAtlasPageCount || !gD3DInterface) break;
        // The clip's offset into the trimmed pixels; a flipped quad reads
        // them from the far side.
        int offsetX = clip.x - trim.x, offsetY = clip.y - trim.y;
        // With trim width 10, clip offset 2 and width 3, the mirrored read starts at 10 - 2 - 3 =
        // 5. The absolute value is needed because cw and ch keep their negative sign after a
        // mirrored quad.
        if (flags & 1) offsetX = trim.width - offsetX - std::abs(cw);
        if (flags & 2) offsetY = trim.height - offsetY - std::abs(ch);
        int u = static_cast<int16_t>(a + offsetX);
        int v = static_cast<int16_t>(b + offsetY);
        // Start and size are turned round together, so the same span is described from its far
        // edge: X 100 with width 3 becomes X 103 with width -3.
        if (flags & 1) {
          u += cw;
          X += static_cast<float>(cw);
          cw = -cw;
        }
        if (flags & 2) {
          v += ch;
          Y += static_cast<float>(ch);
          ch = -ch;
        }
        gD3DInterface->DrawTexturedQuad(&atlas.pages[page], X, Y, static_cast<float>(u),
                                        static_cast<float>(v), static_cast<float>(cw), static_cast<float>(ch),
                                        packed);
        break;
      }
      case kImageOpMirrorX:
        flags ^= 1;
        break;
      case kImageOpMirrorY:
        flags ^= 2;
        break;
      case kImageOpOffset:
        // The offset replaces the previous one instead of adding to it, and takes its sign from
        // the mirroring in force now. A mirror operation that comes later does not turn it.
        ox = (flags & 1) ? -a : a;
        oy = (flags & 2) ? -b : b;
        break;
      case kImageOpInclude: {
        Image* j = IncludedImage(image, a);
        if (!j) break;
        // Centres the included image, then applies the pen offset. The shift rounds down for a
        // larger include as well: widths 10 and 4 give 3, widths 5 and 8 give -2.
        const int sx = ox + ((image->width - j->width) >> 1);
        const int sy = oy + ((image->height - j->height) >> 1);
        const int shiftX = IncludeShift(sx, j->width, entryFlags & 1, flags & 1);
        const int shiftY = IncludeShift(sy, j->height, entryFlags & 2, flags & 2);
        // Mirrored pixels 0 to 3 lie at -3 to 0, so a box of width 4 starts at 1 - 4 = -3.
        const TRect<int> jbox((flags & 1) ? 1 - j->width : 0, (flags & 2) ? 1 - j->height : 0, j->width,
                              j->height);
        const TRect<int> jsrc =
            Intersect(jbox, TRect<int>(src.x - shiftX, src.y - shiftY, src.width, src.height));
        // J draws its source's start at the position handed to it.
        const float jx = x + static_cast<float>(jsrc.x + shiftX - src.x);
        const float jy = y + static_cast<float>(jsrc.y + shiftY - src.y);
        if (jsrc.width > 0 && jsrc.height > 0) RunOps(j, jx, jy, jsrc, UnpackColor(packed), flags, depth + 1);
        break;
      }
      case kImageOpTimed: {
        const uint64_t divisor = static_cast<uint64_t>(static_cast<int64_t>(b));
        const uint64_t modulus = static_cast<uint64_t>(static_cast<int64_t>(atlas.ops[op + 3]));
        bool shown = false;
        // A zero divisor or modulus hides instead of dividing by zero. With a 3, divisor 100 and
        // modulus 10, a clock of 1320 gives 13 % 10 = 3 and shows; the image is visible for 100 ms
        // of each second.
        if (divisor != 0 && modulus != 0) {
          const uint64_t t = (gClock() / divisor) % modulus;
          shown = t == static_cast<uint64_t>(static_cast<int64_t>(a));
        }
        flags = shown ? (flags & ~4) : (flags | 4);
        break;
      }
      case kImageOpColor:
        // The first operand holds alpha and blue, the second green and red: 0xFF00 and 0x00FF give
        // opaque red. The casts to uint16_t stop a negative word from spreading its sign bits over
        // the other half. The colour holds for the rest of this image and for its later includes.
        packed = (static_cast<uint32_t>(static_cast<uint16_t>(a)) << 16) | static_cast<uint16_t>(b);
        break;
      case kImageOpLine: {
        if (!gD3DInterface) break;
        const float dx = static_cast<float>((flags & 1) ? -a : a);
        const float dy = static_cast<float>((flags & 2) ? -b : b);
        const float x1 = X + static_cast<float>(ox), y1 = Y + static_cast<float>(oy);
        gD3DInterface->DrawLine(x1, y1, x1 + dx, y1 + dy, UnpackColor(packed), lineMode);
        break;
      }
      case kImageOpFillRect:
      case kImageOpFrameRect: {
        if (!gD3DInterface) break;
        const int w = a, h = b;
        // X already contains the trim's start, so trimX is taken off again: x 100 and trimX 5 give
        // X 105, and offset 8 lands on 8 - 5 + 105 = 108. A mirrored rectangle extends to the left
        // of the pen, hence the width is subtracted.
        const int rx = (ox - image->trimX) + static_cast<int>(X + 0.5f) - ((flags & 1) ? w : 0);
        const int ry = (oy - image->trimY) + static_cast<int>(Y + 0.5f) - ((flags & 2) ? h : 0);
        const Color c = UnpackColor(packed);
        if (code == kImageOpFillRect) {
          gD3DInterface->FillRect(TRect<int>(rx, ry, w, h), c, lineMode);
        } else {
          const float l = static_cast<float>(rx), t = static_cast<float>(ry);
          // The far edges lie on the last pixel inside the rectangle: rx 10 and w 5 give 14.
          const float r = static_cast<float>(rx + w - 1), btm = static_cast<float>(ry + h - 1);
          gD3DInterface->DrawLine(l, t, r, t, c, lineMode);
          gD3DInterface->DrawLine(r, t, r, btm, c, lineMode);
          gD3DInterface->DrawLine(r, btm, l, btm, c, lineMode);
          gD3DInterface->DrawLine(l, btm, l, t, c, lineMode);
        }
        break;
      }
      case kImageOpDrawMode:
        lineMode = a;
        break;
      default:
        break;
    }
    op += 1 + operands;
  }
}
}  // namespace

// Passing null brings back the real clock.
void SetAtlasClock(AtlasClock clock) {
  gClock = clock ? clock : ClockMilliseconds;
}

// Built on first use, so it can be called during static initialisation elsewhere.
TileAtlas& GetTileAtlas() {
  static TileAtlas atlas;
  return atlas;
}

Image& GetScreenImage() {
  static Image screen;
  return screen;
}

// The counts must also be right for codes that drawing does not handle, because the walkers use
// them to step over the operands. An unlisted code counts as having none, so the word after it is
// read as the next operation.
int ImageOpOperands(int code) {
  switch (code) {
    case 0:
    case 3:
    case 6:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
      return 2;
    case 4:
    case 15:
    case 16:
      return 1;
    case 5:
      return 3;
    default:
      return 0;
  }
}

// Channels are cut to their low 8 bits, not clamped: 256 becomes 0 and -1 becomes 255.
uint32_t PackColor(const Color& c) {
  return (static_cast<uint32_t>(c.r) & 0xFF) | (static_cast<uint32_t>(c.g) & 0xFF) << 8 |
         (static_cast<uint32_t>(c.b) & 0xFF) << 16 | (static_cast<uint32_t>(c.a) & 0xFF) << 24;
}

Color UnpackColor(uint32_t p) {
  return Color(static_cast<int32_t>(p & 0xFF), static_cast<int32_t>((p >> 8) & 0xFF),
               static_cast<int32_t>((p >> 16) & 0xFF), static_cast<int32_t>(p >> 24));
}

// Mirrored, pixel p lies at -p: trimX 2 with width 5 covers -6 to -2, so left is 1 - 5 - 2 = -6.
TRect<int> Image::GetTrimRect(const Image* image, int flags) {
  const int left = (flags & 1) ? 1 - image->trimWidth - image->trimX : image->trimX;
  const int top = (flags & 2) ? 1 - image->trimHeight - image->trimY : image->trimY;
  return TRect<int>(left, top, image->trimWidth, image->trimHeight);
}

Texture* Image::GetFirstQuad(Image* image, TRect<int>* rect) {
  QuadPlace place;
  if (!LocateFirstQuad(image, &place)) return nullptr;
  if (rect && !place.included) *rect = place.onPage;
  return place.page;
}

// Follows the first include it meets and does not come back: if that chain ends without a quad the
// answer is false, even when the outer image has a quad further on. The place is filled only when
// the answer is true.
bool Image::LocateFirstQuad(Image* image, QuadPlace* place) {
  const TileAtlas& atlas = GetTileAtlas();
  // Where the image walked now lies in the first one, and the mirroring that
  // turns the pen offsets, as drawing has them.
  int originX = 0, originY = 0, flags = 0;
  int op = 0, end = 0;
  // Includes nest at most kMaxIncludeDepth deep; a cycle never loops forever.
  for (int depth = 0; depth <= kMaxIncludeDepth && OpRange(image, &op, &end); ++depth) {
    Image* next = nullptr;
    // The pen offset starts afresh in each included image, while flags and origin carry over from
    // the images around it.
    int ox = 0, oy = 0;
    while (op < end && !next) {
      const uint16_t word = static_cast<uint16_t>(atlas.ops[op]);
      const int code = word & 0x3F;
      const int operands = ImageOpOperands(code);
      if (op + operands >= end) return false;
      const int16_t a = operands > 0 ? atlas.ops[op + 1] : 0;
      const int16_t b = operands > 1 ? atlas.ops[op + 2] : 0;
      if (code == kImageOpQuad) {
        const int page = QuadPage(word);
        if (page >= kAtlasPageCount) return false;
        place->page = &GetTileAtlas().pages[page];
        place->onPage = TRect<int>(a, b, image->trimWidth, image->trimHeight);
        place->inImage = TPoint<int>(originX + image->trimX, originY + image->trimY);
        place->included = depth > 0;
        return true;
      }
      if (code == kImageOpMirrorX) flags ^= 1;
      if (code == kImageOpMirrorY) flags ^= 2;
      if (code == kImageOpOffset) {
        ox = (flags & 1) ? -a : a;
        oy = (flags & 2) ? -b : b;
      }
      if (code == kImageOpInclude) {
        next = IncludedImage(image, a);
        if (!next) return false;
        originX += ox + ((image->width - next->width) >> 1);
        originY += oy + ((image->height - next->height) >> 1);
      }
      op += 1 + operands;
    }
    if (!next) return false;
    image = next;
  }
  return false;
}

void Image::DrawOps(Image* image, float x, float y, const TRect<int>& src, const Color& color, int flags) {
  RunOps(image, x, y, src, color, flags, 0);
}

void Image::AddRef(Image* image) {
  ChangeReference(image, true, 0);
}

void Image::Release(Image* image) {
  ChangeReference(image, false, 0);
}

// The word is sign-extended, so one with its top bit set comes back negative too, not only the -1
// for an image without operations.
int Image::GetDrawOps(const Image* image) {
  int op = 0, end = 0;
  if (!OpRange(image, &op, &end) || op >= end) return -1;
  return GetTileAtlas().ops[op];
}

int Image::GetCelWidth(const Image* image) {
  return image->columns > 0 ? image->width / image->columns : image->width;
}

int Image::GetCelHeight(const Image* image) {
  return image->rows > 0 ? image->height / image->rows : image->height;
}

// Cels are numbered row by row: with 4 columns and cels of 20 by 30, cel 6 is column 2, row 1, at
// (40, 30).
TRect<int> Image::GetCelRect(const Image* image, int cel) {
  const int columns = image->columns > 0 ? image->columns : 1;
  const int w = GetCelWidth(image), h = GetCelHeight(image);
  return TRect<int>(w * (cel % columns), h * (cel / columns), w, h);
}

// An image without a quad counts as hit everywhere. Otherwise only the trimmed rectangle is
// tested; transparent pixels inside it still count.
bool Image::ContainsPoint(Image* image, int x, int y) {
  if (!GetFirstQuad(image, nullptr)) return true;
  return x - image->trimX >= 0 && x - image->trimX < image->trimWidth && y - image->trimY >= 0 &&
         y - image->trimY < image->trimHeight;
}

int Image::GetAnimCel(const Image* image, int time) {
  return image->animInfo ? image->animInfo->GetCel(time) : 0;
}

// Clearing the pointer makes a second call harmless and lets GetAnimCel answer 0 from then on.
void Image::DeleteAnimInfo(Image* image) {
  delete image->animInfo;
  image->animInfo = nullptr;
}

bool Image::ReadPixels(Image* image, std::vector<uint8_t>* rgba) {
  constexpr int32_t kFormat8888 = 8888;
  QuadPlace place;
  Texture* page = LocateFirstQuad(image, &place) ? place.page : nullptr;
  const TRect<int>& quad = place.onPage;
  const std::shared_ptr<ImageIO::BitsData> bits = page ? page->GetPixelSource() : nullptr;
  if (!bits || bits->GetFormat() != kFormat8888 || image->width <= 0 || image->height <= 0) return false;
  // Has to be asked before GetData, which can bring the pixels into memory; the answer decides
  // whether they are let go at the end.
  const bool wasLoaded = bits->GetPixels() != nullptr;
  const uint8_t* pixels = bits->GetData();
  const int pageWidth = page->width, pageHeight = page->height;
  // The quad must lie wholly on the page and the buffer must hold the whole page at four bytes a
  // pixel. The product is taken in 64 bits so that large sizes cannot wrap. If the test fails,
  // rgba stays untouched.
  const bool inside = pixels && quad.x >= 0 && quad.y >= 0 && quad.width >= 0 && quad.height >= 0 &&
                      quad.x + quad.width <= pageWidth && quad.y + quad.height <= pageHeight &&
                      uint64_t{static_cast<uint32_t>(pageWidth)} * static_cast<uint32_t>(pageHeight) * 4 <=
                          bits->GetSize();
  if (inside) {
    const int width = image->width, height = image->height;
    rgba->assign(static_cast<size_t>(width) * height * 4, 0);
    const int left = place.inImage.x, top = place.inImage.y;
    for (int row = 0; row < quad.height; ++row) {
      const int y = top + row;
      // An included image may be larger than the one around it, so rows and columns that fall
      // outside are dropped.
      if (y < 0 || y >= height) continue;
      for (int column = 0; column < quad.width; ++column) {
        const int x = left + column;
        if (x < 0 || x >= width) continue;
        const uint8_t* from = pixels + (static_cast<size_t>(quad.y + row) * pageWidth + quad.x + column) * 4;
        std::copy(from, from + 4, rgba->data() + (static_cast<size_t>(y) * width + x) * 4);
      }
    }
  }
  // Runs after a failed bounds test too, so pixels loaded only for this call do not stay in
  // memory.
  if (!wasLoaded) bits->Unload();
  return inside;
}

}  // namespace Stage
