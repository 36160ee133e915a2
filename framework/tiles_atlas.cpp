/*
 * Builds the tile atlas from its list files and finds images in it by name. LoadTileAtlas empties
 * the old atlas, then reads the image table, the names, the page list and the optional headers in
 * that order, since later lists are checked against the counts of earlier ones. A fault in a table
 * goes through Fail, which empties the atlas again; a fault in one page leaves just that page
 * blank while another is usable. The images point into the atlas's own vectors, which must not be
 * resized while it is loaded. The page sweep unloads textures and keeps the tables.
 */
#include "framework/tiles_atlas.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/anim_info.h"
#include "framework/atlas_checks.h"
#include "framework/content_limits.h"
#include "framework/image_io.h"
#include "framework/log.h"
#include "framework/texture.h"
#include "platform/kd_file.h"
#include "standin/log_text.h"

namespace Stage {

namespace {

// Seven 16-bit words, 14 bytes: trim x, trim y, trim width, trim height, width, height and the end
// of the image's operations.
constexpr size_t kEntryWords = 7;
constexpr int kMaxOperationWords = 65535;

// Low byte first on any machine: 0x34 0x12 gives 0x1234, and 0xFF 0xFF gives -1. The caller makes
// sure that two bytes are there.
int16_t ReadInt16(const uint8_t* bytes) {
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | bytes[1] << 8));
}

// LoadTileAtlas compares the returned pointer with this array, not the characters, so ReadList has
// to return this very array.
constexpr char kListMissing[] = "missing";

// A whole list read through the platform: null, or what is wrong with it
// (not there, there but not to be read, or larger than any list of an atlas,
// which is not read).
const char* ReadList(const char* path, std::vector<uint8_t>* out) {
  out->clear();
  KDFile* file = kdFopen(path, "rb");
  if (!file) {
    // A failed open does not tell why; when stat succeeds, the file is there but would not open.
    KDStat stat{};
    return kdStat(path, &stat) == 0 ? "cannot be read" : kListMissing;
  }
  std::string bytes;
  const KDint read = fileReadAtMost(file, kMaxContentTextBytes, &bytes);
  kdFclose(file);
  if (read == KD_EFBIG) return kContentTextTooLarge;
  if (read != 0) return "cannot be read";
  out->assign(bytes.begin(), bytes.end());
  return nullptr;
}

// "1 page", "7 pages".
std::string Counted(size_t count, const char* thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// Kept outside the atlas, as are the page faults, so that FreeTileAtlas does not wipe them;
// LoadTileAtlas clears both at its start.
std::string& Fault() {
  static std::string fault;
  return fault;
}

std::vector<std::string>& PageFaults() {
  static std::vector<std::string> faults;
  return faults;
}

// Answers false so that a caller can report, empty the half-built atlas and return in one
// statement.
bool Fail(const char* file, const std::string& why) {
  // Both name files the content names.
  Log("[atlas] %s: %s\n", standin::logSafe(file).c_str(), standin::logSafe(why).c_str());
  FreeTileAtlas();
  Fault() = std::string(file) + ": " + why;
  return false;
}

// Newline-ended lines; false when the last one has no newline.
bool SplitLines(std::vector<uint8_t>& text, std::vector<const char*>* lines) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    // The newline becomes the terminator in place, so the lines point into the text and last only
    // as long as its buffer is neither moved nor freed.
    text[i] = '\0';
    lines->push_back(reinterpret_cast<const char*>(text.data() + start));
    start = i + 1;
  }
  // After a closing newline start equals the size. For ab, a newline and cd it stays at 3 of 5, so
  // the answer is false; an empty text passes with no lines.
  return start == text.size();
}

