// Changing the working directory with SetCurrentDirectoryW.
#include <windows.h>

#include "shared/platform/win32/win32_error_codes.h"
#include "shared/platform/win32/win32_file_services.h"

namespace lark {

IoCode SystemFileServices::changeWorkingDirectory(const char* path) {
  // A command-line argument comes in the ANSI code page.
  wchar_t wide[MAX_PATH + 1];
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH + 1) <= 0) return kPathNotFound;
  if (SetCurrentDirectoryW(wide)) return kIoOk;
  IoCode code = lastWin32Code();
  return code == kFileNotFound ? kPathNotFound : code;
}

}  // namespace lark
