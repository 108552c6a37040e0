// The fixed table of files the Win32 services have open; a FileHandle is an
// index into it. Fixed storage, so a stop can walk it without the heap.
#pragma once

#include <atomic>
#include <cstdint>

#include "shared/platform/file_services.h"
#include "shared/platform/win32/win32_paths.h"

namespace lark {

// 0 and 1 are the standard streams; the rest are for named files.
inline constexpr int kWin32FileSlots = 16;

enum class Win32Use : std::uint8_t {
  Free,
  Standard,     // standard input or output: never closed
  Reading,      // opened with openExisting
  Direct,       // written as it is: the console, NUL, a pipe
  Replacement,  // written into `temporary`, moved over `target` at the close
  Staged,       // written into `temporary`, copied into `target` where it stands at the close
};

struct Win32OpenFile {
  constexpr Win32OpenFile() = default;
  explicit constexpr Win32OpenFile(Win32Use initialUse) : use(initialUse) {}

  std::atomic<Win32Use> use{Win32Use::Free};
  void* handle = nullptr;        // the Win32 HANDLE; for the standard streams looked up at use
  unsigned long attributes = 0;  // of the file being replaced, given to its replacement
  IoCode writeFailure = kIoOk;   // the first failed write of a replacement
  WidePath target;
  WidePath temporary;

  [[nodiscard]] Win32Use currentUse() const { return use.load(); }
  void setUse(Win32Use value) { use.store(value); }
};

struct Win32OpenFileTable {
  Win32OpenFile slots[kWin32FileSlots] = {Win32OpenFile(Win32Use::Standard), Win32OpenFile(Win32Use::Standard)};

  // The slot of a handle in use, or nullptr.
  Win32OpenFile* find(FileHandle handle);
  // A free slot for a named file and its handle; nullptr when all are taken.
  Win32OpenFile* claim(FileHandle* handle);
  // The Win32 HANDLE of a slot in use: the process's own for the standard
  // streams, which may change under a test.
  [[nodiscard]] void* systemHandle(FileHandle handle) const;
};

}  // namespace lark
