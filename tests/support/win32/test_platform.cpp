// Process tricks for tests on Windows: standard handles and console events.
#include "support/test_platform.h"

#include <windows.h>

#include <cstdlib>

#include "shared/platform/win32/win32_process_events.h"

namespace lark::testing {

void redirectStandardOutputTo(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || !SetStdHandle(STD_OUTPUT_HANDLE, file)) std::_Exit(99);
}

void redirectStandardOutputToAClosedPipe() {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0) || !SetStdHandle(STD_OUTPUT_HANDLE, writeEnd)) std::_Exit(99);
  CloseHandle(readEnd);
}

void deliverKeyboardBreak() {
  // Windows calls the console control handler on a thread of its own. The
  // console's events cannot be sent under Wine to a process without a
  // console of its own (GenerateConsoleCtrlEvent fails there), so the test
  // calls the handler itself, on its own thread, as Windows would.
  HANDLE thread = CreateThread(
      nullptr, 0, [](void* /*unused*/) -> DWORD { return static_cast<DWORD>(onConsoleEvent(CTRL_C_EVENT)); }, nullptr,
      0, nullptr);
  if (thread == nullptr || WaitForSingleObject(thread, INFINITE) != WAIT_OBJECT_0) std::_Exit(98);
  CloseHandle(thread);
}

}  // namespace lark::testing
