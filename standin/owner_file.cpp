#include "standin/owner_file.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "standin/folder_sync.h"
#include "standin/log_text.h"

namespace standin {
namespace {

bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// Reads the open file to its end, but never more than limit + 1 bytes of it.
bool readAtMost(int fd, size_t limit, std::string* bytes) {
  char buffer[16384];
  // One byte past the limit tells a file that holds more from one that ends there.
  while (bytes->size() <= limit) {
    const ssize_t count = read(fd, buffer, std::min(sizeof buffer, limit + 1 - bytes->size()));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    if (count == 0) break;
    bytes->append(buffer, static_cast<size_t>(count));
  }
  return true;
}

const char* kindOf(mode_t mode) {
  if (S_ISREG(mode)) return "a file";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "no regular file";
}

// Clears the name of a temporary of the program's own for a new one: false,
// with errno, when what is there cannot be removed nor moved aside.
bool clearTemporaryName(const char* path) {
  struct stat there;
  if (lstat(path, &there) != 0) return errno == ENOENT;  // gone meanwhile
  // A temporary left by a run cut short: it is written anew.
  if (S_ISREG(there.st_mode)) return unlink(path) == 0 || errno == ENOENT;
  const bool folder = S_ISDIR(there.st_mode);
  // The name only: a link's target, a pipe's other end and a device stay as they are.
  const bool removed = (folder ? rmdir(path) : unlink(path)) == 0 || errno == ENOENT;
  const int error = errno;
  if (!removed && folder && (error == ENOTEMPTY || error == EEXIST))
    return keepOwnerFileAside(path, "is a folder that holds files, in place of a temporary of the program's");
  std::fprintf(stderr, "[standin] %s was %s, in place of a temporary of the program's: %s\n",
               logSafe(path).c_str(), kindOf(there.st_mode), removed ? "removed" : "it could not be removed");
  errno = error;
  return removed;
}

bool isFolder(const char* path) {
  struct stat there;
  return stat(path, &there) == 0 && S_ISDIR(there.st_mode);
}

// Every missing folder above the path's last name: the first failure is left
// for the folder itself to meet and tell.
void makeFoldersAbove(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string above = path.substr(0, slash);
    if (mkdir(above.c_str(), 0700) != 0 && errno != EEXIST) return;
  }
}

}  // namespace

void closeFolderTreeToOthers(const std::string& path) {
  if (path.empty()) return;
  const auto closeOne = [](const char* folder, const struct stat* there, int kind, FTW*) {
    // Only what others may do is taken away: a folder its owner made
    // read-only stays so.
    if (kind != FTW_D || there->st_uid != geteuid() || (there->st_mode & 077) == 0) return 0;
    // Opened without following a link put in its place meanwhile.
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    fchmod(fd, there->st_mode & 0700);
    ::close(fd);
    return 0;
  };
  // Each folder is closed as it is met, before what is in it.
  nftw(path.c_str(), closeOne, 16, FTW_PHYS);
}

bool makeOwnFolder(const std::string& path, const char* what) {
  if (path.empty()) return false;
  struct stat there;
  if (lstat(path.c_str(), &there) == 0) {
    // A link is followed only to a folder: the user may keep the data elsewhere.
    if (S_ISDIR(there.st_mode) || (S_ISLNK(there.st_mode) && isFolder(path.c_str()))) return true;
    const std::string kind = S_ISLNK(there.st_mode) ? "a symbolic link to no folder" : kindOf(there.st_mode);
    if (!keepOwnerFileAside(path, "is " + kind + ", in place of " + what)) return false;
  } else {
    makeFoldersAbove(path);
  }
  if (mkdir(path.c_str(), 0700) == 0 || isFolder(path.c_str())) return true;
  std::fprintf(stderr, "[standin] %s, %s, cannot be made: %s\n", logSafe(path).c_str(), what, std::strerror(errno));
  return false;
}

int createOwnTemporary(const char* path, unsigned mode) {
  // Created exclusively, the new file is surely a regular one of this run's,
  // never what stood there: a link is not followed, a pipe not opened. What
  // stands in the way is cleared; a few tries, should something come back.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      if (fchmod(fd, mode) == 0) return fd;
      const int error = errno;
      close(fd);
      unlink(path);
      errno = error;
      return -1;
    }
    if (errno != EEXIST || !clearTemporaryName(path)) return -1;
  }
  errno = EEXIST;
  return -1;
}

int openRegularFile(const char* path, int flags, unsigned mode, bool followLink, struct stat* opened) {
  const int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW), mode);
  if (fd < 0) return -1;
  if (fstat(fd, opened) != 0 || !S_ISREG(opened->st_mode)) {
    close(fd);
    errno = EISDIR;
    return -1;
  }
  const int status = fcntl(fd, F_GETFL);
  if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

bool replaceOwnerFile(const std::string& path, const std::string& contents) {
  // Readable by its owner alone, whatever stood at the temporary's name.
  const std::string temporary = path + ".tmp";
  const int fd = createOwnTemporary(temporary.c_str(), 0600);
  if (fd < 0) return false;
  bool written = true;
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

bool keepOwnerFileAside(const std::string& path, const std::string& why) {
  const std::string first = path + ".bad";
  std::string aside = first;
  for (int n = 2; exists(aside); ++n) aside = first + std::to_string(n);
  const bool moved = std::rename(path.c_str(), aside.c_str()) == 0;
  // The path holds the user's folder names.
  std::fprintf(stderr, "[standin] %s %s: %s%s\n", logSafe(path).c_str(), why.c_str(),
               moved ? "kept as " : "it could not be moved aside", moved ? logSafe(aside).c_str() : "");
  return moved;
}

std::optional<std::string> readOwnerFile(const std::string& path, size_t limit) {
  struct stat opened;
  const int fd = openRegularFile(path.c_str(), O_RDONLY, 0, false, &opened);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) return std::nullopt;  // nothing saved yet
  std::string bytes;
  const bool whole = fd >= 0 && readAtMost(fd, limit, &bytes);
  const int error = whole ? 0 : errno;
  if (fd >= 0) close(fd);
  if (!whole) {
    // Never taken for nothing saved, and so written over by the next save.
    const bool noFile = error == EISDIR || error == ELOOP;
    keepOwnerFileAside(path, std::string("cannot be read (") + (noFile ? "it is no regular file" : std::strerror(error)) +
                                 "), not read");
    return std::nullopt;
  }
  if (bytes.size() > limit) {
    keepOwnerFileAside(path, "is larger than its " + std::to_string(limit) + " bytes at most, not read");
    return std::nullopt;
  }
  return bytes;
}

}  // namespace standin
