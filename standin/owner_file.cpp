#include "standin/owner_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>

#include "standin/folder_sync.h"

namespace standin {
namespace {

bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

void keepTooLargeAside(const std::string& path, size_t limit) {
  const std::string first = path + ".bad";
  std::string aside = first;
  for (int n = 2; exists(aside); ++n) aside = first + std::to_string(n);
  const bool moved = std::rename(path.c_str(), aside.c_str()) == 0;
  std::fprintf(stderr, "[standin] %s is larger than its %zu bytes at most, not read: %s%s\n", path.c_str(), limit,
               moved ? "kept as " : "it could not be moved aside", moved ? aside.c_str() : "");
}

}  // namespace

bool replaceOwnerFile(const std::string& path, const std::string& contents) {
  // Readable by its owner alone, also when an older file or temporary had
  // wider permissions.
  const std::string temporary = path + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool written = fchmod(fd, 0600) == 0;
  for (size_t done = 0; written && done < contents.size();) {
    const ssize_t count = write(fd, contents.data() + done, contents.size() - done);
    if (count < 0 && errno == EINTR) continue;
    written = count > 0;
    if (written) done += static_cast<size_t>(count);
  }
  written = fsync(fd) == 0 && written;
  if (close(fd) != 0) written = false;
  if (!written) {
    std::remove(temporary.c_str());
    return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0 && syncFolderOf(path.c_str());
}

std::optional<std::string> readOwnerFile(const std::string& path, size_t limit) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[16384];
  // One byte past the limit tells a file that holds more from one that ends there.
  while (file && bytes.size() <= limit) {
    file.read(buffer, static_cast<std::streamsize>(std::min(sizeof buffer, limit + 1 - bytes.size())));
    bytes.append(buffer, static_cast<size_t>(file.gcount()));
  }
  if (bytes.size() > limit) {
    file.close();
    keepTooLargeAside(path, limit);
    return std::nullopt;
  }
  if (file.bad()) return std::nullopt;
  return bytes;
}

}  // namespace standin
