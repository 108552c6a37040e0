// The file steps of a commit on POSIX: rename, copy into a file in place,
// delete, each made durable with fsync of the file and of its directory,
// and the journal beside the working files. Part of the POSIX services: the
// plan of the commit under way is theirs, and the steps that add or remove
// a name go through their door to case-blind names.
#pragma once

#include <cstdint>

#include "shared/platform/commit_runner.h"
#include "shared/platform/posix/case_blind_names.h"
#include "shared/platform/posix/posix_path.h"

namespace lark {

class PosixCommitFiles final : public CommitFiles {
 public:
  explicit constexpr PosixCommitFiles(CaseBlindNames& names) : names_(names) {}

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

  CaseBlindNames& names_;
  CommitPlan plan_;
  std::uint8_t copyBuffer_[kCopyBlock] = {};
};

}  // namespace lark
