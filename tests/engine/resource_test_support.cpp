/*
 * These helpers give each test a private application folder and a tile atlas without pictures.
 * MountedFolder points the platform's path variables at a fresh temporary directory and mounts its
 * "app" part, where Write puts files. InstallAtlas rebuilds the global atlas from a list of names.
 */
#include "tests/engine/resource_test_support.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "framework/image.h"
#include "framework/tiles_atlas.h"
#include "platform/kd_file.h"

namespace restest {

MountedFolder::MountedFolder() {
  mountRemoveAll();
  // A writable array, because mkdtemp replaces the six X in place.
  char pattern[] = "/tmp/al_resources_XXXXXX";
  root = mkdtemp(pattern);
  std::filesystem::create_directories(root / "app");
  setenv("KD_APP_PATH", (root / "app").c_str(), 1);
  // Whatever a test saves under "data/" stays in the scratch folder, never in the user's own.
  if (const char* data = getenv("KD_DATA_PATH")) savedDataPath_ = data;
  setenv("KD_DATA_PATH", (root / "data").c_str(), 1);
  mountAdd(fileMountInit, (root / "app").c_str());
}

MountedFolder::~MountedFolder() {
  mountRemoveAll();
  if (savedDataPath_) {
    setenv("KD_DATA_PATH", savedDataPath_->c_str(), 1);
  } else {
    unsetenv("KD_DATA_PATH");
  }
  std::filesystem::remove_all(root);
}

void MountedFolder::Write(const std::string& name, const std::string& bytes) const {
  std::filesystem::path path = root / "app" / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

void InstallAtlas(std::vector<std::string> names) {
  Stage::FreeTileAtlas();
  // The records are laid out in name order, ignoring case.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
  Stage::TileAtlas& atlas = Stage::GetTileAtlas();
  // Offsets are kept rather than pointers, since the name buffer may move while it grows. Pointers
  // are taken once all names are in.
  std::vector<size_t> offsets;
  for (const std::string& name : names) {
    offsets.push_back(atlas.names.size());
    atlas.names.insert(atlas.names.end(), name.begin(), name.end());
    atlas.names.push_back('\0');
  }
  // One blank record follows the named ones and is not included in count.
  atlas.imageStorage.assign(names.size() + 1, Stage::Image());
  for (size_t i = 0; i < names.size(); ++i) atlas.imageStorage[i].name = atlas.names.data() + offsets[i];
  atlas.images = atlas.imageStorage.data();
  atlas.count = static_cast<int>(names.size());
  atlas.ops = nullptr;
}

}  // namespace restest
