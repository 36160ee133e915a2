// ".bar" archives are 7z archives, read by libarchive through callbacks over
// the archive's own KDFile. The entry table is built in one pass over the
// headers at mount time; every open extracts the entry's bytes, so later
// reads, gets and maps are plain memory operations. Between opens the mount
// keeps its reader where the last extraction left it: opening the entries of
// a solid block in archive order decompresses the block once. That reader
// (libarchive's state and the block decoder's dictionary) is the memory kept;
// it goes when the last entry has been read, when an earlier entry is opened,
// when an extraction fails, and with the mount.
#include "platform/kd_archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdlib>
#include <cstring>

#include "platform/kd_archive_claims.h"
#include "platform/kd_string.h"
#include "standin/log_text.h"

namespace {

constexpr KDsize kReadChunkSize = 4096;
constexpr KDuint64 kFirstExtractChunk = 1 << 20;
constexpr KDint kWriteAccess = 2;

struct ArchiveEntry {
  char* name;  // UTF-8
  KDuint64 size;
  KDtime mtime;
  bool isDirectory;
  KDuint64 index;  // position in archive order
  ArchiveEntry* chain;
};

struct ArchiveState {
  KDFile* file;
  ArchiveEntry* entries;
  KDsize entryCount;
  ArchiveEntry** buckets;
  KDuint32 bucketCount;
  KDuint64 headerCount;      // every header in the archive, named or not
  struct archive* reader;    // kept between opens, or null
  KDuint64 readerNext;       // archive index of the next header it returns
  unsigned char readBuffer[kReadChunkSize];
};

struct EntryHandle {
  ArchiveEntry* entry;
  unsigned char* data;  // the entry's bytes, owned by the handle
  KDuint64 size;
  KDuint64 position;
};

ArchiveState* stateOf(Mount* mount) {
  return static_cast<ArchiveState*>(mount->driverData);
}
EntryHandle* handleOf(void* handle) {
  return static_cast<EntryHandle*>(handle);
}

unsigned char asciiLower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

KDuint32 nameHash(const char* name) {
  KDuint32 h = 5381;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    h = h * 33 + asciiLower(*p);
  return h;
}

bool sameNameIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = asciiLower(static_cast<unsigned char>(*a));
    unsigned char y = asciiLower(static_cast<unsigned char>(*b));
    if (x != y) return false;
    if (!x) return true;
  }
}

ArchiveEntry* findEntry(ArchiveState* state, const char* name) {
  if (!name || !state->bucketCount) return nullptr;
  for (ArchiveEntry* entry = state->buckets[nameHash(name) % state->bucketCount]; entry;
       entry = entry->chain) {
    if (sameNameIgnoringCase(entry->name, name)) return entry;
  }
  return nullptr;
}

// --- libarchive callbacks over the archive's KDFile ------------------------

la_ssize_t readCallback(struct archive*, void* client, const void** buffer) {
  auto* state = static_cast<ArchiveState*>(client);
  *buffer = state->readBuffer;
  return static_cast<la_ssize_t>(kdFread(state->readBuffer, 1, sizeof state->readBuffer, state->file));
}

la_int64_t seekCallback(struct archive*, void* client, la_int64_t offset, int whence) {
  auto* state = static_cast<ArchiveState*>(client);
  KDint origin = whence == SEEK_SET ? KD_SEEK_SET : whence == SEEK_CUR ? KD_SEEK_CUR : KD_SEEK_END;
  if (kdFseek(state->file, offset, origin) != 0) return ARCHIVE_FATAL;
  KDoff position = kdFtell(state->file);
  return position < 0 ? ARCHIVE_FATAL : position;
}

struct archive* openReader(ArchiveState* state) {
  if (kdFseek(state->file, 0, KD_SEEK_SET) != 0) return nullptr;
  struct archive* reader = archive_read_new();
  if (!reader) return nullptr;
  if (archive_read_support_format_7zip(reader) != ARCHIVE_OK ||
      archive_read_set_read_callback(reader, readCallback) != ARCHIVE_OK ||
      archive_read_set_seek_callback(reader, seekCallback) != ARCHIVE_OK ||
      archive_read_set_callback_data(reader, state) != ARCHIVE_OK ||
      archive_read_open1(reader) != ARCHIVE_OK) {
    archive_read_free(reader);
    return nullptr;
  }
  return reader;
}