// Why the list of headers holds another header for a page than the page's
// file: the listed one's own fault, or the first field in which they differ.
std::string ListedHeaderFault(const uint8_t* listed, const uint8_t* own) {
  static const char* const kFields[13] = {"header length", "height",       "width",      "mipmap count",
                                          "flags",         "pixel bytes",  "bits a pixel", "red mask",
                                          "green mask",    "blue mask",    "alpha mask", "tag",
                                          "surface count"};
  constexpr int kTagWord = 11;
  const std::string prefix = "is listed with a header other than its file's: ";
  const auto differs = [&](int word) {
    char values[64];
    std::snprintf(values, sizeof values, " 0x%X in the list, 0x%X in the file",
                  static_cast<unsigned>(ImageIO::ReadPvrWord(listed + 4 * word)),
                  static_cast<unsigned>(ImageIO::ReadPvrWord(own + 4 * word)));
    return prefix + kFields[word] + values;
  };
  // The listed header read as describing the file's pixels, in their format.
  const ImageIO::PvrHeader list = ImageIO::ParsePvrHeader(listed), file = ImageIO::ParsePvrHeader(own);
  std::string fault = ImageIO::PvrHeaderFault(list, ImageIO::PvrTagFormat(file));
  if (!fault.empty()) return fault;
  // The tag and the size are compared ahead of the word loop, so a difference there is told first
  // even when an earlier word differs too.
  if (std::memcmp(listed + 4 * kTagWord, own + 4 * kTagWord, 4) != 0) return differs(kTagWord);
  if (list.width != file.width || list.height != file.height) {
    return prefix + "size " + std::to_string(list.width) + "x" + std::to_string(list.height) + " in the list, " +
           std::to_string(file.width) + "x" + std::to_string(file.height) + " in the file";
  }
  for (int word = 0; word < 13; ++word) {
    if (std::memcmp(listed + 4 * word, own + 4 * word, 4) != 0) return differs(word);
  }
  return std::string();
}

// Page k from its file, whose own header must describe the file's pixels
// and which the list of headers, when there is one, must hold as it is.
// Answers why the page cannot be used, naming the file at fault (the page
// then left empty), or no fault.
AtlasFault SetUpPage(TileAtlas& atlas, size_t k, const std::string& path, const uint8_t* listed) {
  uint8_t own[ImageIO::kPvrHeaderSize];
  uint64_t fileBytes = 0;
  std::string why = ImageIO::ReadPvrFileHeader(path.c_str(), own, &fileBytes);
  if (why.empty()) why = ImageIO::PvrFileFault(path.c_str(), ImageIO::ParsePvrHeader(own), fileBytes);
  if (!why.empty()) return {path, why};
  if (listed != nullptr) {
    why = ListedHeaderFault(listed, own);
    if (!why.empty()) return {kAtlasHeaderListFile, why};
  }
  std::unique_ptr<ImageIO::Image> image = ImageIO::LoadImage(path.c_str(), own);
  if (!image) return {kAtlasPageListFile, "is named neither .pvr nor .pspvr"};
  atlas.pages[k].SetPixelSource(image->GetBitsData(), static_cast<int>(image->GetWidth()),
                                static_cast<int>(image->GetHeight()), listed ? kAtlasHeaderListFile : "");
  return {};
}

// The table is a 16-bit count, that many 14-byte entries, then the operation words: with 2 images
// the words start at byte 2 + 2 * 14 = 30.
bool ReadImageTable(TileAtlas& atlas, const std::vector<uint8_t>& bin) {
  const char* const file = kAtlasTableFile;
  if (bin.size() < 2) return Fail(file, "no image count");
  const int count = ReadInt16(bin.data());
  if (count < 0) return Fail(file, "negative image count");
  const size_t entriesEnd = 2 + static_cast<size_t>(count) * kEntryWords * 2;
  if (bin.size() < entriesEnd) {
    return Fail(file, std::to_string(count) + " entries announced, " + std::to_string(bin.size()) + " bytes");
  }
  // One record more than there are images, whose firstOp closes the last range. Ends of 4 and 9
  // give firstOp 0, 4 and 9: image i owns the words from its firstOp up to the next record's.
  atlas.imageStorage.assign(static_cast<size_t>(count) + 1, Image());
  int previousEnd = 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = bin.data() + 2 + static_cast<size_t>(i) * kEntryWords * 2;
    Image& image = atlas.imageStorage[i];
    image.width = ReadInt16(e + 8);
    image.height = ReadInt16(e + 10);
    // The file gives the trim corner relative to the image's centre, and half the size makes it
    // relative to the image's corner: width 64 and a stored -20 give -20 + 32 = 12.
    image.trimX = static_cast<int16_t>(ReadInt16(e) + (image.width >> 1));
    image.trimY = static_cast<int16_t>(ReadInt16(e + 2) + (image.height >> 1));
    image.trimWidth = ReadInt16(e + 4);
    image.trimHeight = ReadInt16(e + 6);
    // Ends are unsigned in the file: 40000 is read as -25536, and the cast turns it back.
    const int end = static_cast<uint16_t>(ReadInt16(e + 12));
    if (end < previousEnd)
      return Fail(file, "image " + std::to_string(i) + ": operations end before they start");
    image.firstOp = static_cast<uint16_t>(previousEnd);
    previousEnd = end;
  }
  atlas.imageStorage[count].firstOp = static_cast<uint16_t>(previousEnd);
  if (previousEnd > kMaxOperationWords) return Fail(file, "too many operation words");
  const size_t opsBytes = static_cast<size_t>(previousEnd) * 2;
  if (bin.size() - entriesEnd < opsBytes) {
    return Fail(file, std::to_string(previousEnd) + " operation words announced, " +
                          std::to_string((bin.size() - entriesEnd) / 2) + " present");
  }
  atlas.opStorage.resize(previousEnd);
  for (int i = 0; i < previousEnd; ++i) atlas.opStorage[i] = ReadInt16(bin.data() + entriesEnd + 2 * i);
  atlas.images = atlas.imageStorage.data();
  atlas.count = count;
  atlas.ops = atlas.opStorage.data();
  return true;
}

}  // namespace

