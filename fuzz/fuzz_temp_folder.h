// A fuzz target's scratch folder: a new folder under TMPDIR (else /tmp),
// removed with everything in it when the process ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace fuzztemp {

class Folder {
 public:
  explicit Folder(const char* prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "_XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The process's one scratch folder, made on first use.
inline const std::filesystem::path& scratchFolder(const char* prefix) {
  static const Folder folder(prefix);
  return folder.path();
}

}  // namespace fuzztemp