// --- the entry table -------------------------------------------------------

void freeEntries(ArchiveState* state) {
  for (KDsize i = 0; i < state->entryCount; ++i) std::free(state->entries[i].name);
  std::free(state->entries);
  std::free(state->buckets);
  state->entries = nullptr;
  state->buckets = nullptr;
  state->entryCount = 0;
  state->bucketCount = 0;
}

bool appendEntry(ArchiveState* state, KDsize& capacity, struct archive_entry* header, KDuint64 index) {
  const char* name = archive_entry_pathname_utf8(header);
  if (!name) name = archive_entry_pathname(header);
  if (!name) return true;  // a name that cannot be read cannot be asked for either
  if (state->entryCount == capacity) {
    KDsize grown = capacity ? capacity * 2 : 64;
    auto* entries = static_cast<ArchiveEntry*>(std::realloc(state->entries, grown * sizeof(ArchiveEntry)));
    if (!entries) return false;
    state->entries = entries;
    capacity = grown;
  }
  KDsize length = std::strlen(name);
  bool isDirectory = archive_entry_filetype(header) == AE_IFDIR;
  if (isDirectory && length > 0 && name[length - 1] == '/') --length;
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (!copy) return false;
  std::memcpy(copy, name, length);
  copy[length] = 0;
  la_int64_t size = archive_entry_size_is_set(header) ? archive_entry_size(header) : 0;
  ArchiveEntry& entry = state->entries[state->entryCount++];
  entry.name = copy;
  entry.size = size > 0 ? static_cast<KDuint64>(size) : 0;
  entry.mtime = archive_entry_mtime(header);
  entry.isDirectory = isDirectory;
  entry.index = index;
  entry.chain = nullptr;
  return true;
}

// Later entries go to the head of their chain, so of two names that differ
// only in case the later one is found first.
bool buildHashTable(ArchiveState* state) {
  state->bucketCount = static_cast<KDuint32>((state->entryCount >> 1) | 1);
  state->buckets = static_cast<ArchiveEntry**>(std::calloc(state->bucketCount, sizeof(ArchiveEntry*)));
  if (!state->buckets) return false;
  for (KDsize i = 0; i < state->entryCount; ++i) {
    ArchiveEntry* entry = &state->entries[i];
    ArchiveEntry*& bucket = state->buckets[nameHash(entry->name) % state->bucketCount];
    entry->chain = bucket;
    bucket = entry;
  }
  return true;
}

KDint readEntryTable(ArchiveState* state) {
  struct archive* reader = openReader(state);
  if (!reader) return KD_EILSEQ;
  KDsize capacity = 0;
  KDuint64 index = 0;
  KDint result = 0;
  for (;;) {
    struct archive_entry* header = nullptr;
    int status = archive_read_next_header(reader, &header);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      result = KD_EILSEQ;
      break;
    }
    if (!appendEntry(state, capacity, header, index++)) {
      result = KD_ENOMEM;
      break;
    }
  }
  archive_read_free(reader);
  state->headerCount = index;
  if (result == 0 && !buildHashTable(state)) result = KD_ENOMEM;
  if (result != 0) freeEntries(state);
  return result;
}

// Reads the entry's bytes, growing the buffer as they arrive so that a size
// claimed by the headers is never allocated before the data backs it.
bool readEntryData(struct archive* reader, EntryHandle* handle) {
  KDuint64 expected = handle->entry->size;
  if (expected == 0) return true;
  if (expected > SIZE_MAX) return false;
  KDuint64 capacity = expected < kFirstExtractChunk ? expected : kFirstExtractChunk;
  handle->data = static_cast<unsigned char*>(std::malloc(capacity));
  if (!handle->data) return false;
  KDuint64 filled = 0;
  while (filled < expected) {
    if (filled == capacity) {
      capacity = capacity > expected / 2 ? expected : capacity * 2;
      auto* grown = static_cast<unsigned char*>(std::realloc(handle->data, capacity));
      if (!grown) return false;
      handle->data = grown;
    }
    la_ssize_t got = archive_read_data(reader, handle->data + filled, capacity - filled);
    if (got <= 0) return false;
    filled += static_cast<KDuint64>(got);
  }
  char extra;
  return archive_read_data(reader, &extra, 1) == 0;  // the entry holds exactly its declared size
}

