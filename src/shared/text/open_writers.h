// The handles a run has opened with create() and not yet closed: at a stop
// each is abandoned, so that every file being rewritten keeps its old
// content and no temporary stays behind.
#pragma once

#include <span>

#include "shared/platform/file_services.h"

namespace lark {

class OpenWriters {
 public:
  // More than any services keep open at once.
  static constexpr int kCapacity = 32;

  // False when the table is full: the file is then not to be written.
  [[nodiscard]] bool add(FileHandle handle) {
    if (count_ == kCapacity) return false;
    handles_[count_++] = handle;
    return true;
  }
  // The handle's use has ended (closed or abandoned); a handle not held is
  // passed over.
  void drop(FileHandle handle) {
    for (int i = 0; i < count_; ++i) {
      if (handles_[i] == handle) {
        handles_[i] = handles_[--count_];
        return;
      }
    }
  }
  // Ends the use of every handle held, dropping what each has written.
  void abandonAll(FileServices& services) {
    while (count_ > 0) services.close(handles_[--count_], NewContent::Abandon);
  }

 private:
  FileHandle handles_[kCapacity] = {};
  int count_ = 0;
};

}  // namespace lark
