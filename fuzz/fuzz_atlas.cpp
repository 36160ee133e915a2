// libFuzzer target: the tiles atlas files. The input is split at the first
// two 0xFF 0x00 0xFF markers into tiles.bin, tiles.txt and tiles.images.txt;
// every image of an atlas that loads is looked up and its operations run
// (without a renderer, so only the walk is exercised). The page list keeps
// its count of lines, each naming one usable 64x64 page, with the list of
// headers to match: an atlas none of whose pages can be used is refused, and
// its images would go unwalked. A PVR header read from memory comes along.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/image_io.h"
#include "framework/tiles_atlas.h"
#include "fuzz/fuzz_temp_folder.h"
#include "platform/kd_file.h"
#include "platform/kd_platform.h"

namespace {

constexpr uint32_t kPageSize = 64;

// The header of the one page file: 64x64 of 32-bit RGBA.
const std::vector<uint8_t>& PageHeader() {
  static const std::vector<uint8_t> header = [] {
    const uint32_t words[13] = {ImageIO::kPvrHeaderSize, kPageSize, kPageSize, 0, 18, kPageSize * kPageSize * 4, 32,
                                0xFF, 0xFF00, 0xFF0000, 0xFF000000, ImageIO::kPvrTag, 1};
    std::vector<uint8_t> bytes(ImageIO::kPvrHeaderSize);
    for (size_t i = 0; i < 13; ++i) {
      for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    }
    return bytes;
  }();
  return header;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

const std::string& Folder() {
  static std::string folder = [] {
    std::string path = fuzztemp::scratchFolder("al_fuzz_atlas").string();
    std::string res = path + "/res";
    mkdir(res.c_str(), 0700);
    mountAdd(fileMountInit, path.c_str());
    std::vector<uint8_t> page = PageHeader();
    page.resize(page.size() + kPageSize * kPageSize * 4, 0x7F);
    WriteFile(res + "/p.pvr", page);
    return path;
  }();
  return folder;
}

void WritePart(const char* name, const uint8_t* data, size_t size) {
  WriteFile(Folder() + "/res/" + name, std::vector<uint8_t>(data, data + size));
}

// As many lines naming the page file, and headers, as the part has lines.
void WritePages(const uint8_t* data, size_t size) {
  const size_t lines = std::min<size_t>(std::count(data, data + size, '\n'), Stage::kAtlasPageCount);
  std::string list;
  std::vector<uint8_t> headers;
  for (size_t k = 0; k < lines; ++k) {
    list += "p.pvr\n";
    headers.insert(headers.end(), PageHeader().begin(), PageHeader().end());
  }
  WriteFile(Folder() + "/res/tiles.images.txt", std::vector<uint8_t>(list.begin(), list.end()));
  WriteFile(Folder() + "/res/tiles.images.bin", headers);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t kMarker[3] = {0xFF, 0x00, 0xFF};
  const char* names[3] = {"tiles.bin", "tiles.txt", "tiles.images.txt"};
  size_t start = 0;
  for (int part = 0; part < 3; ++part) {
    size_t end = size;
    if (part < 2) {
      for (size_t i = start; i + 3 <= size; ++i) {
        if (std::memcmp(data + i, kMarker, 3) == 0) {
          end = i;
          break;
        }
      }
    }
    if (part < 2) {
      WritePart(names[part], data + start, end - start);
    } else {
      WritePages(data + start, end - start);
    }
    start = end + 3 <= size ? end + 3 : size;
  }
  if (Stage::LoadTileAtlas()) {
    Stage::TileAtlas& atlas = Stage::GetTileAtlas();
    for (int i = 0; i < atlas.count; ++i) {
      Stage::Image* image = &atlas.images[i];
      const std::string path = std::string("res/") + image->name;
      if (Stage::Image* found = Stage::FindTile(path.c_str())) Stage::Image::Release(found);
      Stage::Image::DrawOps(image, 0, 0, Stage::TRect<int>(-5, -5, 40, 40), Color(), 0);
      Stage::Image::GetFirstQuad(image, nullptr);
    }
    Stage::FreeTileAtlas();
  }
  ImageIO::CreateImageFromMemory(data, size);
  return 0;
}
