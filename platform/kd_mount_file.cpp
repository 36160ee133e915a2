// The "file" driver: the application folder, with the writable data folder
// behind the "data/" prefix. Files opened for writing under "data/" are
// written to "<name>.kdtmp" and replace the target only once they are safely
// on disk, so a failed save never loses the file saved before. Only regular
// files are opened, and no open ever waits (see openHostFile); whatever stands
// at a temporary's name is cleared for the new one, never opened.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kd_file.h"
#include "platform/kd_mount_internal.h"
#include "standin/folder_sync.h"
#include "standin/owner_file.h"
#include "standin/web_engine_environment.h"

struct KDDir {
  KDDirent entry;  // first, so the record reads as a KDDirent
  char name[256];
  DIR* handle;
};

namespace {

constexpr char kProductName[] = "AmberLantern2";
constexpr char kDataPrefix[] = "data/";
constexpr KDsize kDataPrefixLength = sizeof kDataPrefix - 1;
constexpr char kTempSuffix[] = KD_REPLACEMENT_SUFFIX;
// The saved data is the player's alone, whatever the process's umask: the
// game's own folder and every file written in it.
constexpr mode_t kOwnerOnlyFolder = 0700;
constexpr mode_t kOwnerOnlyFile = 0600;

char dataPath[kMappedPathSize] = {};

struct FileHandle {
  FILE* stream;  // null for a name that is no file: every read of it fails
  bool replaceOnClose;  // written to a temporary that replaces the target at close
  void* mapped;
  KDsize mappedSize;
  char path[kMappedPathSize];  // as opened, with the temporary suffix if any
};

FileHandle* handleOf(void* handle) {
  return static_cast<FileHandle*>(handle);
}

// The stream of an open file; null (and an input error) for one that is no file.
FILE* streamOf(void* handle) {
  FILE* stream = handle ? handleOf(handle)->stream : nullptr;
  if (handle && !stream) kdSetError(KD_EIO);
  return stream;
}

bool startsWithData(const char* path) {
  return std::strncmp(path, kDataPrefix, kDataPrefixLength) == 0;
}

// A ".." component anywhere would climb out of the folder the name is meant
// for; names come from content and downloads, so they are not trusted.
bool climbsOut(const char* path) {
  const char* part = path;
  while (*part) {
    const char* end = std::strchr(part, '/');
    KDsize length = end ? static_cast<KDsize>(end - part) : std::strlen(part);
    if (length == 2 && part[0] == '.' && part[1] == '.') return true;
    if (!end) break;
    part = end + 1;
  }
  return false;
}

bool joinInto(char* out, KDsize outSize, const char* root, const char* rest) {
  int written = std::snprintf(out, outSize, "%s%s", root, rest);
  if (written < 0 || static_cast<KDsize>(written) >= outSize) {
    kdSetError(KD_ENAMETOOLONG);
    return false;
  }
  return true;
}

void buildDataPath() {
  const char* documents = mountEnvValue("KD_DATA_PATH");
  if (!documents || !*documents) {
    dataPath[0] = 0;
    return;
  }
  int written = std::snprintf(dataPath, sizeof dataPath, "%s/%s", documents, kProductName);
  if (written < 0 || static_cast<KDsize>(written) >= sizeof dataPath) dataPath[0] = 0;
}

// Makes the data folder with every folder above it that is missing (the
// saved-data folder named in the environment may not exist yet, as the
// default one may not): each one readable by its owner alone; whatever stands
// at its name that is no folder is kept aside, told, so that the game can
// save. The game's own folder and every folder in it are made so also when
// they are there already (an earlier version, or the user, made them open
// to others), and so is the web engine's folder beside it; the folders above
// them are the user's and stay as they are. Only real folders of the
// player's own: never a link's target.
void makeDataFolders() {
  if (!dataPath[0] || !standin::makeOwnFolder(dataPath, "the game's saved-data folder")) return;
  standin::closeFolderTreeToOthers(dataPath);
  const char* documents = mountEnvValue("KD_DATA_PATH");
  standin::closeFolderTreeToOthers(std::string(documents) + "/" + standin::kWebEngineFolder);
}

// The open(2) flags of an fopen mode ("w", "ab", "r+t", ...), -1 for a mode
// that is not one.
int openFlagsOf(const char* mode) {
  if (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a') return -1;
  const bool update = std::strchr(mode + 1, '+') != nullptr;
  int flags = update ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
  if (mode[0] == 'w') flags |= O_CREAT | O_TRUNC;
  if (mode[0] == 'a') flags |= O_CREAT | O_APPEND;
  if (std::strchr(mode + 1, 'x') != nullptr) flags |= O_EXCL;
  return flags;
}

// Errors of an open that mean the name is there but is no file to read: a
// link that may not be followed (or that leads back to itself), a socket, a
// folder opened for writing, a pipe opened for writing that no one reads.
bool isNotAFile(int error) {
  return error == ELOOP || error == ENXIO || error == EISDIR || error == ENODEV;
}

// Opens a host file as fopen does, but never waits: the game's content and
// saves are regular files, and anything else in their place (a named pipe,
// which would wait for a writer for good, a device that never ends, a
// socket, a folder) is refused: -1 with *notAFile set. A saved file is never
// opened through a symbolic link at its own name, since what the link leads
// to is no file of the game's (a folder above it may be a link). A file that
// is written is made, or made again, readable and writable by its owner
// alone.
int openHostFile(const char* path, int flags, bool saved, bool* notAFile) {
  struct stat opened;
  const int fd = standin::openRegularFile(path, flags, kOwnerOnlyFile, !saved, &opened);
  *notAFile = fd < 0 && isNotAFile(errno);
  if (fd < 0) return -1;
  // A file from before (or a temporary left by a run cut short) keeps the
  // mode it was made with unless told; only the player's own are told.
  if (saved && (flags & (O_WRONLY | O_RDWR)) != 0 && opened.st_uid == ::geteuid() && (opened.st_mode & 077) != 0)
    ::fchmod(fd, kOwnerOnlyFile);
  return fd;
}

void fillStat(const struct stat& host, KDStat* out) {
  out->mode = static_cast<KDuint32>(host.st_mode & 0xFFFF);
  out->size = static_cast<KDoff>(host.st_size);
  out->mtime = static_cast<KDtime>(host.st_mtime);
}

void* fileOpen(Mount* mount, const char* path, const char* mode) {
  const int flags = openFlagsOf(mode);
  if (flags < 0) {
    kdSetError(KD_EINVAL);
    return nullptr;
  }
  char mapped[kMappedPathSize];
  if (!mountMapPath(mount, path, mapped, sizeof mapped)) return nullptr;
  const bool saved = startsWithData(path);
  bool replace = saved && (std::strcmp(mode, "w") == 0 || std::strcmp(mode, "wb") == 0 ||
                           std::strcmp(mode, "wt") == 0);
  if (replace) {
    if (std::strlen(mapped) + sizeof kTempSuffix > sizeof mapped) {
      kdSetError(KD_ENAMETOOLONG);
      return nullptr;
    }
    std::strcat(mapped, kTempSuffix);
  }
  // The temporary is the driver's own: whatever stands at its name is
  // cleared for it, so that no later save fails on it.
  bool notAFile = false;
  const int fd =
      replace ? standin::createOwnTemporary(mapped, kOwnerOnlyFile) : openHostFile(mapped, flags, saved, &notAFile);
  // A name that is there but is no file opens for reading as one that
  // cannot be read, so that its reader tells it as any file that does not
  // read whole; it is not taken for missing (nor looked for further down
  // the mounts).
  const bool unreadable = fd < 0 && notAFile && (flags & (O_WRONLY | O_RDWR)) == 0;
  if (fd < 0 && !unreadable) {
    errnoToKdError(-1);
    return nullptr;
  }
  FILE* stream = fd < 0 ? nullptr : ::fdopen(fd, mode);
  if (fd >= 0 && !stream) {
    errnoToKdError(-1);
    ::close(fd);
    if (replace) std::remove(mapped);
    return nullptr;
  }
  auto* handle = static_cast<FileHandle*>(std::calloc(1, sizeof(FileHandle)));
  if (!handle) {
    if (stream) std::fclose(stream);
    if (replace) std::remove(mapped);
    kdSetError(KD_ENOMEM);
    return nullptr;
  }
  handle->stream = stream;
  handle->replaceOnClose = replace;
  std::strcpy(handle->path, mapped);
  return handle;
}

// Closes a temporary and puts it in place of its target, then syncs the
// folder so that the rename itself survives a power cut. A failure before the
// rename keeps the old target as it was and removes the temporary; a folder
// that cannot be synced after it fails the close with the new file in place.
KDint finishReplacement(FileHandle* handle) {
  FILE* stream = handle->stream;
  bool written = std::fflush(stream) == 0 && !std::ferror(stream) && fsync(fileno(stream)) == 0;
  int savedErrno = errno;
  bool closed = std::fclose(stream) == 0;
  if (written && !closed) savedErrno = errno;
  char target[kMappedPathSize];
  std::strcpy(target, handle->path);
  target[std::strlen(target) - (sizeof kTempSuffix - 1)] = 0;
  if (written && closed && std::rename(handle->path, target) == 0)
    return standin::syncFolderOf(target) ? 0 : errnoToKdError(-1);
  if (!(written && closed)) errno = savedErrno;
  errnoToKdError(-1);
  std::remove(handle->path);
  return -1;
}

KDint fileClose(Mount*, void* opaque) {
  FileHandle* handle = handleOf(opaque);
  if (!handle) return -1;
  if (handle->mapped) munmap(handle->mapped, handle->mappedSize);
  KDint result = 0;
  if (handle->replaceOnClose) {
    result = finishReplacement(handle);
  } else if (handle->stream) {
    result = std::fclose(handle->stream) == 0 ? 0 : errnoToKdError(-1);
  }
  std::free(handle);
  return result;
}

KDint fileFlush(Mount*, void* handle) {
  FILE* stream = streamOf(handle);
  return stream ? std::fflush(stream) : -1;
}

KDsize fileRead(Mount*, void* buffer, KDsize size, KDsize count, void* handle) {
  FILE* stream = streamOf(handle);
  return stream ? std::fread(buffer, size, count, stream) : 0;
}

KDsize fileWrite(Mount*, const void* buffer, KDsize size, KDsize count, void* handle) {
  FILE* stream = streamOf(handle);
  return stream ? std::fwrite(buffer, size, count, stream) : 0;
}

KDint fileGetByte(Mount*, void* handle) {
  FILE* stream = streamOf(handle);
  return stream ? std::fgetc(stream) : -1;
}

KDint filePutByte(Mount*, KDint byte, void* handle) {
  FILE* stream = streamOf(handle);
  return stream ? std::fputc(byte, stream) : -1;
}

char* fileGets(Mount*, char* buffer, KDsize size, void* handle) {
  if (!buffer || size == 0 || size > static_cast<KDsize>(INT32_MAX)) return nullptr;
  FILE* stream = streamOf(handle);
  return stream ? std::fgets(buffer, static_cast<int>(size), stream) : nullptr;
}

// One that is no file is at its end as well as in error, so that a reader
// looping until either stops at once.
KDint fileEof(Mount*, void* handle) {
  if (!handle) return 0;
  FILE* stream = handleOf(handle)->stream;
  return !stream || std::feof(stream) ? -1 : 0;
}

KDint fileError(Mount*, void* handle) {
  if (!handle) return 0;
  FILE* stream = handleOf(handle)->stream;
  return stream ? std::ferror(stream) : 1;
}

void fileClearError(Mount*, void* handle) {
  if (handle && handleOf(handle)->stream) std::clearerr(handleOf(handle)->stream);
}

// The whole 64-bit offset reaches the host, so negative offsets and files
// past 2 GB both seek where asked.
KDint fileSeek(Mount*, void* handle, KDoff offset, KDint origin) {
  FILE* stream = streamOf(handle);
  if (!stream) return -1;
  int whence = origin == KD_SEEK_SET   ? SEEK_SET
               : origin == KD_SEEK_CUR ? SEEK_CUR
               : origin == KD_SEEK_END ? SEEK_END
                                       : -1;
  if (whence < 0) {
    kdSetError(KD_EINVAL);
    return -1;
  }
  return fseeko(stream, static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

KDoff fileTell(Mount*, void* handle) {
  FILE* stream = streamOf(handle);
  return stream ? static_cast<KDoff>(ftello(stream)) : -1;
}

KDint fileStat(Mount* mount, const char* path, KDStat* out) {
  char mapped[kMappedPathSize];
  if (!mountMapPath(mount, path, mapped, sizeof mapped)) return -1;
  struct stat host;
  int result = ::stat(mapped, &host);
  if (result == 0) fillStat(host, out);
  return result;
}

KDint fileFstat(Mount*, void* handle, KDStat* out) {
  FILE* stream = streamOf(handle);
  if (!stream) return -1;
  struct stat host;
  int result = ::fstat(fileno(stream), &host);
  if (result == 0) fillStat(host, out);
  return result;
}

KDint fileAccess(Mount* mount, const char* path, KDint mode) {
  char mapped[kMappedPathSize];
  if (!mountMapPath(mount, path, mapped, sizeof mapped)) return -1;
  return ::access(mapped, mode) == 0 ? 0 : -1;
}

void* fileMapWhole(Mount*, void* opaque, KDsize* size) {
  FileHandle* handle = handleOf(opaque);
  if (!streamOf(opaque) || handle->mapped || fseeko(handle->stream, 0, SEEK_END) != 0) return nullptr;
  off_t length = ftello(handle->stream);
  if (length <= 0 || static_cast<KDuint64>(length) > SIZE_MAX) return nullptr;
  void* data = mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_PRIVATE, fileno(handle->stream), 0);
  if (data == MAP_FAILED) {
    errnoToKdError(-1);
    return nullptr;
  }
  handle->mapped = data;
  handle->mappedSize = static_cast<KDsize>(length);
  *size = handle->mappedSize;
  return data;
}

// The length mapped is remembered, so a file that grew meanwhile is still
// unmapped exactly.
void fileUnmapWhole(Mount*, void* opaque, void* pointer) {
  FileHandle* handle = handleOf(opaque);
  if (!handle || !pointer || pointer != handle->mapped) return;
  munmap(handle->mapped, handle->mappedSize);
  handle->mapped = nullptr;
  handle->mappedSize = 0;
}

void fileRelease(Mount*) {}

}  // namespace

const char* mountDataPath() {
  return dataPath;
}

char* mountMapPath(Mount* mount, const char* path, char* out, KDsize outSize) {
  if (!path || !out || outSize == 0) {
    kdSetError(KD_EINVAL);
    return nullptr;
  }
  if (climbsOut(path)) {
    kdSetError(KD_EACCES);
    return nullptr;
  }
  if (startsWithData(path)) {
    if (!dataPath[0]) {
      kdSetError(KD_ENOENT);
      return nullptr;
    }
    return joinInto(out, outSize, dataPath, path + kDataPrefixLength - 1) ? out : nullptr;
  }
  if (!*path) {
    out[0] = 0;
    return out;
  }
  const char* root = mount ? mount->path : "";
  // Under an empty root an absolute name would reach anywhere on the host.
  if (!*root && path[0] == '/') {
    kdSetError(KD_EACCES);
    return nullptr;
  }
  return joinInto(out, outSize, root, path) ? out : nullptr;
}

KDint fileMountInit(Mount* mount) {
  buildDataPath();
  KDsize length = std::strlen(mount->path);
  if (length > 0 && mount->path[length - 1] != '/') {
    if (length + 1 >= sizeof mount->path) return KD_ENAMETOOLONG;
    mount->path[length] = '/';
    mount->path[length + 1] = 0;
  }
  mount->typeName = "file";
  mount->ops =
      MountOps{fileRelease, fileOpen,  fileClose,  fileFlush,    fileRead,       fileWrite, fileGetByte,
               filePutByte, fileGets,  fileEof,    fileError,    fileClearError, fileSeek,  fileTell,
               fileStat,    fileFstat, fileAccess, fileMapWhole, fileUnmapWhole};
  makeDataFolders();  // usually there already
  return 0;
}

// --- directory and name calls, through the first mount's mapping ----------

KDDir* kdOpenDir(const char* path) {
  char mapped[kMappedPathSize];
  if (!mountMapPath(mountFirst(), path, mapped, sizeof mapped)) return nullptr;
  DIR* handle = opendir(mapped[0] ? mapped : ".");
  if (!handle) return nullptr;
  auto* dir = static_cast<KDDir*>(std::calloc(1, sizeof(KDDir)));
  if (!dir) {
    closedir(handle);
    kdSetError(KD_ENOMEM);
    return nullptr;
  }
  dir->handle = handle;
  dir->entry.d_name = dir->name;
  return dir;
}

KDDirent* kdReadDir(KDDir* dir) {
  if (!dir) {
    kdSetError(KD_EBADF);
    return nullptr;
  }
  struct dirent* host = readdir(dir->handle);
  if (!host) return nullptr;
  dir->entry.d_name = host->d_name;
  return &dir->entry;
}

KDint kdCloseDir(KDDir* dir) {
  if (!dir) {
    kdSetError(KD_EBADF);
    return -1;
  }
  closedir(dir->handle);
  std::free(dir);
  return 0;
}

KDint kdRemove(const char* path) {
  char mapped[kMappedPathSize];
  if (!mountMapPath(mountFirst(), path, mapped, sizeof mapped)) return -1;
  return errnoToKdError(std::remove(mapped));
}

KDint kdRename(const char* oldPath, const char* newPath) {
  char from[kMappedPathSize];
  char to[kMappedPathSize];
  if (!mountMapPath(mountFirst(), oldPath, from, sizeof from) ||
      !mountMapPath(mountFirst(), newPath, to, sizeof to))
    return -1;
  return errnoToKdError(std::rename(from, to));
}

KDint kdMkdir(const char* path) {
  char mapped[kMappedPathSize];
  if (!mountMapPath(mountFirst(), path, mapped, sizeof mapped)) return -1;
  return errnoToKdError(::mkdir(mapped, kOwnerOnlyFolder));
}

KDint kdRmdir(const char* path) {
  char mapped[kMappedPathSize];
  if (!mountMapPath(mountFirst(), path, mapped, sizeof mapped)) return -1;
  return errnoToKdError(::rmdir(mapped));
}
