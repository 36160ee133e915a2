/*
 * Checks PVR texture headers and turns them into images whose pixel bytes are read only when
 * needed. The header checks build on each other: PvrFileFault calls PvrHeaderFault, which ends in
 * LayoutFault, and an empty string means no fault was found. LoadImage needs just the header and
 * leaves a named BitsData behind. GetData later has the resource manager load that, and
 * LoadWithFormats then picks a file, checks it whole and replaces the format and size taken from
 * the first header. CreateImageFromMemory takes the other path: its pixels are present from the
 * start and have no name.
 */
#include "framework/image_io.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "framework/content_errors.h"
#include "framework/texture.h"
#include "platform/kd_file.h"

namespace ImageIO {

namespace {

// Format 8 counts as having alpha even when its header gives no alpha mask; for the other formats
// a mask of 0 means there is none.
bool HasAlphaFor(const PvrHeader& header, int32_t format) {
  return header.alphaMask != 0 || format == 8;
}

constexpr uint32_t kMipmapFlag = 0x100;
// Flags of pixels laid out otherwise than in plain rows of one surface, top
// row first: twiddled, a cube map, a volume, flipped upside down. (The
// others say what the pixels are for and leave their layout as it is.)
constexpr uint32_t kTwiddledFlag = 0x200;
constexpr uint32_t kOtherLayoutFlags = 0x1000 | 0x4000 | 0x10000;
// A level is half the one before, down to 1x1: no size has more.
constexpr uint64_t kMaxLevels = 32;

// How a format's pixels are laid out: bits a pixel and, for plain ones, the
// colour masks of the header that describes them.
struct Layout {
  uint32_t bits = 0;
  bool masked = false;
  uint32_t red = 0, green = 0, blue = 0, alpha = 0;
};

// A result with 0 bits marks a format that LayoutFault refuses. Only masked layouts have their
// header masks compared, so format 8 and the two negative codes are judged by bits alone. In 8888
// the mask 0x000000FF puts red in the first byte of each little-endian pixel.
Layout LayoutOf(int32_t format) {
  switch (format) {
    case 8:
      return {8};
    case 565:
      return {16, true, 0xF800, 0x07E0, 0x001F, 0};
    case 4444:
      return {16, true, 0xF000, 0x0F00, 0x00F0, 0x000F};
    case 5551:
      return {16, true, 0xF800, 0x07C0, 0x003E, 0x0001};
    case 8888:
      return {32, true, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
    case -4:
      return {4};
    case -2:
      return {2};
    default:
      return {};
  }
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// What the header says of the pixels' layout that plain rows of the format
// are not, or empty. Colour masks all 0 say nothing; an alpha mask of 0 says
// the alpha is not used.
std::string LayoutFault(const PvrHeader& header, int32_t format) {
  const Layout layout = LayoutOf(format);
  const std::string type = "pixel type " + std::to_string(header.PixelType());
  if (layout.bits == 0) return "has " + type + ", of which no texture is made";
  if (header.headerLength != kPvrHeaderSize)
    return "has a header of " + std::to_string(header.headerLength) + " bytes, not 52";
  if (header.bitsPerPixel != layout.bits)
    return "has " + std::to_string(header.bitsPerPixel) + " bits a pixel, " + type + " takes " +
           std::to_string(layout.bits);
  const bool noColourMasks = header.redMask == 0 && header.greenMask == 0 && header.blueMask == 0;
  const bool coloursFit = noColourMasks || (header.redMask == layout.red && header.greenMask == layout.green &&
                                            header.blueMask == layout.blue);
  // With format 565, masks of 0, 0, 0, 0 pass, and so do 0xF800, 0x07E0, 0x001F, 0. Swapping red
  // and blue is refused, since the picture would come out in the wrong colours.
  if (layout.masked && (!coloursFit || (header.alphaMask != 0 && header.alphaMask != layout.alpha)))
    return "has the colour masks " + Hex(header.redMask) + ", " + Hex(header.greenMask) + ", " +
           Hex(header.blueMask) + ", " + Hex(header.alphaMask) + ", not those of " + type;
  if (header.surfaceCount > 1) return "holds " + std::to_string(header.surfaceCount) + " surfaces, not one";
  // The twiddled flag is held against plain formats only; a compressed format may carry it. The
  // flags in kOtherLayoutFlags are refused for both.
  const bool twiddled = (header.flags & kTwiddledFlag) != 0 && !Stage::IsCompressedFormat(format);
  if (twiddled || (header.flags & kOtherLayoutFlags) != 0)
    return "has the flags " + Hex(header.flags) + ", of pixels laid out otherwise than in rows";
  // PvrHeaderFault counts a single level when the flag is missing, so a mipmap count given without
  // it would contradict the size that was just checked.
  if ((header.flags & kMipmapFlag) == 0 && header.mipmapCount != 0)
    return "announces " + std::to_string(header.mipmapCount) + " mipmap levels without the mipmap flag";
  return std::string();
}

// How a path's extension reads its headers: the ".pvr" table, the ".pspvr"
// table, or neither (the text after the path's first ".").
enum class Extension { kNone, kPvr, kPspvr };
Extension ExtensionOf(const char* path) {
  const char* dot = std::strchr(path, '.');
  if (!dot) return Extension::kNone;
  if (strcasecmp(dot + 1, "pvr") == 0) return Extension::kPvr;
  if (strcasecmp(dot + 1, "pspvr") == 0) return Extension::kPspvr;
  return Extension::kNone;
}

}  // namespace

// The order matters: the size and level limits come before the loop, which relies on them, and the
// layout is judged last. With at most 32 levels the shift is at most 31, which is still defined
// for a 32-bit width.
std::string PvrHeaderFault(const PvrHeader& header, int32_t format) {
  const uint32_t width = header.width, height = header.height;
  // The header's count leaves out the full-size level, hence the 1 added. It is added in 64 bits
  // so that a count of 0xFFFFFFFF becomes a huge number of levels and is refused, instead of
  // wrapping to 0.
  const uint64_t levels = (header.flags & kMipmapFlag) != 0 ? uint64_t{header.mipmapCount} + 1 : 1;
  std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (width == 0 || width > INT_MAX || height == 0 || height > INT_MAX)
    return "has a header of size " + size + ", out of range";
  if (levels > 1) size += " in " + std::to_string(levels) + " levels";
  if (levels > kMaxLevels) return "has a header of size " + size + ", out of range";
  uint64_t needed = 0;
  // Each side is halved on its own and stops at 1: a 4x2 image with a mipmap count of 2 adds up
  // 4x2, 2x1 and 1x1.
  for (uint64_t level = 0; level < levels; ++level)
    needed += Stage::UploadSize(format, std::max(width >> level, 1u), std::max(height >> level, 1u));
  // A needed size of 0 gives nothing to compare with, so the decision falls to LayoutFault.
  // Surplus bytes are accepted for compressed formats only; too few are refused for every format.
  if (needed != 0 && needed != header.dataLength &&
      !(Stage::IsCompressedFormat(format) && needed < header.dataLength))
    return "has a header of size " + size + ", which needs " + std::to_string(needed) + " pixel bytes, " +
           std::to_string(header.dataLength) + " announced";
  return LayoutFault(header, format);
}

// The file must hold at least a whole header, or the subtraction below would wrap to a huge count.
// LoadWithFormats makes sure of that before it calls.
std::string PvrFileFault(const char* path, const PvrHeader& header, uint64_t fileBytes) {
  // A ".pvr" file's fields are read as its name says, its tag checked after.
  const bool pvrName = ExtensionOf(path) == Extension::kPvr;
  std::string fault = PvrHeaderFault(header, pvrName ? PvrFormat(header.PixelType()) : PvrTagFormat(header));
  if (!fault.empty()) return fault;
  if (pvrName && header.tag != kPvrTag)
    return "is tagged " + Hex(header.tag) + ", not \"PVR!\" (" + Hex(kPvrTag) + ")";
  const uint64_t present = fileBytes - kPvrHeaderSize;
  if (header.dataLength != present)
    return std::to_string(header.dataLength) + " pixel bytes announced, " + std::to_string(present) + " present";
  return std::string();
}

// The caller's header buffer is filled only once the size is known to suffice, and fileBytes stays
// 0 on every failure. The file is closed on all paths after a successful open.
std::string ReadPvrFileHeader(const char* path, uint8_t header[kPvrHeaderSize], uint64_t* fileBytes) {
  *fileBytes = 0;
  KDFile* file = kdFopen(path, "rb");
  if (!file) return "cannot be opened";
  KDStat stat{};
  std::string why;
  if (kdFstat(file, &stat) != 0 || stat.size < 0) {
    why = "cannot be read";
  } else if (stat.size == 0) {
    why = "is empty";
  } else if (static_cast<uint64_t>(stat.size) < kPvrHeaderSize) {
    why = "holds no whole PVR header";
  } else if (kdFread(header, 1, kPvrHeaderSize, file) != kPvrHeaderSize) {
    why = "cannot be read";
  }
  kdFclose(file);
  if (why.empty()) *fileBytes = static_cast<uint64_t>(stat.size);
  return why;
}

// Built byte by byte, so the result does not depend on the machine's byte order or on the
// alignment of the pointer. Each byte is widened before its shift, which keeps a high top byte out
// of the sign bit of an int.
uint32_t ReadPvrWord(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

int32_t PvrTagFormat(const PvrHeader& header) {
  return header.tag == kPvrTag ? PvrFormat(header.PixelType()) : PspvrFormat(header.PixelType());
}

PvrHeader ParsePvrHeader(const uint8_t* bytes) {
  PvrHeader h;
  // The pointers stand in the order of the words in the file, where height comes before width;
  // word i is read from byte 4 * i.
  uint32_t* words[13] = {&h.headerLength, &h.height,       &h.width,       &h.mipmapCount, &h.flags,
                         &h.dataLength,   &h.bitsPerPixel, &h.redMask,     &h.greenMask,   &h.blueMask,
                         &h.alphaMask,    &h.tag,          &h.surfaceCount};
  for (int i = 0; i < 13; ++i) *words[i] = ReadPvrWord(bytes + 4 * i);
  return h;
}

// An unlisted type is read as 8888 and not refused here. LayoutFault then decides, since such a
// header passes only with 32 bits a pixel and fitting masks.
int32_t PvrFormat(uint32_t type) {
  switch (type) {
    case 9:
    case 156:
      return 1;
    case 16:
      return 4444;
    case 17:
      return 5551;
    case 19:
      return 565;
    case 20:
      return 555;
    case 21:
      return 888;
    case 22:
      return 8;
    case 23:
      return 88;
    case 24:
      return -2;
    case 25:
      return -4;
    case 32:
      return -1;
    case 34:
      return -3;
    case 36:
      return -5;
    case 57:
      return -6;
    case 58:
      return -7;
    case 59:
      return -9;
    default:
      return 8888;
  }
}

// None of these codes has a row in LayoutOf, so PvrHeaderFault never comes back empty for a format
// from this table.
int32_t PspvrFormat(uint32_t type) {
  switch (type) {
    case 9:
    case 156:
      return 1;
    case 16:
      return 14444;
    case 17:
      return 15551;
    case 19:
      return 1565;
    case 20:
      return 1555;
    case 21:
      return 1888;
    case 22:
      return 18;
    case 32:
      return -11;
    case 34:
      return -13;
    case 36:
      return -15;
    default:
      return 18888;
  }
}

BitsData::BitsData(const void* pixels, uint32_t size, int32_t format, const std::string& name)
    : name_(name), format_(format), pixels_(static_cast<const uint8_t*>(pixels)), size_(size) {
  if (name_.empty()) {
    memoryPixels_ = pixels_;
  } else {
    resman::Register(this, "bits", name_.c_str());
  }
}

// Unload runs first because it still reports to the resource manager, which must know the object
// at that point.
BitsData::~BitsData() {
  Unload();
  resman::Unregister(this);
}

bool BitsData::Load() {
  return LoadWithFormats(Stage::GetCompressedFormats());
}

bool BitsData::LoadWithFormats(const char* const* formats) {
  if (pixels_) return true;
  if (name_.empty()) {
    pixels_ = memoryPixels_;
    return true;
  }
  // A file that failed once is not read again on every draw.
  if (failed_) return false;
  KDFile* file = nullptr;
  std::string opened;
  // The first variant that opens is the one used. If its content then proves faulty, the load
  // fails without trying the next variant or the plain file.
  for (int i = 0; formats && formats[i] && !file; ++i) {
    opened = VariantFileName(name_, formats[i]);
    file = kdFopen(opened.c_str(), "rb");
  }
  if (!file) {
    opened = name_;
    file = kdFopen(opened.c_str(), "rb");
  }
  if (!file) {
    Refuse(opened, "cannot be opened");
    return false;
  }
  KDsize length = 0;
  void* data = fileLoadWhole(file, &length);
  if (!data || length < kPvrHeaderSize) {
    KDStat stat{};
    const bool empty = !data && kdFstat(file, &stat) == 0 && stat.size == 0;
    Refuse(opened, data ? "holds no whole PVR header" : empty ? "is empty" : "cannot be read");
    if (data) fileUnloadWhole(file, data);
    kdFclose(file);
    return false;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  const PvrHeader header = ParsePvrHeader(bytes);
  const int32_t format = PvrTagFormat(header);
  // The pixels are the file's own: what its header says of them is checked
  // against them, whatever header the image was made from.
  const std::string fault = PvrFileFault(opened.c_str(), header, length);
  if (!fault.empty()) {
    Refuse(opened, fault);
    fileUnloadWhole(file, data);
    kdFclose(file);
    return false;
  }
  // From here the object owns the open file and its data, as pixels_ points into that data just
  // past the header. Both must stay until Unload releases them. Nothing is stored before the
  // checks have passed, so a refused file leaves the format and size as they were.
  file_ = file;
  fileData_ = data;
  format_ = format;
  loadedWidth_ = header.width;
  loadedHeight_ = header.height;
  pixels_ = bytes + kPvrHeaderSize;
  size_ = header.dataLength;
  loadedFrom_ = opened;
  resman::MarkLoaded(this);
  return true;
}

// The failure is final for this object: neither Unload nor a later load clears the flag.
void BitsData::Refuse(const std::string& file, const std::string& why) {
  failed_ = true;
  ReportContentError("%s: %s; the pictures on it are blank", file.c_str(), why.c_str());
}

bool BitsData::Unload() {
  if (!pixels_) return false;
  if (file_) {
    fileUnloadWhole(file_, fileData_);
    kdFclose(file_);
    file_ = nullptr;
    fileData_ = nullptr;
  }
  pixels_ = nullptr;
  if (!name_.empty()) resman::MarkUnloaded(this);
  return true;
}

// Pixels without a name are not brought back here: after an Unload this gives null until Load
// restores the kept pointer.
const uint8_t* BitsData::GetData() {
  if (!name_.empty()) resman::EnsureLoaded(this);
  return pixels_;
}

std::unique_ptr<Image> LoadImage(const char* path, const uint8_t* header, std::string* headerFault) {
  if (!path) return nullptr;
  const Extension extension = ExtensionOf(path);
  if (extension == Extension::kNone) return nullptr;
  const bool pvr = extension == Extension::kPvr;
  uint8_t own[kPvrHeaderSize];
  if (!header) {
    KDFile* file = kdFopen(path, "rb");
    if (!file) return nullptr;
    const KDsize read = kdFread(own, 1, kPvrHeaderSize, file);
    kdFclose(file);
    if (read != kPvrHeaderSize) return nullptr;
    header = own;
  }
  const PvrHeader h = ParsePvrHeader(header);
  // The table follows the extension here, while loading the pixels later goes by the tag. A header
  // fault does not stop the image from being made; it is only handed to the caller.
  const int32_t format = pvr ? PvrFormat(h.PixelType()) : PspvrFormat(h.PixelType());
  if (headerFault) *headerFault = PvrHeaderFault(h, format);
  auto bits = std::make_shared<BitsData>(nullptr, h.dataLength, format, path);
  // The alpha flag comes from this header. Loading a variant later changes the format but leaves
  // the flag alone.
  bits->SetHasAlpha(HasAlphaFor(h, format));
  return std::make_unique<Image>(h.width, h.height, std::move(bits));
}

std::unique_ptr<Image> CreateImageFromMemory(const void* file, size_t size) {
  if (!file || size < kPvrHeaderSize) return nullptr;
  const auto* bytes = static_cast<const uint8_t*>(file);
  const PvrHeader h = ParsePvrHeader(bytes);
  // Written as a subtraction, which cannot wrap after the size test above. Bytes beyond the
  // announced pixels are allowed here, unlike in PvrFileFault.
  if (h.dataLength > size - kPvrHeaderSize) return nullptr;
  const int32_t format = PvrTagFormat(h);
  if (!PvrHeaderFault(h, format).empty()) return nullptr;
  auto bits = std::make_shared<BitsData>(bytes + kPvrHeaderSize, h.dataLength, format, std::string());
  bits->SetHasAlpha(HasAlphaFor(h, format));
  return std::make_unique<Image>(h.width, h.height, std::move(bits));
}

std::string VariantFileName(const std::string& path, const char* variant) {
  if (!variant) return path;
  // A space ends the directory part just as a slash does. A dot before that point is not an
  // extension, so res/a.b/c with "pvrtc" becomes res/a.b/c~pvrtc.
  const size_t separator = path.find_last_of("/ ");
  const size_t from = separator == std::string::npos ? 0 : separator + 1;
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < from) dot = path.size();
  return path.substr(0, dot) + "~" + variant + path.substr(dot);
}

}  // namespace ImageIO
