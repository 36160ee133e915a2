// Shared helpers of the file, archive and image tests: a fresh application
// folder and documents folder per test, mounted through the "file" driver.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>
#include <string>

#include "platform/kd_file.h"

namespace testsupport {

inline std::filesystem::path mediaFixtures() {
  const char* dir = std::getenv("AL_FIXTURE_DIR");
  return std::filesystem::path(dir ? dir : AL_FIXTURE_DIR) / "platform_media";
}

inline std::string readHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeHostFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Reads an open KDFile to its end.
inline std::string readAll(KDFile* file) {
  std::string bytes;
  char buffer[1000];
  for (;;) {
    KDsize got = kdFread(buffer, 1, sizeof buffer, file);
    bytes.append(buffer, got);
    if (got < sizeof buffer) return bytes;
  }
}

// Opens, reads whole and closes; nullopt-like "<missing>" when it cannot open.
inline std::string readKdFile(const char* name) {
  KDFile* file = kdFopen(name, "rb");
  if (!file) return "<missing>";
  std::string bytes = readAll(file);
  kdFclose(file);
  return bytes;
}

// A temporary application folder and documents folder; the environment
// points KD_APP_PATH and KD_DATA_PATH at them while the test runs. The
// platform's own mounts and environment come back afterwards.
class MountedFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& [name, value] : savedEnvironment) {
      const char* current = std::getenv(name);
      value = current ? std::optional<std::string>(current) : std::nullopt;
    }
    mountRemoveAll();
    localeCacheReset();
    char pattern[] = "/tmp/al_files_XXXXXX";
    root = mkdtemp(pattern);
    app = root / "app";
    documents = root / "documents";
    std::filesystem::create_directories(app);
    std::filesystem::create_directories(documents);
    setenv("KD_APP_PATH", app.c_str(), 1);
    setenv("KD_DATA_PATH", documents.c_str(), 1);
    setenv("KD_LOCALE", "en", 1);
  }
  void TearDown() override {
    mountRemoveAll();
    localeCacheReset();
    std::filesystem::remove_all(root);
    for (const auto& [name, value] : savedEnvironment) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
    mountDefaults();
  }
  Mount* mountApp() { return mountAdd(fileMountInit, app.c_str()); }
  std::filesystem::path data() const { return documents / "AmberLantern2"; }
  void copyArchive(const char* name, const char* as) {
    std::filesystem::copy_file(mediaFixtures() / "archives" / name, app / as);
  }

  std::filesystem::path root, app, documents;
  std::pair<const char*, std::optional<std::string>> savedEnvironment[3] = {
      {"KD_APP_PATH", {}}, {"KD_DATA_PATH", {}}, {"KD_LOCALE", {}}};
};

}  // namespace testsupport
