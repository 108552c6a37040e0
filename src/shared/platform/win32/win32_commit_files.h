// The file steps of a commit on Windows: move with write-through, copy into
// a file where it stands, delete, and the journal beside the working files.
// The journal holds paths as UTF-8; the steps take them back to UTF-16.
#pragma once

#include <cstddef>

#include "shared/platform/commit_runner.h"
#include "shared/platform/win32/win32_paths.h"

namespace lark {

class Win32CommitFiles final : public CommitFiles {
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

Win32CommitFiles& win32CommitFiles();

// The commit plan of the one commit under way (or found), in fixed storage.
CommitPlan& win32CommitPlan();

// The UTF-8 form of a path, NUL-terminated, for the journal; false when it
// does not fit.
bool journalPathOf(const WidePath& path, char* out, std::size_t capacity);

}  // namespace lark
