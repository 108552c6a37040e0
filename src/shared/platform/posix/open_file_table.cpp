// Finding and claiming slots of the open-file table.
#include "shared/platform/posix/open_file_table.h"

namespace lark {

OpenFile* OpenFileTable::find(FileHandle handle) {
  if (handle < 0 || handle >= kOpenFileSlots) return nullptr;
  OpenFile& slot = slots[handle];
  return slot.currentUse() == FileUse::Free ? nullptr : &slot;
}

// The slot returned still counts as Free: until setUse gives it another use, find answers nullptr
// for its handle and another claim hands out the same slot. When none is free, *handle is left
// untouched.
OpenFile* OpenFileTable::claim(FileHandle* handle) {
  for (int i = 2; i < kOpenFileSlots; ++i) {
    if (slots[i].currentUse() == FileUse::Free) {
      slots[i].fd = -1;
      slots[i].writeFailure = kIoOk;
      slots[i].target.clear();
      slots[i].temporary.clear();
      slots[i].ahead.clear();
      *handle = i;
      return &slots[i];
    }
  }
  return nullptr;
}

}  // namespace lark