const std::string& TileAtlasFault() {
  return Fault();
}

const std::vector<std::string>& TileAtlasPageFaults() {
  return PageFaults();
}

bool LoadTileAtlas() {
  FreeTileAtlas();
  Fault().clear();
  PageFaults().clear();
  TileAtlas& atlas = GetTileAtlas();
  std::vector<uint8_t> bin;
  if (const char* fault = ReadList(kAtlasTableFile, &bin)) return Fail(kAtlasTableFile, fault);
  if (!ReadImageTable(atlas, bin)) return false;

  std::vector<uint8_t> text;
  if (const char* fault = ReadList(kAtlasNamesFile, &text)) return Fail(kAtlasNamesFile, fault);
  std::vector<const char*> names;
  if (!SplitLines(text, &names)) return Fail(kAtlasNamesFile, "the last name has no newline");
  // Names and records are paired by position, so one missing name would shift the later ones to
  // the wrong images.
  if (static_cast<int>(names.size()) != atlas.count) {
    return Fail(kAtlasNamesFile, Counted(names.size(), "name") + " for the " + Counted(atlas.count, "image") +
                                     " of " + kAtlasTableFile);
  }
  // The local text ends with this function, so the names are copied into the atlas and each
  // pointer is turned into its offset in the text and applied to the copy. The terminators set by
  // SplitLines are copied along.
  atlas.names.assign(text.begin(), text.end());
  for (int i = 0; i < atlas.count; ++i) {
    atlas.images[i].name = atlas.names.data() + (names[i] - reinterpret_cast<const char*>(text.data()));
  }
  AtlasFault fault;
  if (!CheckNameOrder(atlas, &fault) || !CheckTrimRects(atlas, &fault)) return Fail(fault.file.c_str(), fault.why);

  std::vector<uint8_t> pageText;
  if (const char* why = ReadList(kAtlasPageListFile, &pageText)) return Fail(kAtlasPageListFile, why);
  std::vector<const char*> pageLines;
  if (!SplitLines(pageText, &pageLines)) return Fail(kAtlasPageListFile, "the last line has no newline");
  if (pageLines.size() > static_cast<size_t>(kAtlasPageCount)) {
    return Fail(kAtlasPageListFile, std::to_string(pageLines.size()) + " pages, at most 512");
  }
  atlas.pageCount = static_cast<int>(pageLines.size());
  if (!CheckOperations(atlas, atlas.pageCount, &fault) || !CheckIncludeDepth(atlas, &fault)) {
    return Fail(fault.file.c_str(), fault.why);
  }

  std::vector<uint8_t> headers;
  const char* headersFault = ReadList(kAtlasHeaderListFile, &headers);
  // Unlike a missing or unreadable list, one that is too large ends the load.
  if (headersFault == kContentTextTooLarge) return Fail(kAtlasHeaderListFile, headersFault);
  // Without the list each page's header is read from its own file; a list
  // that is there but cannot be read is told.
  if (headersFault != nullptr && headersFault != kListMissing) {
    PageFaults().push_back(std::string(kAtlasHeaderListFile) + ": " + headersFault +
                           "; each page's header is read from its file");
  }
  const bool haveHeaders = headersFault == nullptr;
  // Headers are found by position, page k at k * kPvrHeaderSize, so the size has to match exactly.
  if (haveHeaders && headers.size() != pageLines.size() * ImageIO::kPvrHeaderSize) {
    return Fail(kAtlasHeaderListFile, Counted(headers.size(), "byte") + " for the " +
                                          Counted(pageLines.size(), "page") + " of " + kAtlasPageListFile);
  }
  // Every page is checked now, so that the pages that can be used are known
  // before the first picture is drawn.
  int usable = 0;
  AtlasFault first;
  std::vector<std::string> paths;
  for (size_t k = 0; k < pageLines.size(); ++k) {
    // The path of an unusable page is kept too, so that paths[k] stays the path of page k.
    paths.push_back(std::string("res/") + pageLines[k]);
    const uint8_t* listed = haveHeaders ? headers.data() + k * ImageIO::kPvrHeaderSize : nullptr;
    AtlasFault page = SetUpPage(atlas, k, paths.back(), listed);
    if (page.file.empty()) {
      ++usable;
      continue;
    }
    page.why = "page " + std::to_string(k) + " (" + paths.back() + ") " + page.why;
    PageFaults().push_back(page.file + ": " + page.why + "; the pictures on it are blank");
    if (first.file.empty()) first = page;
  }
  // Without a page no picture of the content could show.
  if (!pageLines.empty() && usable == 0) {
    PageFaults().clear();
    return Fail(first.file.c_str(), "none of the " + std::to_string(pageLines.size()) +
                                        " pages can be used (the first: " + first.why + ")");
  }
  if (!CheckQuadsOnPages(atlas, paths, &fault)) return Fail(fault.file.c_str(), fault.why);
  return true;
}

