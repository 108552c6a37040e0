// The POSIX clock: the local month through localtime_r, waits through
// nanosleep.
#include <time.h>  // NOLINT(modernize-deprecated-headers): POSIX localtime_r

#include <ctime>

#include "shared/platform/posix/posix_file_services.h"

namespace lark {

std::uint16_t SystemClock::currentMonth() const {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<std::uint16_t>(local.tm_mon + 1);
}

void SystemClock::pause(std::uint32_t milliseconds) {
  struct timespec nap {
    static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L
  };
  ::nanosleep(&nap, nullptr);  // a signal ends it early, which is what a stop wants
}

}  // namespace lark
