// A fuzz target's scratch folder: a new folder under TMPDIR (else the shared
// memory folder, else /tmp), removed with everything in it when the process
// ends. Targets that write every input to a file spend much of their time in
// the file system: in memory that costs a fraction of a disk's journal.
#pragma once

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <signal.h>
#include <unistd.h>

namespace fuzztemp {

// The pid in a folder name "<prefix>_<pid>_XXXXXX", or 0 when the name is not one of ours.
inline pid_t ownerOf(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() + 1 || name.substr(0, prefix.size()) != prefix || name[prefix.size()] != '_')
    return 0;
  name.remove_prefix(prefix.size() + 1);
  const size_t cut = name.find('_');
  if (cut == std::string_view::npos || name.size() - cut - 1 != 6) return 0;
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + cut, pid);
  return error == std::errc() && end == name.data() + cut && pid > 0 ? pid : 0;
}

// A finding or an interrupt ends a run without destructors, leaving its folder behind: the
// folders of runs whose process is gone are removed when the next one starts.
inline void removeLeftovers(const std::filesystem::path& base, std::string_view prefix) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
    const pid_t owner = ownerOf(entry.path().filename().string(), prefix);
    if (!owner || entry.symlink_status(error).type() != std::filesystem::file_type::directory) continue;
    if (kill(owner, 0) == 0 || errno != ESRCH) continue;
    std::filesystem::remove_all(entry.path(), error);
  }
}

class Folder {
 public:
  explicit Folder(const char* prefix) {
    const char* base = std::getenv("TMPDIR");
    std::error_code error;
    const std::filesystem::path folder = base && *base                                   ? base
                                         : std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm"
                                                                                          : "/tmp";
    removeLeftovers(folder, prefix);
    std::string pattern = (folder / prefix).string() + "_" + std::to_string(getpid()) + "_XXXXXX";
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
