// The POSIX slot of the open-file table: a descriptor, the paths of a
// replacement and what it keeps of its target, and the read-ahead block of
// a file being read.
#pragma once

#include <sys/types.h>

#include "shared/platform/open_file_slots.h"
#include "shared/platform/posix/posix_path.h"
#include "shared/platform/posix/posix_read_ahead.h"

namespace lark {

struct PosixOpenFile : OpenFileSlot {
  constexpr PosixOpenFile() = default;
  constexpr PosixOpenFile(FileUse initialUse, int openFd) : OpenFileSlot(initialUse), fd(openFd) {}
  static constexpr PosixOpenFile standardStream(int index) { return {FileUse::Standard, index}; }

  int fd = -1;
  PosixPath target;
  PosixPath temporary;
  ReadAhead ahead;  // for Reading: the block read but not yet handed out
  // Of the file being rewritten, for its replacement to keep.
  uid_t keptOwner = 0;
  gid_t keptGroup = 0;
  mode_t keptMode = 0;

  void clearForUse() {
    fd = -1;
    target.clear();
    temporary.clear();
    ahead.clear();
    keptOwner = 0;
    keptGroup = 0;
    keptMode = 0;
  }
};

using PosixOpenFileTable = OpenFileSlots<PosixOpenFile>;

// The descriptor of a handle in use, -1 for any other.
[[nodiscard]] inline int systemFileOf(const PosixOpenFileTable& table, FileHandle handle) {
  if (handle < 0 || handle >= kOpenFileSlots) return -1;
  const PosixOpenFile& slot = table.slots[handle];
  return slot.currentUse() == FileUse::Free ? -1 : slot.fd;
}

using SystemOpenFile = PosixOpenFile;
using SystemOpenFileTable = PosixOpenFileTable;

}  // namespace lark
