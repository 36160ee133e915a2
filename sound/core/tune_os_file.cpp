#include "sound/core/tune_os_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sound/core/tune_string.h"
#include "standin/owner_file.h"

namespace {

// Longest converted wide path, terminator included.
constexpr int kWidePathBytes = 512;
constexpr uint32_t kReplacementCharacter = 0xFFFD;

// Appends one code point as UTF-8; false when it does not fit (leaving room
// for the terminator).
bool appendUtf8(char* out, int* used, uint32_t code) {
  unsigned char bytes[4];
  int count;
  if (code < 0x80) {
    bytes[0] = static_cast<unsigned char>(code);
    count = 1;
  } else if (code < 0x800) {
    bytes[0] = static_cast<unsigned char>(0xC0 | (code >> 6));
    bytes[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    count = 2;
  } else if (code < 0x10000) {
    bytes[0] = static_cast<unsigned char>(0xE0 | (code >> 12));
    bytes[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    count = 3;
  } else {
    bytes[0] = static_cast<unsigned char>(0xF0 | (code >> 18));
    bytes[1] = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
    bytes[3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    count = 4;
  }
  if (*used + count > kWidePathBytes - 1) return false;
  for (int i = 0; i < count; ++i) out[(*used)++] = static_cast<char>(bytes[i]);
  return true;
}

// UTF-16 to zero-terminated UTF-8; false when the path is too long. Unpaired
// surrogates become the replacement character.
bool widePathToUtf8(const TUNE_WCHAR* path, char* out) {
  int used = 0;
  for (int i = 0; path[i]; ++i) {
    uint32_t code = path[i];
    if (code >= 0xD800 && code <= 0xDBFF && path[i + 1] >= 0xDC00 && path[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (path[i + 1] - 0xDC00u);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = kReplacementCharacter;
    }
    if (!appendUtf8(out, &used, code)) return false;
  }
  out[used] = 0;
  return true;
}

bool measure(FILE* file, unsigned int* size) {
  if (std::fseek(file, 0, SEEK_END) != 0) return false;
  const long end = std::ftell(file);
  if (end < 0 || static_cast<unsigned long>(end) > UINT32_MAX) return false;
  if (std::fseek(file, 0, SEEK_SET) != 0) return false;
  *size = static_cast<unsigned int>(end);
  return true;
}

}  // namespace

TUNE_RESULT TUNE_OS_File_Open(const void* path, const char* mode, bool wide, unsigned int* size,
                              void** handle) {
  if (!handle) return TUNE_ERR_INVALID_PARAM;
  *handle = nullptr;
  if (!path || !mode) return TUNE_ERR_INVALID_PARAM;
  char converted[kWidePathBytes];
  const char* name = static_cast<const char*>(path);
  if (wide) {
    if (!widePathToUtf8(static_cast<const TUNE_WCHAR*>(path), converted)) return TUNE_ERR_FILE_NOTFOUND;
    name = converted;
  }
  FILE* file = nullptr;
  if (mode[0] == 'r' && !std::strchr(mode, '+')) {
    // A sound is read from a regular file only: a named pipe in its place would have the open
    // wait for a writer for good, and a device or a folder has no sound to give. Either is a
    // file that cannot be opened, as a missing one is.
    struct stat opened {};
    const int fd = standin::openRegularFile(name, O_RDONLY, 0, true, &opened);
    if (fd < 0) return TUNE_ERR_FILE_NOTFOUND;
    file = fdopen(fd, mode);
    if (!file) {
      close(fd);
      return TUNE_ERR_FILE_NOTFOUND;
    }
  } else {
    file = std::fopen(name, mode);
  }
  if (!file) return TUNE_ERR_FILE_NOTFOUND;
  if (size && !measure(file, size)) {
    std::fclose(file);
    return TUNE_ERR_FILE_BAD;
  }
  *handle = file;
  return TUNE_OK;
}

TUNE_RESULT TUNE_OS_File_Close(void* handle) {
  if (handle) std::fclose(static_cast<FILE*>(handle));
  return TUNE_OK;
}

TUNE_RESULT TUNE_OS_File_Read(void* handle, void* buffer, unsigned int count, unsigned int* bytesRead) {
  if (!handle || (!buffer && count) || !bytesRead) return TUNE_ERR_INVALID_PARAM;
  FILE* file = static_cast<FILE*>(handle);
  *bytesRead = static_cast<unsigned int>(std::fread(buffer, 1, count, file));
  if (std::feof(file)) return TUNE_ERR_FILE_EOF;
  if (std::ferror(file)) return TUNE_ERR_FILE_BAD;
  return TUNE_OK;
}

TUNE_RESULT TUNE_OS_File_Write(void* handle, const void* buffer, unsigned int count, unsigned int* written) {
  if (!handle || (!buffer && count) || !written) return TUNE_ERR_INVALID_PARAM;
  *written = count ? static_cast<unsigned int>(std::fwrite(buffer, 1, count, static_cast<FILE*>(handle))) : 0;
  return *written == count ? TUNE_OK : TUNE_ERR_FILE_BAD;
}

TUNE_RESULT TUNE_OS_File_Seek(void* handle, unsigned int offset) {
  if (!handle) return TUNE_ERR_INVALID_PARAM;
  return std::fseek(static_cast<FILE*>(handle), static_cast<long>(offset), SEEK_SET) == 0 ? TUNE_OK
                                                                                          : TUNE_ERR_FILE_BAD;
}

TUNE_RESULT TUNE_OS_File_DriveStatus(void*) {
  return TUNE_OK;
}
