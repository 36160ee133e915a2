// The kdF* calls: each forwards to the operation of the mount that opened the
// file. kdFopen looks resource names up in the localised folders first.
#include "platform/kd_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/kd_mount_internal.h"

namespace {

// Opens files through the mount list and sends later operations on an open file back to the mount
// that opened it. openThroughMounts pairs that mount with its driver handle in a heap-allocated
// KDFile, which the caller holds until kdFclose frees it. A driver may leave an operation null;
// the call then answers with a fixed fallback value instead. fileLoadWhole, fileReadAtMost and
// fileUnloadWhole are built on the same calls, and kdFopen and mountHolding share firstAnswer so
// that both try names in the same order.
constexpr KDsize kLocalisedPathSize = 256;

// The first mount in list order that returns a handle wins, so moving a mount in the list changes
// which copy of a name is opened.
KDFile* openThroughMounts(const char* path, const char* mode) {
  for (Mount* mount = mountFirst(); mount; mount = mount->next) {
    if (!mount->ops.open) continue;
    void* handle = mount->ops.open(mount, path, mode);
    if (!handle) continue;
    auto* file = static_cast<KDFile*>(std::malloc(sizeof(KDFile)));
    if (!file) {
      // The driver's handle is already open here and no KDFile will carry it, so it has to be
      // closed before giving up.
      if (mount->ops.close) mount->ops.close(mount, handle);
      kdSetError(KD_ENOMEM);
      return nullptr;
    }
    file->mount = mount;
    file->handle = handle;
    return file;
  }
  return nullptr;
}

// Guards the calls that take a file: a null one sets KD_EINVAL, and the caller then returns its
// own failure value.
bool badFile(KDFile* file) {
  if (file) return false;
  kdSetError(KD_EINVAL);
  return true;
}

// The names kdFopen tries for a path, in its order (resource names in the
// localised folders first), each given to `tryName` until one answers.
template <typename Result, typename TryName>
Result firstAnswer(const char* path, TryName&& tryName) {
  while (*path == '.' || *path == '/') ++path;
  // Leading dots and slashes are gone by now, so "./res/a.png" counts as a resource name too. With
  // the locale "en_US" the names tried are "res_en_US/a.png", "res_en/a.png" and finally
  // "res/a.png".
  if (std::strncmp(path, "res/", 4) == 0) {
    const char* locale = kdGetLocale();
    const char* rest = path + 4;
    if (locale && *locale) {
      const int length = static_cast<int>(std::strlen(locale));
      // The full locale goes before its first two characters, so a regional folder overrides the
      // plain language one. A locale of two characters or fewer gives the same name twice, which
      // just repeats the lookup.
      for (const int used : {length, length < 2 ? length : 2}) {
        // A name that does not fit is skipped rather than cut into some other file's name.
        char name[kLocalisedPathSize];
        const int written = std::snprintf(name, sizeof name, "res_%.*s/%s", used, locale, rest);
        // snprintf returns the length the whole name would have had, so a value of 256 or more
        // means it was cut.
        if (written < 0 || static_cast<KDsize>(written) >= sizeof name) continue;
        if (Result answer = tryName(name)) return answer;
      }
    }
  }
  return tryName(path);
}

}  // namespace

KDFile* kdFopen(const char* path, const char* mode) {
  if (!path || !mode) {
    kdSetError(KD_EINVAL);
    return nullptr;
  }
  return firstAnswer<KDFile*>(path, [mode](const char* name) { return openThroughMounts(name, mode); });
}

Mount* mountHolding(const char* path) {
  if (!path) return nullptr;
  // Uses the stat operation where kdFopen uses open; a mount without one is passed over.
  return firstAnswer<Mount*>(path, [](const char* name) -> Mount* {
    for (Mount* mount = mountFirst(); mount; mount = mount->next) {
      KDStat stat{};
      if (mount->ops.stat && mount->ops.stat(mount, name, &stat) == 0) return mount;
    }
    return nullptr;
  });
}

// The KDFile is freed whatever the driver's close returns, so the pointer is dead even after a
// failed close.
KDint kdFclose(KDFile* file) {
  if (badFile(file)) return -1;
  KDint result = file->mount->ops.close ? file->mount->ops.close(file->mount, file->handle) : 0;
  std::free(file);
  return result;
}

KDsize kdFread(void* buffer, KDsize size, KDsize count, KDFile* file) {
  if (badFile(file)) return 0;
  return file->mount->ops.read ? file->mount->ops.read(file->mount, buffer, size, count, file->handle) : 0;
}

KDsize kdFwrite(const void* buffer, KDsize size, KDsize count, KDFile* file) {
  if (badFile(file)) return 0;
  return file->mount->ops.write ? file->mount->ops.write(file->mount, buffer, size, count, file->handle) : 0;
}

KDint kdGetc(KDFile* file) {
  if (badFile(file)) return -1;
  return file->mount->ops.getByte ? file->mount->ops.getByte(file->mount, file->handle) : -1;
}

