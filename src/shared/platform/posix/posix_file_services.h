// The file services on a POSIX system: DOS paths looked up without regard
// to case, errno turned into I/O codes, and rewrites that replace a file
// only once its new content is complete and on the disk. An object owns
// what it keeps between calls (its open files, its directory listings, the
// plan of its commit), all in fixed storage: a new one starts afresh.
#pragma once

#include <cstdint>

#include "shared/platform/file_services.h"
#include "shared/platform/posix/directory_cache.h"
#include "shared/platform/posix/open_file_table.h"
#include "shared/platform/posix/posix_commit_files.h"

namespace lark {

class PosixFileServices final : public FileServices {
 public:
  [[nodiscard]] FileHandle standardInput() const override { return 0; }
  [[nodiscard]] FileHandle standardOutput() const override { return 1; }

  IoCode openExisting(const char* path, FileHandle* handle) override;
  IoCode create(const char* path, FileHandle* handle) override;
  IoCode read(FileHandle handle, std::uint8_t* buffer, std::size_t capacity, std::size_t* bytesRead) override;
  IoCode write(FileHandle handle, const std::uint8_t* bytes, std::size_t count) override;
  IoCode close(FileHandle handle) override;
  IoCode closeTogether(FileHandle first, FileHandle second, const char* consumed) override;
  void abandon(FileHandle handle) override;
  IoCode remove(const char* path) override;
  IoCode rename(const char* from, const char* to) override;
  IoCode listDirectory(const char* path, NameVisitor& visitor) override;
  IoCode sync(FileHandle handle) override;
  [[nodiscard]] bool isCharacterDevice(FileHandle handle) const override;
  void abandonAll() override;
  IoCode tryLockSetup(bool* heldElsewhere) override;
  void pause(std::uint32_t milliseconds) override;
  InterruptedCommit findInterruptedCommit(IoCode* code) override;
  IoCode finishInterruptedCommit() override;
  void writeErrorLine(std::string_view text) override;  // *_file_report.cpp
  std::size_t systemPath(const char* path, char* out, std::size_t capacity) override;
  [[nodiscard]] std::uint16_t currentMonth() const override;  // posix_clock.cpp
  IoCode changeWorkingDirectory(const char* path) override;   // posix_working_directory.cpp

  // How many times a directory has been read from the disk for a lookup.
  [[nodiscard]] std::uint64_t directoryListings() const { return listings_.listingsRead(); }

 private:
  OpenFileTable files_;
  DirectoryCache listings_;
  PosixCommitFiles commitFiles_{listings_};
};

}  // namespace lark