void dropReader(ArchiveState* state) {
  if (state->reader) archive_read_free(state->reader);
  state->reader = nullptr;
  state->readerNext = 0;
}

// Moves the kept reader to the start of the entry's data, from where it is
// when the entry lies ahead, else from the archive's start.
bool seekReaderTo(ArchiveState* state, KDuint64 index) {
  if (state->reader && state->readerNext > index) dropReader(state);
  if (!state->reader) {
    state->reader = openReader(state);
    if (!state->reader) return false;
  }
  while (state->readerNext <= index) {
    struct archive_entry* header = nullptr;
    int status = archive_read_next_header(state->reader, &header);
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return false;
    ++state->readerNext;
  }
  return true;
}

bool extractEntry(ArchiveState* state, EntryHandle* handle) {
  bool ok = seekReaderTo(state, handle->entry->index) && readEntryData(state->reader, handle);
  // A reader that failed is not trusted again; one at the end has nothing left to give.
  if (!ok || state->readerNext >= state->headerCount) dropReader(state);
  return ok;
}

// An entry that does not unpack is named with the coders it was packed with: the reader unpacks
// only some chains of them (the Delta filter only before LZMA or LZMA2), and a damaged entry fails
// its checksum.
void tellUnpackFailure(Mount* mount, const ArchiveEntry* entry) {
  ArchiveState* state = stateOf(mount);
  char coders[256];
  if (describeEntryCoders(state->file, entry->index, coders, sizeof coders) != 0) std::strcpy(coders, "?");
  // The reader is gone after a failure, so moving the file's position loses nothing.
  kdLogMessagefKHR("[bar] %s: cannot unpack %s (packed with %s)\n", standin::logSafe(mount->path).c_str(),
                   standin::logSafe(entry->name).c_str(), coders);
}

// --- driver operations -----------------------------------------------------

void* barOpen(Mount* mount, const char* path, const char*) {
  ArchiveState* state = stateOf(mount);
  ArchiveEntry* entry = findEntry(state, path);
  if (!entry) return nullptr;
  auto* handle = static_cast<EntryHandle*>(std::calloc(1, sizeof(EntryHandle)));
  if (!handle) {
    kdSetError(KD_ENOMEM);
    return nullptr;
  }
  handle->entry = entry;
  handle->size = entry->size;
  if (!extractEntry(state, handle)) {
    std::free(handle->data);
    std::free(handle);
    tellUnpackFailure(mount, entry);
    kdSetError(KD_EILSEQ);
    return nullptr;
  }
  return handle;
}

KDint barClose(Mount*, void* opaque) {
  EntryHandle* handle = handleOf(opaque);
  if (!handle) return -1;
  std::free(handle->data);
  std::free(handle);
  return 0;
}

KDint barFlush(Mount*, void*) {
  return 0;
}

KDsize barRead(Mount*, void* buffer, KDsize size, KDsize count, void* opaque) {
  EntryHandle* handle = handleOf(opaque);
  if (!handle || size == 0 || !buffer) return 0;
  KDuint64 left = handle->size - handle->position;
  KDuint64 wanted;
  if (__builtin_mul_overflow(static_cast<KDuint64>(size), static_cast<KDuint64>(count), &wanted))
    wanted = UINT64_MAX;
  KDuint64 copied = wanted < left ? wanted : left;
  if (copied) std::memcpy(buffer, handle->data + handle->position, copied);
  handle->position += copied;
  return static_cast<KDsize>(copied / size);
}

KDsize barWrite(Mount*, const void*, KDsize, KDsize, void*) {
  return 0;
}

KDint barGetByte(Mount*, void* opaque) {
  EntryHandle* handle = handleOf(opaque);
  if (!handle || handle->position >= handle->size) return -1;
  return handle->data[handle->position++];
}

KDint barPutByte(Mount*, KDint, void*) {
  return -1;
}

