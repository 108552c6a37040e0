// SystemCommitFiles: the file steps of a commit on the system the build is
// for, written once: a copy into a file where it stands, the journal put in
// place, read back and removed. Each system gives the calls in `sys` below
// (posix/posix_commit_files.cpp, win32/win32_commit_files.cpp), on the
// journal's paths: POSIX paths, or UTF-8 on Windows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/platform/commit_runner.h"
#include "shared/platform/file_description.h"
#if defined(_WIN32)
#include "shared/platform/win32/win32_commit_files.h"
#else
#include "shared/platform/posix/posix_commit_files.h"
#endif

namespace lark {

class SystemCommitFiles final : public CommitFiles {
 public:
  explicit constexpr SystemCommitFiles(SystemNames& names) : names_(names) {}

  [[nodiscard]] bool holdsNewContent(const char* from, const char* to) override;
  IoCode move(const char* from, const char* to) override;
  IoCode copyInto(const char* from, const char* to) override;
  IoCode erase(const char* path) override;
  [[nodiscard]] bool shareDirectory(const char* first, const char* second) override;
  IoCode writeJournal(const char* bytes, std::size_t length) override;
  IoCode readJournal(char* bytes, std::size_t capacity, std::size_t* length, JournalDoubt* doubt) override;
  void addSpellings(const char* path, JournalScope& scope) override;
  std::size_t takeFailureWords(char* out, std::size_t capacity) override;

 private:
  static constexpr std::size_t kCopyBlock = 4096;

  IoCode syncDirectoryNow(const char* path) override;

  SystemNames& names_;
  std::uint8_t copyBuffer_[kCopyBlock] = {};
};

// The system's calls behind the steps, through the door of the services
// whose commit they make (`names`): those that add or remove a name tell
// it, and a failure is noted there for the message of the stop. Each gives
// 0 or the code of the failure.
namespace sys {

// As CommitFiles::holdsNewContent, judged by the system's own rules.
[[nodiscard]] bool holdsNewContent(const char* from, const char* to);
// Renames from over to, replacing it, durably where the system does so.
IoCode renameOver(SystemNames& names, const char* from, const char* to);
// Deletes the file; one that is gone already counts as deleted.
IoCode erase(SystemNames& names, const char* path);
IoCode syncDirectoryOf(SystemNames& names, const char* path);
[[nodiscard]] bool shareDirectory(const char* first, const char* second);

// The source of a copy (never through a link), and its target opened for
// writing where it stands, made when missing.
IoCode openToCopyFrom(SystemNames& names, const char* path, SystemFile* file);
IoCode openToCopyInto(SystemNames& names, const char* path, SystemFile* file);
// What one call moves: *moved bytes, 0 read at the end.
IoCode read(SystemNames& names, SystemFile file, std::uint8_t* buffer, std::size_t capacity, std::size_t* moved);
IoCode write(SystemNames& names, SystemFile file, const std::uint8_t* bytes, std::size_t count, std::size_t* moved);
// Cuts the file at length bytes.
IoCode cut(SystemNames& names, SystemFile file, std::uint64_t length);
IoCode sync(SystemNames& names, SystemFile file);
IoCode close(SystemNames& names, SystemFile file);
void closeQuietly(SystemFile file);

// The journal's temporary beside its name, open for writing: on a failure
// nothing is left of it.
IoCode createJournalTemporary(SystemNames& names, SystemFile* file, SystemPath* name);
// Renames the written temporary to the journal's name, durably.
IoCode putJournalInPlace(SystemNames& names, const SystemPath& temporary);
void removeTemporary(SystemNames& names, const SystemPath& temporary);
// Opens the journal itself, not what a link leads to. A failed open may
// come with a doubt (a link that cannot be opened).
IoCode openJournal(SystemNames& names, SystemFile* file, JournalDoubt* doubt);
// Describes the open file; false when the system cannot say.
[[nodiscard]] bool describe(SystemFile file, FileDescription* description);
// As CommitFiles::addSpellings: the path as the system's services spell it.
void addJournalSpellings(SystemNames& names, const char* path, JournalScope& scope);

// The system call whose failure a call through these names gave back last,
// and the system's reason ("ftruncate failed: Operation not permitted
// (EPERM)"), written to out (at most capacity characters, their number
// given back; 0 when none is known). Taken once.
std::size_t takeFailedCallWords(SystemNames& names, char* out, std::size_t capacity);

}  // namespace sys

}  // namespace lark
