// The setup lock on Windows: "LARK-RUN.LCK" in the working directory, opened
// with no sharing and deleted when its handle closes, so that Windows itself
// releases and removes it however the process ends, and a second open fails
// while a run holds it.
#include <windows.h>

#include "shared/platform/win32/win32_error_codes.h"
#include "shared/platform/win32/win32_file_services.h"

namespace lark {

namespace {

constexpr wchar_t kLockFileName[] = L"LARK-RUN.LCK";

// The handle that holds the lock, kept open to the end of the process.
HANDLE gLock = INVALID_HANDLE_VALUE;

// A refusal of the open means another run when the lock file is there, or
// is being deleted as the run that held it ends.
bool lockFileStands() {
  if (GetFileAttributesW(kLockFileName) != INVALID_FILE_ATTRIBUTES) return true;
  DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

}  // namespace

IoCode SystemFileServices::tryLockSetup(bool* heldElsewhere) {
  *heldElsewhere = false;
  if (gLock != INVALID_HANDLE_VALUE) return kIoOk;
  HANDLE lock = CreateFileW(kLockFileName, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (lock != INVALID_HANDLE_VALUE) {
    gLock = lock;
    return kIoOk;
  }
  DWORD error = GetLastError();
  if (error == ERROR_SHARING_VIOLATION || (error == ERROR_ACCESS_DENIED && lockFileStands())) {
    *heldElsewhere = true;
    return kIoOk;
  }
  return ioCodeForWin32Error(error);
}

void SystemFileServices::pause(std::uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace lark
