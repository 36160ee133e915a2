// Files and mounts: every file access of the program goes through the kdF*
// calls below, which ask a list of mounts (the "file" driver over the
// application and data folders, ".bar" archives, and an optional network
// driver) in list order.
#pragma once

#include <string>

#include "platform/kd_base.h"

struct Mount;

// An open file: the mount that opened it and that driver's own handle.
struct KDFile {
  Mount* mount;
  void* handle;
};

struct KDStat {
  KDuint32 mode;  // the host's file mode bits
  KDoff size;
  KDtime mtime;  // seconds since the epoch
};

// A directory being listed. The entry-name pointer comes first so that the
// record reads as a KDDirent.
struct KDDirent {
  const KDchar* d_name;
};
struct KDDir;

enum : KDint { KD_SEEK_SET = 0, KD_SEEK_CUR = 1, KD_SEEK_END = 2 };
// Mode bits for kdAccess-style checks.
enum : KDint { KD_R_OK = 4, KD_W_OK = 2, KD_X_OK = 1 };

// The 19 operations every driver fills in, in this order.
struct MountOps {
  void (*release)(Mount* mount);
  void* (*open)(Mount* mount, const char* path, const char* mode);
  KDint (*close)(Mount* mount, void* handle);
  KDint (*flush)(Mount* mount, void* handle);
  KDsize (*read)(Mount* mount, void* buffer, KDsize size, KDsize count, void* handle);
  KDsize (*write)(Mount* mount, const void* buffer, KDsize size, KDsize count, void* handle);
  KDint (*getByte)(Mount* mount, void* handle);
  KDint (*putByte)(Mount* mount, KDint byte, void* handle);
  char* (*gets)(Mount* mount, char* buffer, KDsize size, void* handle);
  KDint (*eof)(Mount* mount, void* handle);
  KDint (*error)(Mount* mount, void* handle);
  void (*clearError)(Mount* mount, void* handle);
  KDint (*seek)(Mount* mount, void* handle, KDoff offset, KDint origin);
  KDoff (*tell)(Mount* mount, void* handle);
  KDint (*stat)(Mount* mount, const char* path, KDStat* out);
  KDint (*fstat)(Mount* mount, void* handle, KDStat* out);
  KDint (*access)(Mount* mount, const char* path, KDint mode);
  void* (*mapWhole)(Mount* mount, void* handle, KDsize* size);
  void (*unmapWhole)(Mount* mount, void* handle, void* pointer);
};

constexpr KDsize kMountPathSize = 256;
constexpr KDsize kMappedPathSize = 1024;

// One mount in the list. The list is doubly linked; start-up code may relink
// a mount (the game moves its "-2x" archive to second place).
struct Mount {
  Mount* prev;
  Mount* next;
  void* driverData;
  const char* typeName;
  char path[kMountPathSize];
  MountOps ops;
};

// A driver's initialisation: fills the type name and the operations, returns
// 0 or an error code (the mount is then refused).
typedef KDint (*MountDriverInit)(Mount* mount);

// --- files ---------------------------------------------------------------
// The "file" driver opens regular files alone, and never waits: a name that
// is there but is no regular file (a named pipe, a device, a socket, a
// folder, a link that leads back to itself; in the saved data any link at
// the name itself) opens for reading as a file every read (and kdFstat) of
// which fails; for writing it is refused (null).
KDFile* kdFopen(const char* path, const char* mode);
KDint kdFclose(KDFile* file);
KDsize kdFread(void* buffer, KDsize size, KDsize count, KDFile* file);
KDsize kdFwrite(const void* buffer, KDsize size, KDsize count, KDFile* file);
KDint kdGetc(KDFile* file);
KDint kdPutc(KDint byte, KDFile* file);
char* kdFgets(char* buffer, KDsize size, KDFile* file);
KDint kdFEOF(KDFile* file);
KDint kdFerror(KDFile* file);
void kdClearerr(KDFile* file);
KDint kdFflush(KDFile* file);
KDint kdFseek(KDFile* file, KDoff offset, KDint origin);
KDoff kdFtell(KDFile* file);
KDint kdFstat(KDFile* file, KDStat* out);
KDint kdStat(const char* path, KDStat* out);
// The mount that kdFopen would open the name from (the localised names of a
// resource first), found by the mounts' stat operations, so that nothing is
// opened or unpacked; null when no mount holds it.
Mount* mountHolding(const char* path);

// The whole content of an open file (mapped where the driver can, else read
// into memory); released with fileUnloadWhole on the same file.
void* fileLoadWhole(KDFile* file, KDsize* size);
void fileUnloadWhole(KDFile* file, void* pointer);
// The rest of an open file copied into `bytes`, but never more than `limit`
// bytes of it: 0 when it was read to its end; KD_EFBIG when it holds more
// (found by reading one byte past the limit, whatever its size); KD_EIO on a
// read error. `bytes` is left empty on an error.
KDint fileReadAtMost(KDFile* file, KDsize limit, std::string* bytes);

// --- directories and names (through the first mount's mapping) -------------
KDDir* kdOpenDir(const char* path);
KDDirent* kdReadDir(KDDir* dir);
KDint kdCloseDir(KDDir* dir);
KDint kdRemove(const char* path);
KDint kdRename(const char* oldPath, const char* newPath);
KDint kdMkdir(const char* path);
KDint kdRmdir(const char* path);

// --- mounts --------------------------------------------------------------
Mount* mountAdd(MountDriverInit driverInit, const char* path);
void mountRemove(Mount* mount);
void mountRemoveAll();
// The first mount of the list (null when empty).
Mount* mountFirst();
// Start-up: the application folder, every ".bar" archive found there, then the
// network driver if one was registered. Shut-down: mountRemoveAll.
void mountDefaults();
void mountShutdown();
// Registers the initialisation of the network ("http") driver that
// mountDefaults adds last; null removes it.
void mountSetHttpDriver(MountDriverInit driverInit);

// The "file" driver: application folder, with the writable data folder
// behind the "data/" prefix. A file opened there for writing is written to
// its name plus KD_REPLACEMENT_SUFFIX, which replaces it when it is closed
// without error.
KDint fileMountInit(Mount* mount);
#define KD_REPLACEMENT_SUFFIX ".kdtmp"
// Maps a name of the "file" driver onto the host: "data/x" to the data folder,
// anything else below the mount's path. Null (and a KD error) for a null
// path, a name that would leave its folder, or a result longer than outSize.
char* mountMapPath(Mount* mount, const char* path, char* out, KDsize outSize);
// The writable data folder ("<KD_DATA_PATH>/AmberLantern2"), set when a
// "file" mount is made.
const char* mountDataPath();

// The locale string (at most 5 characters), cached after the first call.
const char* kdGetLocale();
// Forgets the cached locale so that the next kdGetLocale reads it again.
void localeCacheReset();
