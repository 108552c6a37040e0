// Process tricks for tests on Windows: standard handles and console events.
#include <windows.h>

#include <cstdlib>

#include "support/test_platform.h"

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
  // The console's own event, sent to every process attached to it; the
  // handler runs on a thread of its own, so wait until it has been called.
  if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) std::_Exit(98);
  Sleep(500);
}

}  // namespace lark::testing
