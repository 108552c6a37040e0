// The local month of the POSIX services, through localtime_r.
#include <time.h>  // NOLINT(modernize-deprecated-headers): POSIX localtime_r

#include <ctime>

#include "shared/platform/posix/posix_file_services.h"

namespace lark {

std::uint16_t SystemFileServices::currentMonth() const {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<std::uint16_t>(local.tm_mon + 1);
}

}  // namespace lark
