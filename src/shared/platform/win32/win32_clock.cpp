// The Win32 clock: the local month through GetLocalTime, waits through
// Sleep.
#include <windows.h>

#include "shared/platform/win32/win32_file_services.h"

namespace lark {

std::uint16_t SystemClock::currentMonth() const {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return now.wMonth;
}

void SystemClock::pause(std::uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace lark
