// Small wrappers that retry a POSIX call a signal interrupted.
#pragma once

#include <cerrno>

#include "shared/platform/process_events.h"

namespace lark {

// Calls `call` until it returns anything but -1 with errno EINTR. A call
// that a stop request interrupted is not made again: its EINTR goes back to
// the caller as a failure, and the program's next check ends it.
template <typename Call>
auto retryOnSignal(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR || stopRequested()) return result;
  }
}

}  // namespace lark
