// Filling and emptying the read-ahead block of a file opened for reading.
#include "shared/platform/posix/posix_read_ahead.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shared/platform/posix/posix_calls.h"
#include "shared/platform/posix/posix_error_codes.h"

namespace lark {

namespace {

// Files are opened so that no read waits: a pipe or a terminal in place of
// a file that holds no byte at the moment is read as far as it holds bytes,
// to its end. A regular file that says so (a lock, a lease) is refused.
ssize_t readNow(int fd, void* buffer, std::size_t capacity) {
  ssize_t n = retryOnSignal([&] { return ::read(fd, buffer, capacity); });
  if (n >= 0 || errno != EAGAIN) return n;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISREG(info.st_mode)) {
    errno = EAGAIN;
    return -1;
  }
  return 0;
}

}  // namespace

int ReadAhead::fill(int fd) {
  position = 0;
  count = 0;
  ssize_t n = readNow(fd, bytes, sizeof bytes);
  if (n < 0) return errno;
  count = static_cast<std::uint32_t>(n);
  return 0;
}

IoCode ReadAhead::take(int fd, std::uint8_t* buffer, std::size_t capacity, std::size_t* bytesRead) {
  *bytesRead = 0;
  if (position == count) {
    if (failure != kIoOk) {
      IoCode code = failure;
      failure = kIoOk;
      return code;
    }
    if (capacity >= kDirectReadSize) {
      ssize_t n = readNow(fd, buffer, capacity);
      if (n < 0) return ioCodeForErrno(errno);
      *bytesRead = static_cast<std::size_t>(n);
      return kIoOk;
    }
    if (int error = fill(fd); error != 0) return ioCodeForErrno(error);
  }
  std::size_t n = count - position;
  if (n > capacity) n = capacity;
  std::memcpy(buffer, bytes + position, n);
  position += static_cast<std::uint32_t>(n);
  *bytesRead = n;
  return kIoOk;
}

}  // namespace lark