// Works on an atlas that is loaded, half built or already empty: LoadTileAtlas calls it first, and
// Fail calls it at whatever step went wrong.
void FreeTileAtlas() {
  TileAtlas& atlas = GetTileAtlas();
  for (Texture& page : atlas.pages) {
    page.Reset();
    // Reset leaves the reference count and the size alone, so they are zeroed here for the next
    // load.
    page.refCount = 0;
    page.width = page.height = 0;
    page.invWidth = page.invHeight = 0.0f;
  }
  // Has to run while the records still exist, before imageStorage is cleared.
  for (Image& image : atlas.imageStorage) Image::DeleteAnimInfo(&image);
  // Only tables that point at this storage are dropped; images set from elsewhere keep their
  // pointer, count and operations.
  if (atlas.images == atlas.imageStorage.data()) {
    atlas.images = nullptr;
    atlas.count = 0;
    atlas.ops = nullptr;
  }
  atlas.imageStorage.clear();
  atlas.opStorage.clear();
  atlas.names.clear();
  atlas.pageCount = 0;
}

// Clears the flags that draws set again, so a page whose flag is still false in FinishPageSweep
// was not drawn since this call.
void BeginPageSweep() {
  for (Texture& page : GetTileAtlas().pages) page.drawnSinceSweep = false;
}

uint32_t FinishPageSweep() {
  uint32_t released = 0;
  for (Texture& page : GetTileAtlas().pages) {
    if (page.glName == 0 || page.drawnSinceSweep) continue;
    // Added before Unload, which sets uploadedBytes back to 0.
    released += page.uploadedBytes;
    page.Unload();
  }
  return released;
}

Image* FindTile(const char* path) {
  if (!path || std::strlen(path) < 4) return nullptr;
  // For res/a/b.png the key is a/b.png. The length test above keeps this pointer inside the
  // string.
  const char* key = path + 4;
  TileAtlas& atlas = GetTileAtlas();
  // The binary search relies on the names being in strcasecmp order. An atlas without images
  // starts with high at -1 and finds nothing.
  int low = 0, high = atlas.count - 1;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    const char* name = atlas.images[middle].name;
    const int order = name ? strcasecmp(key, name) : 1;
    if (order == 0) {
      Image::AddRef(&atlas.images[middle]);
      return &atlas.images[middle];
    }
    if (order < 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return nullptr;
}

}  // namespace Stage
