/*
 * Finds the fixture folder, with the environment variable ahead of the built-in path, and runs a
 * temporary application folder. MountedFolder clears earlier mounts, then creates, announces and
 * mounts its folder, and unmounts before deleting it. The image lookup notes each path asked for,
 * found or not.
 */
#include "tests/framework/font_test_support.h"

#include <cstdlib>
#include <fstream>

#include "platform/kd_file.h"
#include "platform/kd_platform.h"


namespace fonttest {

std::filesystem::path FixtureDir() {
  const char* env = std::getenv("AL_FIXTURE_DIR");
  return std::filesystem::path(env ? env : AL_FIXTURE_DIR) / "fonts";
}

MountedFolder::MountedFolder() {
  mountRemoveAll();
  // A writable array, since mkdtemp puts the final name into it.
  char pattern[] = "/tmp/al_fonts_XXXXXX";
  root = mkdtemp(pattern);
  std::filesystem::create_directories(root / "app");
  setenv("KD_APP_PATH", (root / "app").c_str(), 1);
  mountAdd(fileMountInit, (root / "app").c_str());
}

MountedFolder::~MountedFolder() {
  mountRemoveAll();
  std::filesystem::remove_all(root);
}

void MountedFolder::Write(const std::string& name, const std::string& bytes) {
  std::filesystem::path path = root / "app" / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

Stage::Image* TestFontData::LookUpImage(const std::string& path) {
  lookups.push_back(path);
  auto it = images.find(path);
  return it == images.end() ? nullptr : it->second;
}

}  // namespace fonttest
