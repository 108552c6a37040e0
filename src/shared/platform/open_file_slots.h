// The fixed table of files a system's services have open, the same on every
// system: a FileHandle is an index into it, in fixed storage.
#pragma once

#include <cstdint>

#include "shared/platform/file_services.h"

namespace lark {

// 0 to 2 are the standard streams; the rest are for named files.
inline constexpr int kStandardStreams = 3;
inline constexpr int kOpenFileSlots = kStandardStreams + 14;

enum class FileUse : std::uint8_t {
  Free,
  Standard,     // standard input, output or error: never closed
  Reading,      // opened with openExisting
  Direct,       // written as it is: a device, the console or a pipe
  Replacement,  // written into `temporary`, put in the place of `target` at the close
  Staged,       // written into `temporary`, copied into `target` where it stands at the close
};

// What a slot holds on every system; each system's slot adds its own
// handle and paths and clears them in clearForUse().
struct OpenFileSlot {
  constexpr OpenFileSlot() = default;
  explicit constexpr OpenFileSlot(FileUse initialUse) : use(initialUse) {}

  FileUse use = FileUse::Free;
  IoCode writeFailure = kIoOk;  // the first failed write of a replacement
  bool durable = false;         // a replacement synced since its last write: its close syncs it no more

  [[nodiscard]] FileUse currentUse() const { return use; }
  void setUse(FileUse value) { use = value; }

  // Opened with create(), its new content waiting for the close.
  [[nodiscard]] bool awaitsClose() const {
    FileUse now = currentUse();
    return now == FileUse::Replacement || now == FileUse::Staged;
  }
};

// Slot is the system's slot: an OpenFileSlot with clearForUse() and
// standardStream(index).
template <typename Slot>
struct OpenFileSlots {
  Slot slots[kOpenFileSlots] = {Slot::standardStream(0), Slot::standardStream(1), Slot::standardStream(2)};

  // The slot of a handle in use, or nullptr.
  Slot* find(FileHandle handle) {
    if (handle < 0 || handle >= kOpenFileSlots) return nullptr;
    Slot& slot = slots[handle];
    return slot.currentUse() == FileUse::Free ? nullptr : &slot;
  }

  // A free slot for a named file, cleared, and its handle; nullptr when all
  // are taken.
  Slot* claim(FileHandle* handle) {
    for (int i = kStandardStreams; i < kOpenFileSlots; ++i) {
      if (slots[i].currentUse() == FileUse::Free) {
        slots[i].writeFailure = kIoOk;
        slots[i].durable = false;
        slots[i].clearForUse();
        *handle = i;
        return &slots[i];
      }
    }
    return nullptr;
  }
};

}  // namespace lark
