// Changing the working directory with chdir.
#include <unistd.h>

#include <cerrno>

#include "shared/platform/posix/errno_codes.h"
#include "shared/platform/posix/posix_calls.h"
#include "shared/platform/posix/posix_file_services.h"

namespace lark {

IoCode SystemFileServices::changeWorkingDirectory(const char* path) {
  if (retryOnSignal([&] { return ::chdir(path); }) != 0) {
    return errno == ENOENT ? kPathNotFound : ioCodeForErrno(errno);
  }
  // Listings of "." were read in the directory left behind.
  state_.listings.forget();
  return kIoOk;
}

}  // namespace lark
