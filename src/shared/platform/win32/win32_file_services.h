// The file services on Windows: paths go to the Win32 calls as they stand
// (backslashes, drive letters and case-blind names are native there),
// GetLastError is turned into I/O codes, and rewrites replace a file only
// once its new content is complete and flushed.
#pragma once

#include <cstdint>

#include "shared/platform/file_services.h"
#include "shared/platform/win32/win32_open_files.h"

namespace lark {

class Win32FileServices final : public FileServices {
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
  [[nodiscard]] std::uint16_t currentMonth() const override;  // win32_clock.cpp
  IoCode changeWorkingDirectory(const char* path) override;   // win32_working_directory.cpp

 private:
  Win32OpenFileTable files_;
};

}  // namespace lark
