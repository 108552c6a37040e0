// Process tricks for tests on POSIX: descriptors and signals.
#include "support/test_platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace lark::testing {

// Changes the calling process itself, so a redirection lasts for the rest of its life; a failed
// one ends it with 99.
void redirectStandardOutputTo(const char* path) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::dup2(fd, 1) < 0) std::_Exit(99);
  ::close(fd);
}

// With no reader left, a write raises SIGPIPE, or gives EPIPE where that is ignored.
void redirectStandardOutputToAClosedPipe() {
  int ends[2];
  if (::pipe(ends) != 0 || ::dup2(ends[1], 1) < 0) std::_Exit(99);
  ::close(ends[0]);
  ::close(ends[1]);
}

void deliverKeyboardBreak() { (void)std::raise(SIGINT); }

}  // namespace lark::testing
