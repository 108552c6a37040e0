// The local month of the Win32 services, through GetLocalTime.
#include <windows.h>

#include "shared/platform/win32/win32_file_services.h"

namespace lark {

std::uint16_t SystemFileServices::currentMonth() const {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return now.wMonth;
}

}  // namespace lark
