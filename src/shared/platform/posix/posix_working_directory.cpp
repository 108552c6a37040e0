// Changing the working directory with chdir.
#include <cerrno>

#include "shared/platform/posix/posix_error_codes.h"
#include "shared/platform/posix/posix_file_services.h"

namespace lark {

IoCode SystemFileServices::changeWorkingDirectory(const char* path) {
  // An owed sync names its file relative to the directory it was made in.
  IoCode owed = state_.commitFiles.payOwedSync();
  if (owed != kIoOk) return owed;
  if (state_.names.changeDirectory(path) != 0) return errno == ENOENT ? kPathNotFound : ioCodeForErrno(errno);
  state_.names.folders.forget();  // they were judged by paths relative to the directory left
  return kIoOk;
}

}  // namespace lark