KDint kdPutc(KDint byte, KDFile* file) {
  if (badFile(file)) return -1;
  return file->mount->ops.putByte ? file->mount->ops.putByte(file->mount, byte, file->handle) : -1;
}

char* kdFgets(char* buffer, KDsize size, KDFile* file) {
  if (badFile(file)) return nullptr;
  return file->mount->ops.gets ? file->mount->ops.gets(file->mount, buffer, size, file->handle) : nullptr;
}

KDint kdFEOF(KDFile* file) {
  // A null file gives -1, which is non-zero, so a loop that runs until end of file stops on it.
  if (badFile(file)) return -1;
  return file->mount->ops.eof ? file->mount->ops.eof(file->mount, file->handle) : 0;
}

KDint kdFerror(KDFile* file) {
  if (badFile(file)) return 0;
  return file->mount->ops.error ? file->mount->ops.error(file->mount, file->handle) : 0;
}

void kdClearerr(KDFile* file) {
  if (badFile(file)) return;
  if (file->mount->ops.clearError) file->mount->ops.clearError(file->mount, file->handle);
}

KDint kdFflush(KDFile* file) {
  if (badFile(file)) return -1;
  return file->mount->ops.flush ? file->mount->ops.flush(file->mount, file->handle) : 0;
}

KDint kdFseek(KDFile* file, KDoff offset, KDint origin) {
  if (badFile(file)) return -1;
  return file->mount->ops.seek ? file->mount->ops.seek(file->mount, file->handle, offset, origin) : -1;
}

KDoff kdFtell(KDFile* file) {
  if (badFile(file)) return -1;
  return file->mount->ops.tell ? file->mount->ops.tell(file->mount, file->handle) : -1;
}

KDint kdFstat(KDFile* file, KDStat* out) {
  if (badFile(file) || !out) return -1;
  return file->mount->ops.fstat ? file->mount->ops.fstat(file->mount, file->handle, out) : -1;
}

// Asks the mounts for the path exactly as given; the localised folders belong to firstAnswer and
// are not tried here.
KDint kdStat(const char* path, KDStat* out) {
  if (!path || !out) {
    kdSetError(KD_EINVAL);
    return -1;
  }
  for (Mount* mount = mountFirst(); mount; mount = mount->next) {
    if (mount->ops.stat && mount->ops.stat(mount, path, out) == 0) return 0;
  }
  return -1;
}

// On the reading path an empty file gives null, the same as a failure, with the size left at 0.
// Nothing rewinds the file first, so it should still stand at its start.
void* fileLoadWhole(KDFile* file, KDsize* size) {
  if (badFile(file) || !size) return nullptr;
  *size = 0;
  if (file->mount->ops.mapWhole) return file->mount->ops.mapWhole(file->mount, file->handle, size);
  KDStat stat{};
  if (kdFstat(file, &stat) != 0 || stat.size <= 0) return nullptr;
  if (static_cast<KDuint64>(stat.size) > SIZE_MAX) {
    kdSetError(KD_ENOMEM);
    return nullptr;
  }
  auto length = static_cast<KDsize>(stat.size);
  void* data = std::malloc(length);
  if (!data) {
    kdSetError(KD_ENOMEM);
    return nullptr;
  }
  // A short read counts as a failure, so the caller does not get a block whose tail was never
  // filled.
  if (kdFread(data, 1, length, file) != length) {
    std::free(data);
    kdSetError(KD_EIO);
    return nullptr;
  }
  *size = length;
  return data;
}

KDint fileReadAtMost(KDFile* file, KDsize limit, std::string* bytes) {
  if (!bytes) return KD_EINVAL;
  bytes->clear();
  if (badFile(file)) return KD_EINVAL;
  char buffer[16384];
  for (;;) {
    // One byte past the limit tells a file that holds more from one that ends there.
    const KDsize left = limit - bytes->size();
    // With a limit of 20000 the first round asks for 16384 bytes, leaving 3616, so the second asks
    // for 3617. Getting all 3617 means the file is too big; getting 3616 means it ended exactly at
    // the limit.
    const KDsize asked = left < sizeof buffer ? left + 1 : sizeof buffer;
    const KDsize got = kdFread(buffer, 1, asked, file);
    if (got > left) {
      // Swapping with a fresh string also gives up the storage, which clear() need not do.
      std::string().swap(*bytes);
      return KD_EFBIG;
    }
    bytes->append(buffer, got);
    // A short read is either the end of the file or an error, and kdFerror tells which.
    if (got < asked) {
      if (kdFerror(file) == 0) return 0;
      std::string().swap(*bytes);
      return KD_EIO;
    }
  }
}

// Must run before kdFclose, because the file's mount decides whether the block is unmapped or
// freed.
void fileUnloadWhole(KDFile* file, void* pointer) {
  if (badFile(file)) return;
  if (file->mount->ops.unmapWhole) {
    file->mount->ops.unmapWhole(file->mount, file->handle, pointer);
  } else {
    std::free(pointer);
  }
}
