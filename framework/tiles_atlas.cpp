#include "framework/tiles_atlas.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/anim_info.h"
#include "framework/content_limits.h"
#include "framework/image_io.h"
#include "framework/log.h"
#include "framework/texture.h"
#include "platform/kd_file.h"
#include "standin/log_text.h"

namespace Stage {

namespace {

constexpr char kTableFile[] = "res/tiles.bin";
constexpr char kPageListFile[] = "res/tiles.images.txt";
constexpr char kHeaderListFile[] = "res/tiles.images.bin";
constexpr size_t kEntryWords = 7;
constexpr int kMaxOperationWords = 65535;

int16_t ReadInt16(const uint8_t* bytes) {
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | bytes[1] << 8));
}

constexpr char kListMissing[] = "missing";

// A whole list read through the platform: null, or what is wrong with it
// (not there, there but not to be read, or larger than any list of an atlas,
// which is not read).
const char* ReadList(const char* path, std::vector<uint8_t>* out) {
  out->clear();
  KDFile* file = kdFopen(path, "rb");
  if (!file) {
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

std::string& Fault() {
  static std::string fault;
  return fault;
}

std::vector<std::string>& PageFaults() {
  static std::vector<std::string> faults;
  return faults;
}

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
    text[i] = '\0';
    lines->push_back(reinterpret_cast<const char*>(text.data() + start));
    start = i + 1;
  }
  return start == text.size();
}

// Operands in range, includes and pages inside the tables, no zero divisor.
// A page past the page list's end blames the list (`file`), which may have
// lost lines, rather than the table.
bool CheckOperations(const TileAtlas& atlas, int pageCount, std::string* why, const char** file) {
  for (int i = 0; i < atlas.count; ++i) {
    const int end = atlas.images[i + 1].firstOp;
    for (int op = atlas.images[i].firstOp; op < end;) {
      const uint16_t word = static_cast<uint16_t>(atlas.ops[op]);
      const int code = word & 0x3F;
      const int operands = ImageOpOperands(code);
      const std::string where = "image " + std::to_string(i) + " word " + std::to_string(op);
      if (op + operands >= end) {
        *why = where + ": operands run past the image's operations";
        return false;
      }
      if (code == kImageOpQuad && QuadPage(word) >= pageCount) {
        *file = kPageListFile;
        const std::string listed = pageCount == 0   ? "no pages"
                                   : pageCount == 1 ? "1 page"
                                                    : std::to_string(pageCount) + " pages";
        *why = "lists " + listed + ", but " + where + " of " + kTableFile + " draws from page " +
               std::to_string(QuadPage(word));
        return false;
      }
      if (code == kImageOpInclude) {
        const int index = atlas.ops[op + 1];
        if (index < 0 || index >= atlas.count) {
          *why = where + ": include " + std::to_string(index) + " outside the table";
          return false;
        }
        if (index == i) {
          *why = where + ": the image includes itself";
          return false;
        }
      }
      if (code == kImageOpTimed && (atlas.ops[op + 2] == 0 || atlas.ops[op + 3] == 0)) {
        *why = where + ": timed visibility with a zero divisor";
        return false;
      }
      op += 1 + operands;
    }
  }
  return true;
}

// Include chains must end (no cycles) within kMaxIncludeDepth levels.
bool CheckIncludeDepth(const TileAtlas& atlas, std::string* why) {
  // depth[i]: 0 unvisited, -1 on the current path, else 1 + deepest chain below.
  std::vector<int> depth(atlas.count, 0);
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
        stack[top].op += 1 + ImageOpOperands(code);
        if (code != kImageOpInclude) continue;
        const int child = atlas.ops[at + 1];
        if (depth[child] == -1) {
          *why = "image " + std::to_string(child) + " includes itself through other images";
          return false;
        }
        if (depth[child] == 0) {
          if (static_cast<int>(stack.size()) > kMaxIncludeDepth) {
            *why = "includes nest deeper than " + std::to_string(kMaxIncludeDepth) + " levels";
            return false;
          }
          depth[child] = -1;
          stack.push_back({child, atlas.images[child].firstOp});
          descended = true;
        }
      }
      if (descended) continue;
      // Every include of this image is done: its depth is 1 + the deepest child.
      const int image = stack.back().image;
      int deepest = 0;
      for (int op = atlas.images[image].firstOp; op < end;) {
        const int code = static_cast<uint16_t>(atlas.ops[op]) & 0x3F;
        if (code == kImageOpInclude) deepest = std::max(deepest, depth[atlas.ops[op + 1]]);
        op += 1 + ImageOpOperands(code);
      }
      if (deepest + 1 > kMaxIncludeDepth + 1) {
        *why = "includes nest deeper than " + std::to_string(kMaxIncludeDepth) + " levels";
        return false;
      }
      depth[image] = deepest + 1;
      stack.pop_back();
    }
  }
  return true;
}

