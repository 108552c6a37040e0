// Finding and claiming slots of the Win32 open-file table.
#include "shared/platform/win32/win32_open_files.h"

#include <windows.h>

namespace lark {

Win32OpenFile* Win32OpenFileTable::find(FileHandle handle) {
  if (handle < 0 || handle >= kWin32FileSlots) return nullptr;
  Win32OpenFile& slot = slots[handle];
  return slot.currentUse() == Win32Use::Free ? nullptr : &slot;
}

Win32OpenFile* Win32OpenFileTable::claim(FileHandle* handle) {
  for (int i = 2; i < kWin32FileSlots; ++i) {
    if (slots[i].currentUse() == Win32Use::Free) {
      slots[i].handle = nullptr;
      slots[i].attributes = 0;
      slots[i].writeFailure = kIoOk;
      slots[i].target.clear();
      slots[i].temporary.clear();
      *handle = i;
      return &slots[i];
    }
  }
  return nullptr;
}

void* Win32OpenFileTable::systemHandle(FileHandle handle) const {
  if (handle == 0) return GetStdHandle(STD_INPUT_HANDLE);
  if (handle == 1) return GetStdHandle(STD_OUTPUT_HANDLE);
  if (handle < 0 || handle >= kWin32FileSlots) return nullptr;
  const Win32OpenFile& slot = slots[handle];
  return slot.currentUse() == Win32Use::Free ? nullptr : slot.handle;
}

}  // namespace lark
