// The user's own folders (HOME and the XDG base folders of configuration,
// cache, data and state) pointed at new, empty temporary folders before
// anything reads them, so that nothing a test program does reaches the
// machine's own; and what those folders hold, entry by entry, to the byte.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace test {

inline constexpr const char* kUserFolderVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                                       "XDG_DATA_HOME", "XDG_STATE_HOME"};

// False when the folders could not be made (the variables are then left).
// They go, with what they hold, as the program ends.
inline bool useTemporaryUserFolders() {
  static char root[] = "/tmp/user_folders_XXXXXX";
  if (!mkdtemp(root)) return false;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  });
  for (const char* variable : kUserFolderVariables) {
    const std::string folder = std::string(root) + "/" + variable;
    if (mkdir(folder.c_str(), 0700) != 0) return false;
    setenv(variable, folder.c_str(), 1);
  }
  return true;
}

// Every entry under the folders, links not followed: its kind, its mode and,
// for a file, its bytes; for a link, where it points.
using FolderContents = std::map<std::string, std::string>;

inline FolderContents userFoldersHold() {
  namespace fs = std::filesystem;
  FolderContents held;
  for (const char* variable : kUserFolderVariables) {
    const char* folder = getenv(variable);
    std::error_code error;
    if (!folder) continue;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::none, error), end;
         !error && it != end; it.increment(error)) {
      const fs::path& path = it->path();
      struct stat about {};
      if (lstat(path.c_str(), &about) != 0) continue;
      std::string what = std::to_string(about.st_mode) + " ";
      if (S_ISREG(about.st_mode)) {
        std::ifstream in(path, std::ios::binary);
        what.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      } else if (S_ISLNK(about.st_mode)) {
        what += fs::read_symlink(path, error).string();
      }
      held[path.string()] = what;
    }
  }
  return held;
}

// The entries that came, went or changed between two looks, a line each;
// empty when none did.
inline std::string changedEntries(const FolderContents& before, const FolderContents& after) {
  std::string changed;
  for (const auto& [path, what] : before) {
    const auto now = after.find(path);
    if (now == after.end()) {
      changed += "gone: " + path + "\n";
    } else if (now->second != what) {
      changed += "changed: " + path + "\n";
    }
  }
  for (const auto& [path, what] : after)
    if (!before.count(path)) changed += "new: " + path + "\n";
  return changed;
}

}  // namespace test
