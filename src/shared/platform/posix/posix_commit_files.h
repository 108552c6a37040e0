// The file steps of a commit on POSIX: rename, copy into a file in place,
// delete, each made durable with fsync of the file and of its directory,
// and the journal beside the working files.
#pragma once

#include "shared/platform/commit_runner.h"
#include "shared/platform/posix/posix_path.h"

namespace lark {

class PosixCommitFiles final : public CommitFiles {
 public:
  [[nodiscard]] bool exists(const char* path) override;
  IoCode move(const char* from, const char* to) override;
  IoCode copyInto(const char* from, const char* to) override;
  IoCode erase(const char* path) override;
  IoCode syncDirectoryOf(const char* path) override;
  IoCode writeJournal(const char* bytes, std::size_t length) override;
  IoCode readJournal(char* bytes, std::size_t capacity, std::size_t* length) override;
  IoCode removeJournal() override;
};

PosixCommitFiles& posixCommitFiles();

// The commit plan of the one commit under way (or found), in fixed storage.
CommitPlan& posixCommitPlan();

}  // namespace lark
