// libFuzzer target: the tiles atlas files. The input is split at the first
// two 0xFF 0x00 0xFF markers into tiles.bin, tiles.txt and tiles.images.txt;
// every image of an atlas that loads is looked up and its operations run
// (without a renderer, so only the walk is exercised); every page has a
// usable header in tiles.images.bin. A PVR header read from memory comes
// along.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/image_io.h"
#include "framework/tiles_atlas.h"
#include "fuzz/fuzz_temp_folder.h"
#include "platform/kd_file.h"
#include "platform/kd_platform.h"

namespace {

const std::string& Folder() {
  static std::string folder = [] {
    std::string path = fuzztemp::scratchFolder("al_fuzz_atlas").string();
    std::string res = path + "/res";
    mkdir(res.c_str(), 0700);
    mountAdd(fileMountInit, path.c_str());
    // A usable header for every page a list may name: an atlas none of whose
    // pages can be used is refused, and its images would go unwalked.
    // Header length, height, width, mipmaps, pixel type, data length.
    const uint32_t words[] = {ImageIO::kPvrHeaderSize, 1, 1, 0, 18, 4};
    uint8_t header[ImageIO::kPvrHeaderSize] = {};
    for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i) {
      for (int b = 0; b < 4; ++b) header[4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    }
    if (FILE* f = std::fopen((res + "/tiles.images.bin").c_str(), "wb")) {
      for (int page = 0; page < Stage::kAtlasPageCount; ++page) std::fwrite(header, 1, sizeof header, f);
      std::fclose(f);
    }
    return path;
  }();
  return folder;
}

void WritePart(const char* name, const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/res/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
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
    WritePart(names[part], data + start, end - start);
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
