#include "standin/folder_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace standin {

bool syncFolderOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const std::string folder = !slash ? "." : slash == path ? "/" : std::string(path, slash);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // A file system that cannot sync a folder says so with EINVAL: there is
  // nothing more to make durable there.
  bool synced = fsync(fd) == 0 || errno == EINVAL;
  const int savedErrno = errno;
  close(fd);
  errno = savedErrno;
  return synced;
}

}  // namespace standin
