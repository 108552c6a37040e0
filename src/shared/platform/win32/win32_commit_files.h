// The file steps of a commit on Windows: move with write-through, copy into
// a file where it stands, delete, and the journal beside the working files.
// The journal holds paths as UTF-8; the steps take them back to UTF-16.
// Part of the Win32 services: the plan of the commit under way is theirs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/platform/commit_runner.h"
#include "shared/platform/win32/win32_path.h"

namespace lark {

class Win32CommitFiles final : public CommitFiles {
 public:
  constexpr Win32CommitFiles() = default;

  [[nodiscard]] bool holdsNewContent(const char* from, const char* to) override;
  IoCode move(const char* from, const char* to) override;
  IoCode copyInto(const char* from, const char* to) override;
  IoCode erase(const char* path) override;
  IoCode syncDirectoryOf(const char* path) override;
  IoCode writeJournal(const char* bytes, std::size_t length) override;
  IoCode readJournal(char* bytes, std::size_t capacity, std::size_t* length, JournalDoubt* doubt) override;
  IoCode removeJournal() override;

  // The plan of the one commit under way (or found), in fixed storage.
  CommitPlan& plan() { return plan_; }

 private:
  static constexpr std::size_t kCopyBlock = 4096;

  CommitPlan plan_;
  std::uint8_t copyBuffer_[kCopyBlock] = {};
};

}  // namespace lark
