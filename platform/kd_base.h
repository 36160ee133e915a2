// Scalar types, error codes and the last-error call shared by every part of
// the kd interface. Each service area has its own header that includes this.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int8_t KDint8;
typedef uint8_t KDuint8;
typedef int16_t KDint16;
typedef uint16_t KDuint16;
typedef int32_t KDint32;
typedef uint32_t KDuint32;
typedef int64_t KDint64;
typedef uint64_t KDuint64;
typedef int KDint;
typedef unsigned int KDuint;
typedef float KDfloat32;
typedef KDint32 KDboolean;
typedef char KDchar;
typedef size_t KDsize;
typedef intptr_t KDintptr;
typedef uintptr_t KDuintptr;
typedef KDint64 KDtime;
typedef KDuint64 KDust;
typedef KDint64 KDoff;

// Last-error codes set through kdSetError.
enum : KDint {
  KD_EACCES = 1,  // every errno without its own code also lands here
  KD_EADDRINUSE = 2,
  KD_EADDRNOTAVAIL = 3,
  KD_EAFNOSUPPORT = 4,
  KD_EAGAIN = 5,
  KD_EALREADY = 6,
  KD_EBADF = 7,
  KD_EBUSY = 8,
  KD_ECONNREFUSED = 9,
  KD_ECONNRESET = 10,
  KD_EDEADLK = 11,
  KD_EDESTADDRREQ = 12,
  KD_EEXIST = 13,
  KD_EFBIG = 14,
  KD_EHOSTUNREACH = 15,
  KD_EHOST_NOT_FOUND = 16,
  KD_EINVAL = 17,
  KD_EIO = 18,
  KD_EILSEQ = 19,  // unknown data format
  KD_EISCONN = 20,
  KD_EISDIR = 21,
  KD_EMFILE = 22,
  KD_ENAMETOOLONG = 23,
  KD_ENOENT = 24,
  KD_ENOMEM = 25,
  KD_ENOSPC = 26,
  KD_ENOSYS = 27,
  KD_ENOTCONN = 28,
  KD_ENO_DATA = 29,
  KD_ENO_RECOVERY = 30,
  KD_EOPNOTSUPP = 31,
  KD_EOVERFLOW = 32,  // also: a JPEG plane that cannot be upsampled
  KD_EPERM = 33,
  KD_EPROTONOSUPPORT = 34,
  KD_ERANGE = 35,
  KD_ETIMEDOUT = 36,
  KD_ETRY_AGAIN = 37,
};

// Sets the last-error code; nothing in the system reads it back, tests may.
void kdSetError(KDint code);
// Reads the last-error code back (for tests and diagnostics).
KDint kdGetError();
// Passes a zero result through; otherwise sets the last error from errno and
// returns the result unchanged.
KDint errnoToKdError(KDint result);