// Carriage returns are dropped, so text written on any system reads the same.
char* barGets(Mount*, char* buffer, KDsize size, void* opaque) {
  EntryHandle* handle = handleOf(opaque);
  if (!handle || !buffer || size == 0 || handle->position >= handle->size) return nullptr;
  KDsize stored = 0;
  for (KDsize readCount = 0; readCount + 1 < size && handle->position < handle->size; ++readCount) {
    unsigned char c = handle->data[handle->position++];
    if (c == '\r') continue;
    buffer[stored++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[stored] = 0;
  return buffer;
}

KDint barEof(Mount*, void* opaque) {
  EntryHandle* handle = handleOf(opaque);
  return handle && handle->position >= handle->size ? 1 : 0;
}

KDint barError(Mount*, void*) {
  return 0;
}
void barClearError(Mount*, void*) {}

KDint barSeek(Mount*, void* opaque, KDoff offset, KDint origin) {
  EntryHandle* handle = handleOf(opaque);
  if (!handle) return -1;
  KDoff base;
  switch (origin) {
    case KD_SEEK_SET:
      base = 0;
      break;
    case KD_SEEK_CUR:
      base = static_cast<KDoff>(handle->position);
      break;
    case KD_SEEK_END:
      base = static_cast<KDoff>(handle->size);
      break;
    default:
      return -1;
  }
  KDoff target;
  if (__builtin_add_overflow(base, offset, &target) || target < 0 ||
      static_cast<KDuint64>(target) > handle->size)
    return -1;
  handle->position = static_cast<KDuint64>(target);
  return 0;
}

KDoff barTell(Mount*, void* opaque) {
  EntryHandle* handle = handleOf(opaque);
  return handle ? static_cast<KDoff>(handle->position) : -1;
}

KDint barStat(Mount* mount, const char* path, KDStat* out) {
  ArchiveEntry* entry = findEntry(stateOf(mount), path);
  if (!entry) return -1;
  out->mode = entry->isDirectory ? kBarModeDirectory : kBarModeFile;
  out->size = static_cast<KDoff>(entry->size);
  out->mtime = entry->mtime;
  return 0;
}

KDint barFstat(Mount*, void* opaque, KDStat* out) {
  EntryHandle* handle = handleOf(opaque);
  if (!handle) return -1;
  out->mode = kBarModeFile;
  out->size = static_cast<KDoff>(handle->size);
  out->mtime = handle->entry->mtime;
  return 0;
}

KDint barAccess(Mount*, const char*, KDint mode) {
  return (mode & kWriteAccess) ? -1 : 0;
}

void* barMapWhole(Mount*, void* opaque, KDsize* size) {
  EntryHandle* handle = handleOf(opaque);
  if (!handle) return nullptr;
  *size = static_cast<KDsize>(handle->size);
  return handle->data;
}

void barUnmapWhole(Mount*, void*, void*) {}  // the bytes live until close

void barRelease(Mount* mount) {
  ArchiveState* state = stateOf(mount);
  if (!state) return;
  dropReader(state);
  freeEntries(state);
  kdFclose(state->file);
  std::free(state);
  mount->driverData = nullptr;
}

}  // namespace

KDint barMountInit(Mount* mount) {
  mount->typeName = "bar";
  mount->ops = MountOps{barRelease, barOpen,  barClose,  barFlush,    barRead,       barWrite, barGetByte,
                        barPutByte, barGets,  barEof,    barError,    barClearError, barSeek,  barTell,
                        barStat,    barFstat, barAccess, barMapWhole, barUnmapWhole};
  auto* state = static_cast<ArchiveState*>(std::calloc(1, sizeof(ArchiveState)));
  if (!state) return KD_ENOMEM;
  state->file = kdFopen(mount->path, "rb");
  if (!state->file) {
    std::free(state);
    return -1;
  }
  // The reader trusts the header's counts; they are held against the
  // archive's own bytes first, so a hostile header is refused at once.
  KDint result = checkArchiveClaims(state->file);
  if (result == 0) result = readEntryTable(state);
  if (result != 0) {
    kdFclose(state->file);
    std::free(state);
    return result;
  }
  mount->driverData = state;
  return 0;
}

KDsize barEntryCount(Mount* mount) {
  if (!mount || mount->ops.open != barOpen || !mount->driverData) return 0;
  return stateOf(mount)->entryCount;
}

const char* barEntryName(Mount* mount, KDsize index) {
  if (index >= barEntryCount(mount)) return nullptr;
  return stateOf(mount)->entries[index].name;
}
