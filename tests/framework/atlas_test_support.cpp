/*
 * Mounts a fixture folder, opens a GL frame, loads the tile atlas and compares drawn pixels, and
 * also writes small atlases and PVR files byte by byte. A fixture test goes through SetUp,
 * drawing, Snap, ExpectPixel and TearDown, with the pixels of the last Snap as the shared state.
 * Hand-made atlases go the other way: AtlasWriter turns entries into files in a TempFolder, which
 * MountApp then makes the application folder. Mounts are global to the process, so each MountApp
 * call replaces what was mounted before.
 */
#include "tests/framework/atlas_test_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "framework/tiles_atlas.h"
#include "platform/kd_file.h"

namespace atlastest {

// The environment variable wins over the path compiled in as the macro of the same name.
std::filesystem::path FixtureDir() {
  const char* env = std::getenv("AL_FIXTURE_DIR");
  return std::filesystem::path(env ? env : AL_FIXTURE_DIR) / "atlas_media";
}

// A failed assertion here returns from this function only, so the caller carries on unless it
// checks for the failure.
void MountApp(const std::filesystem::path& folder) {
  mountRemoveAll();
  localeCacheReset();
  ASSERT_NE(mountAdd(fileMountInit, folder.c_str()), nullptr) << folder;
}

void UnmountAll() {
  mountRemoveAll();
}

// A file that can't be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> PvrFile(uint32_t width, uint32_t height, uint32_t pixelType, uint32_t dataLength,
                             uint32_t alphaMask, uint32_t tag, size_t actualPixels) {
  // Bits a pixel and colour masks of the pixel type's layout (8888 but for
  // these); the alpha mask as given, a 16-bit type's own unless it is 0.
  uint32_t bits = 32, red = 0xFF, green = 0xFF00, blue = 0xFF0000;
  switch (pixelType) {
    case 16:
      // The caller's alpha mask only says whether there is alpha: the default 0xFF000000 becomes
      // 0x000F here, and 0 stays 0.
      bits = 16, red = 0xF000, green = 0x0F00, blue = 0x00F0, alphaMask = alphaMask ? 0x000F : 0;
      break;
    case 17:
      bits = 16, red = 0xF800, green = 0x07C0, blue = 0x003E, alphaMask = alphaMask ? 0x0001 : 0;
      break;
    case 19:
      // The 5, 6 and 5 colour bits fill all 16, so no alpha mask is possible.
      bits = 16, red = 0xF800, green = 0x07E0, blue = 0x001F, alphaMask = 0;
      break;
    case 22:
      bits = 8, red = green = blue = 0;
      break;
    case 24:
    case 25:
      bits = pixelType == 24 ? 2 : 4, red = green = blue = 0;
      break;
    default:
      break;
  }
  const uint32_t words[13] = {52,  height, width, 0,         pixelType, dataLength, bits,
                              red, green,  blue,  alphaMask, tag,       1};
  std::vector<uint8_t> out(52);
  for (int i = 0; i < 13; ++i) {
    for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
  }
  // The header keeps dataLength whatever is appended: with dataLength 64 and actualPixels 10 the
  // file has 62 bytes but still announces 64, which makes a truncated file.
  out.resize(52 + (actualPixels == SIZE_MAX ? dataLength : actualPixels), 0x7F);
  return out;
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

void AtlasFrame::SetUp() {
  MountApp(FixtureDir() / "app");
  frame_ = std::make_unique<gltest::Frame>(480, 320, 480, 320);
  ASSERT_TRUE(frame_->ok()) << "no GL ES display";
  ASSERT_TRUE(Stage::LoadTileAtlas());
  Clear(kGrey);
}

// Undoes SetUp backwards: the atlas, whose pages may hold GL textures, goes while the frame still
// exists.
void AtlasFrame::TearDown() {
  Stage::FreeTileAtlas();
  frame_.reset();
  UnmountAll();
}

// A missing tile is recorded as a failure but still returned as null, so a test that dereferences
// the result must assert on it first.
Stage::Image* AtlasFrame::Tile(const char* name) {
  Stage::Image* image = Stage::FindTile((std::string("res/") + name).c_str());
  EXPECT_NE(image, nullptr) << name;
  return image;
}

void AtlasFrame::Clear(const Rgba& c) {
  frame_->renderer->FillRect(Stage::TRect<int>(0, 0, 480, 320), Color(c.r, c.g, c.b, 255), 0);
}

void AtlasFrame::ExpectPixel(int x, int y, const Rgba& want, const std::string& what) const {
  const Rgba got = At(x, y);
  EXPECT_TRUE(gltest::Near(got, want, kTolerance))
      << what << " at (" << x << ", " << y << "): got " << gltest::Describe(got) << ", want "
      << gltest::Describe(want);
}

// Each entry stores where its words end, counted over all entries so far: entries with 3 and 1
// words store 3 and 4.
std::vector<uint8_t> AtlasWriter::TilesBin() const {
  std::vector<uint8_t> out;
  // Low byte first; negative trims come out in two's complement, so -8 is written as F8 FF.
  auto put = [&out](int value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
  };
  put(static_cast<int>(entries.size()));
  size_t end = 0;
  for (const Entry& e : entries) {
    end += e.ops.size();
    for (int v :
         {int{e.trimX}, int{e.trimY}, int{e.trimWidth}, int{e.trimHeight}, int{e.width}, int{e.height}}) {
      put(v);
    }
    put(static_cast<int>(end));
  }
  for (const Entry& e : entries) {
    for (uint16_t word : e.ops) put(word);
  }
  return out;
}

void AtlasWriter::Write(const std::filesystem::path& res) const {
  WriteFile(res / "tiles.bin", TilesBin());
  std::string text;
  for (const std::string& name : names) text += name + "\n";
  WriteText(res / "tiles.txt", text);
  std::string list;
  for (const std::string& page : pages) list += page + "\n";
  WriteText(res / "tiles.images.txt", list);
}

TempFolder::TempFolder() {
  char pattern[] = "/tmp/al_atlas_XXXXXX";
  // mkdtemp fills in the X's in place, so the pattern must be a writable array.
  const char* made = mkdtemp(pattern);
  path_ = made ? made : "/tmp/al_atlas_failed";
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace atlastest
