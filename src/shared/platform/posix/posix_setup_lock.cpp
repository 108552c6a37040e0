// The setup lock on POSIX: flock on the working directory itself, so that no
// file is added to the setup, and released by the kernel however the
// process ends (SIGKILL included). A directory that may be entered but not
// read cannot be opened for its lock; a lock file "LARK-RUN.LCK" in it stands
// in (another name than the LARK.LCK that older guides give to flock).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "shared/platform/posix/posix_calls.h"
#include "shared/platform/posix/posix_error_codes.h"
#include "shared/platform/posix/posix_file_services.h"

namespace lark {

namespace {

constexpr char kLockFileName[] = "LARK-RUN.LCK";

// The descriptor that holds the lock, kept open to the end of the process.
int gLockFd = -1;

int openLockTarget() {
  int fd = retryOnSignal([] { return ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd >= 0 || (errno != EACCES && errno != EPERM)) return fd;
  return retryOnSignal([] { return ::open(kLockFileName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666); });
}

}  // namespace

IoCode SystemFileServices::tryLockSetup(bool* heldElsewhere) {
  *heldElsewhere = false;
  if (gLockFd >= 0) return kIoOk;
  int fd = openLockTarget();
  if (fd < 0) return ioCodeForErrno(errno);
  if (retryOnSignal([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0) {
    gLockFd = fd;
    return kIoOk;
  }
  int error = errno;
  ::close(fd);
  if (error == EWOULDBLOCK) {
    *heldElsewhere = true;
    return kIoOk;
  }
  return ioCodeForErrno(error);
}

void SystemFileServices::pause(std::uint32_t milliseconds) {
  struct timespec nap {
    static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L
  };
  ::nanosleep(&nap, nullptr);  // a signal ends it early, which is what a stop wants
}

}  // namespace lark