bool ReadImageTable(TileAtlas& atlas, const std::vector<uint8_t>& bin) {
  const char* const file = kTableFile;
  if (bin.size() < 2) return Fail(file, "no image count");
  const int count = ReadInt16(bin.data());
  if (count < 0) return Fail(file, "negative image count");
  const size_t entriesEnd = 2 + static_cast<size_t>(count) * kEntryWords * 2;
  if (bin.size() < entriesEnd) {
    return Fail(file, std::to_string(count) + " entries announced, " + std::to_string(bin.size()) + " bytes");
  }
  atlas.imageStorage.assign(static_cast<size_t>(count) + 1, Image());
  int previousEnd = 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = bin.data() + 2 + static_cast<size_t>(i) * kEntryWords * 2;
    Image& image = atlas.imageStorage[i];
    image.width = ReadInt16(e + 8);
    image.height = ReadInt16(e + 10);
    image.trimX = static_cast<int16_t>(ReadInt16(e) + (image.width >> 1));
    image.trimY = static_cast<int16_t>(ReadInt16(e + 2) + (image.height >> 1));
    image.trimWidth = ReadInt16(e + 4);
    image.trimHeight = ReadInt16(e + 6);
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
  if (const char* fault = ReadList(kTableFile, &bin)) return Fail(kTableFile, fault);
  if (!ReadImageTable(atlas, bin)) return false;

  std::vector<uint8_t> text;
  if (const char* fault = ReadList("res/tiles.txt", &text)) return Fail("res/tiles.txt", fault);
  std::vector<const char*> names;
  if (!SplitLines(text, &names)) return Fail("res/tiles.txt", "the last name has no newline");
  if (static_cast<int>(names.size()) != atlas.count) {
    return Fail("res/tiles.txt",
                std::to_string(names.size()) + " names for " + std::to_string(atlas.count) + " images");
  }
  atlas.names.assign(text.begin(), text.end());
  for (int i = 0; i < atlas.count; ++i) {
    atlas.images[i].name = atlas.names.data() + (names[i] - reinterpret_cast<const char*>(text.data()));
  }

  std::vector<uint8_t> pageText;
  if (const char* fault = ReadList(kPageListFile, &pageText)) return Fail(kPageListFile, fault);
  std::vector<const char*> pageLines;
  if (!SplitLines(pageText, &pageLines)) return Fail(kPageListFile, "the last line has no newline");
  if (pageLines.size() > static_cast<size_t>(kAtlasPageCount)) {
    return Fail(kPageListFile, std::to_string(pageLines.size()) + " pages, at most 512");
  }
  atlas.pageCount = static_cast<int>(pageLines.size());

  std::string why;
  const char* blamed = kTableFile;
  if (!CheckOperations(atlas, atlas.pageCount, &why, &blamed) || !CheckIncludeDepth(atlas, &why)) {
    return Fail(blamed, why);
  }

  std::vector<uint8_t> headers;
  const char* headersFault = ReadList(kHeaderListFile, &headers);
  if (headersFault == kContentTextTooLarge) return Fail(kHeaderListFile, headersFault);
  // Without the list each page's header is read from its own file; a list
  // that is there but cannot be read is told.
  if (headersFault != nullptr && headersFault != kListMissing) {
    PageFaults().push_back(std::string(kHeaderListFile) + ": " + headersFault +
                           "; each page's header is read from its file");
  }
  const bool haveHeaders = headersFault == nullptr;
  if (haveHeaders && headers.size() < pageLines.size() * ImageIO::kPvrHeaderSize) {
    return Fail(kHeaderListFile, std::to_string(headers.size()) + " bytes for " +
                                     std::to_string(pageLines.size()) + " page headers");
  }
  // A page's header at fault blames where it was read: the list of headers,
  // or the page's own file.
  int usable = 0;
  std::string firstFault;
  for (size_t k = 0; k < pageLines.size(); ++k) {
    const std::string path = std::string("res/") + pageLines[k];
    const std::string page = "page " + std::to_string(k) + " (" + path + ")";
    const uint8_t* header = haveHeaders ? headers.data() + k * ImageIO::kPvrHeaderSize : nullptr;
    std::string headerFault;
    std::unique_ptr<ImageIO::Image> image = ImageIO::LoadImage(path.c_str(), header, &headerFault);
    std::string pageBlamed = kPageListFile;
    std::string pageWhy = page + " cannot be loaded";
    if (image && headerFault.empty()) {
      atlas.pages[k].SetPixelSource(image->GetBitsData(), static_cast<int>(image->GetWidth()),
                                    static_cast<int>(image->GetHeight()), haveHeaders ? kHeaderListFile : "");
      ++usable;
      continue;
    }
    if (image) {
      pageBlamed = haveHeaders ? kHeaderListFile : path;
      pageWhy = page + " " + headerFault;
    }
    if (firstFault.empty()) firstFault = pageWhy;
    PageFaults().push_back(pageBlamed + ": " + pageWhy + "; the pictures on it are blank");
  }
  // Without a page no picture of the content could show.
  if (!pageLines.empty() && usable == 0) {
    PageFaults().clear();
    return Fail(haveHeaders ? kHeaderListFile : kPageListFile,
                "none of the " + std::to_string(pageLines.size()) +
                    " pages can be used (the first: " + firstFault + ")");
  }
  return true;
}

void FreeTileAtlas() {
  TileAtlas& atlas = GetTileAtlas();
  for (Texture& page : atlas.pages) {
    page.Reset();
    page.refCount = 0;
    page.width = page.height = 0;
    page.invWidth = page.invHeight = 0.0f;
  }
  for (Image& image : atlas.imageStorage) Image::DeleteAnimInfo(&image);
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

void BeginPageSweep() {
  for (Texture& page : GetTileAtlas().pages) page.drawnSinceSweep = false;
}

uint32_t FinishPageSweep() {
  uint32_t released = 0;
  for (Texture& page : GetTileAtlas().pages) {
    if (page.glName == 0 || page.drawnSinceSweep) continue;
    released += page.uploadedBytes;
    page.Unload();
  }
  return released;
}

Image* FindTile(const char* path) {
  if (!path || std::strlen(path) < 4) return nullptr;
  const char* key = path + 4;
  TileAtlas& atlas = GetTileAtlas();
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
