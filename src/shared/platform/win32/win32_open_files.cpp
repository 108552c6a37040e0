// The Win32 HANDLE behind a slot of the open-file table.
#include "shared/platform/win32/win32_open_files.h"

#include <windows.h>

namespace lark {

void* Win32OpenFileTable::systemHandle(FileHandle handle) const {
  if (handle == 0) return GetStdHandle(STD_INPUT_HANDLE);
  if (handle == 1) return GetStdHandle(STD_OUTPUT_HANDLE);
  if (handle == 2) return GetStdHandle(STD_ERROR_HANDLE);
  if (handle < 0 || handle >= kOpenFileSlots) return nullptr;
  const Win32OpenFile& slot = slots[handle];
  return slot.currentUse() == FileUse::Free ? nullptr : slot.handle;
}

}  // namespace lark
