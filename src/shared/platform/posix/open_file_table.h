// The fixed table of files the POSIX services have open; a FileHandle is an
// index into it. Fixed storage, so a stop can walk it without the heap.
#pragma once

#include <atomic>
#include <cstdint>

#include "shared/platform/file_services.h"
#include "shared/platform/posix/posix_path.h"
#include "shared/platform/posix/posix_read_ahead.h"

namespace lark {

// 0 and 1 are the standard streams; the rest are for named files.
inline constexpr int kOpenFileSlots = 16;

enum class FileUse : std::uint8_t {
  Free,
  Standard,     // standard input or output: never closed
  Reading,      // opened with openExisting
  Direct,       // written as it is: a device or a pipe
  Replacement,  // written into `temporary`, renamed over `target` at the close
  Staged,       // written into `temporary`, copied into `target` in place at the close
};

struct OpenFile {
  constexpr OpenFile() = default;
  constexpr OpenFile(FileUse initialUse, int openFd) : use(initialUse), fd(openFd) {}

  // Read by abandonAll at a stop, so a lock-free atomic, safe in a signal
  // handler too.
  std::atomic<FileUse> use{FileUse::Free};
  int fd = -1;
  IoCode writeFailure = kIoOk;  // the first failed write of a replacement
  PosixPath target;
  PosixPath temporary;
  ReadAhead ahead;  // for Reading: the block read but not yet handed out

  [[nodiscard]] FileUse currentUse() const { return use.load(); }
  void setUse(FileUse value) { use.store(value); }
};

struct OpenFileTable {
  OpenFile slots[kOpenFileSlots] = {OpenFile(FileUse::Standard, 0), OpenFile(FileUse::Standard, 1)};

  // The slot of a handle in use, or nullptr.
  OpenFile* find(FileHandle handle);
  // A free slot for a named file and its handle; nullptr when all are taken.
  OpenFile* claim(FileHandle* handle);
};

}  // namespace lark
