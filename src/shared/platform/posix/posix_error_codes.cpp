// errno to I/O code. The whole table, as docs/design.md shows it:
//
//   errno                                         code  meaning
//   ENOENT (the file itself is missing)              2  file not found
//   ENOENT (a directory of the path missing)         3  path not found
//   ENOTDIR, ENAMETOOLONG, ELOOP                     3  path not found
//   EMFILE, ENFILE (or our handle table full)        4  too many open files
//   EACCES, EPERM, EISDIR, ETXTBSY, EBUSY,
//     EEXIST, ENOTEMPTY, EXDEV, ENOLCK, EDEADLK      5  access denied
//   ENOSPC, EFBIG, EDQUOT, short write to a file   101  disk write error
//   EBADF                                          103  file not open
//   EROFS                                          150  write-protected medium
//   ENXIO, ENODEV, ENOMEDIUM, EAGAIN, ESTALE,
//     ETIMEDOUT, ENOTCONN, ENOLINK, EHOSTDOWN,
//     EHOSTUNREACH, ENETDOWN, ENETUNREACH,
//     ECONNRESET, ECONNABORTED                     152  drive not ready
//   EPIPE                                          160  write fault
//   EIO and every other errno                      162  general failure
//
// EINTR reaches this table only when a stop request interrupted the call
// (any other signal has the call made again); it then counts as 162, but the
// stop ends the program with status 255 before any report of it.

#include "shared/platform/posix/posix_error_codes.h"

#include <cerrno>

namespace lark {

IoCode ioCodeForErrno(int error) {
  switch (error) {
    case 0:
      return kIoOk;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case EEXIST:
    case ENOTEMPTY:
    case EXDEV:
    case ENOLCK:
    case EDEADLK:
      return kAccessDenied;
    case EBADF:
      return kFileNotOpen;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return kDiskWriteError;
    case EROFS:
      return kWriteProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case EAGAIN:
    case ESTALE:
    case ETIMEDOUT:
    case ENOTCONN:
    case ENOLINK:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ECONNRESET:
    case ECONNABORTED:
      return kDriveNotReady;
    case EPIPE:
      return kDeviceWriteFault;
    default:
      return kGeneralFailure;  // EIO and whatever else a device reports
  }
}

}  // namespace lark
