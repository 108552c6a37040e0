// Changing the working directory with chdir.
#include <unistd.h>

#include <cerrno>

#include "shared/directory_cache.h"
#include "shared/errno_codes.h"
#include "shared/posix_calls.h"
#include "shared/working_directory.h"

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
