// GetLastError to I/O code. The whole table, as docs/design.md shows it:
//
//   Win32 error                                    code  meaning
//   FILE_NOT_FOUND                                    2  file not found
//   PATH_NOT_FOUND, INVALID_DRIVE, INVALID_NAME,
//     BAD_PATHNAME, DIRECTORY, FILENAME_EXCED_RANGE,
//     BAD_NETPATH, BAD_NET_NAME                       3  path not found
//   TOO_MANY_OPEN_FILES (or our handle table full)    4  too many open files
//   ACCESS_DENIED, SHARING_VIOLATION, LOCK_VIOLATION,
//     FILE_EXISTS, ALREADY_EXISTS, CURRENT_DIRECTORY,
//     NOT_SAME_DEVICE, DIR_NOT_EMPTY, CANNOT_MAKE,
//     DELETE_PENDING, PRIVILEGE_NOT_HELD, USER_MAPPED_FILE  5  access denied
//   HANDLE_DISK_FULL, DISK_FULL, FILE_TOO_LARGE,
//     DISK_QUOTA_EXCEEDED, short write to a file    101  disk write error
//   INVALID_HANDLE                                  103  file not open
//   WRITE_PROTECT 19 ... GEN_FAILURE 31       150 ... 162  the DOS critical errors 0 to 12
//   WRONG_DISK                                      165  invalid disk change
//   NOT_READY, DEV_NOT_EXIST, NETNAME_DELETED,
//     UNEXP_NET_ERR, SEM_TIMEOUT, NO_MEDIA_IN_DRIVE,
//     NETWORK_UNREACHABLE, HOST_UNREACHABLE         152  drive not ready
//   BROKEN_PIPE, NO_DATA                            160  write fault
//   IO_DEVICE and every other error                 162  general failure
//
// Win32 numbers its device errors 19 to 31 in the order of the DOS critical
// errors 0 to 12, so those are 150 plus their distance from 19.

#include "shared/platform/win32/win32_error_codes.h"

#include <windows.h>

namespace lark {

namespace {

constexpr unsigned long kFirstCriticalError = ERROR_WRITE_PROTECT;  // 19, DOS critical error 0
constexpr unsigned long kLastCriticalError = ERROR_GEN_FAILURE;     // 31, DOS critical error 12
constexpr IoCode kInvalidDiskChange = 165;                          // DOS critical error 15
constexpr unsigned long kDiskQuotaExceeded = 1295;                  // ERROR_DISK_QUOTA_EXCEEDED, not in MinGW's headers

}  // namespace

IoCode ioCodeForWin32Error(unsigned long error) {
  if (error >= kFirstCriticalError && error <= kLastCriticalError) {
    return static_cast<IoCode>(kWriteProtected + (error - kFirstCriticalError));
  }
  switch (error) {
    case ERROR_SUCCESS:
      return kIoOk;
    case ERROR_FILE_NOT_FOUND:
      return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_NOT_SAME_DEVICE:
    case ERROR_DIR_NOT_EMPTY:
    case ERROR_CANNOT_MAKE:
    case ERROR_DELETE_PENDING:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_USER_MAPPED_FILE:
      return kAccessDenied;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
    case kDiskQuotaExceeded:
      return kDiskWriteError;
    case ERROR_INVALID_HANDLE:
      return kFileNotOpen;
    case ERROR_WRONG_DISK:
      return kInvalidDiskChange;
    case ERROR_DEV_NOT_EXIST:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_SEM_TIMEOUT:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_HOST_UNREACHABLE:
      return kDriveNotReady;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return kDeviceWriteFault;
    default:
      return kGeneralFailure;  // ERROR_IO_DEVICE and whatever else a device reports
  }
}

IoCode lastWin32Code() { return ioCodeForWin32Error(GetLastError()); }

}  // namespace lark
