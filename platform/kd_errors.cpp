// The last-error code and the mapping of the C library's errno onto it.
#include <cerrno>

#include "platform/kd_base.h"

namespace {
KDint lastError = 0;

// Mapped by symbolic name so the table holds on any C library.
KDint kdErrorFromErrno(int error) {
  switch (error) {
    case EPERM:
      return KD_EPERM;
    case ENOENT:
      return KD_ENOENT;
    case EIO:
      return KD_EIO;
    case EBADF:
      return KD_EBADF;
    case EAGAIN:
      return KD_EAGAIN;
    case ENOMEM:
      return KD_ENOMEM;
    case EBUSY:
      return KD_EBUSY;
    case EEXIST:
      return KD_EEXIST;
    case EISDIR:
      return KD_EISDIR;
    case EMFILE:
      return KD_EMFILE;
    case EFBIG:
      return KD_EFBIG;
    case ENOSPC:
      return KD_ENOSPC;
    case EDEADLK:
      return KD_EDEADLK;
    case ENAMETOOLONG:
      return KD_ENAMETOOLONG;
    case ENOSYS:
      return KD_ENOSYS;
    default:
      return KD_EACCES;
  }
}
}  // namespace

void kdSetError(KDint code) {
  lastError = code;
}

KDint kdGetError() {
  return lastError;
}

KDint errnoToKdError(KDint result) {
  if (result != 0) kdSetError(kdErrorFromErrno(errno));
  return result;
}
