// Small wrappers that retry a POSIX call a signal interrupted.
#pragma once

#include <cerrno>

namespace lark {

// Calls `call` until it returns anything but -1 with errno EINTR.
template <typename Call>
auto retryOnSignal(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

}  // namespace lark
