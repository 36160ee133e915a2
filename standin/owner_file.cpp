#include "standin/owner_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "standin/folder_sync.h"

namespace standin {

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

}  // namespace standin
