// The Win32 slot of the open-file table: a HANDLE, the attributes a
// replacement takes over and the paths of a replacement.
#pragma once

#include "shared/platform/open_file_slots.h"
#include "shared/platform/win32/win32_path.h"

namespace lark {

struct Win32OpenFile : OpenFileSlot {
  constexpr Win32OpenFile() = default;
  explicit constexpr Win32OpenFile(FileUse initialUse) : OpenFileSlot(initialUse) {}
  static constexpr Win32OpenFile standardStream(int /*index*/) { return Win32OpenFile(FileUse::Standard); }

  void* handle = nullptr;        // the Win32 HANDLE; for the standard streams looked up at use
  unsigned long attributes = 0;  // of the file being replaced, given to its replacement
  WidePath target;
  WidePath temporary;

  void clearForUse() {
    handle = nullptr;
    attributes = 0;
    target.clear();
    temporary.clear();
  }
};

struct Win32OpenFileTable : OpenFileSlots<Win32OpenFile> {
  // The Win32 HANDLE of a slot in use: the process's own for the standard
  // streams, which may change under a test.
  [[nodiscard]] void* systemHandle(FileHandle handle) const;
};

// The Win32 HANDLE of a handle in use, as systemHandle() gives it.
[[nodiscard]] inline void* systemFileOf(const Win32OpenFileTable& table, FileHandle handle) {
  return table.systemHandle(handle);
}

using SystemOpenFile = Win32OpenFile;
using SystemOpenFileTable = Win32OpenFileTable;

}  // namespace lark
