// Changing the working directory with chdir.
#include <unistd.h>

#include <cerrno>

#include "shared/platform/posix/directory_cache.h"
#include "shared/platform/posix/errno_codes.h"
#include "shared/platform/posix/posix_calls.h"
#include "shared/platform/working_directory.h"

namespace lark {

IoCode changeWorkingDirectory(const char* path) {
  if (retryOnSignal([&] { return ::chdir(path); }) != 0) {
    return errno == ENOENT ? kPathNotFound : ioCodeForErrno(errno);
  }
  // Listings of "." were read in the directory left behind.
  forgetListings();
  return kIoOk;
}

}  // namespace lark
