// FileServicesWrapper: services that hand every call to other services, for
// those that change a few calls and keep the rest (the dry run, test doubles).
#pragma once

#include "shared/platform/file_services.h"

namespace lark {

// Every call goes to inner, unchanged; a derived class overrides only what
// it does otherwise. A new call of FileServices is forwarded here, once.
class FileServicesWrapper : public FileServices {
 public:
  // Changes files when inner does; keeps the journal's steps inner keeps.
  explicit FileServicesWrapper(FileServices& inner) : FileServicesWrapper(inner, inner.changesFiles()) {}

  IoCode openExisting(const char* path, FileHandle* handle, ReadUse use = ReadUse::AsItComes) override;
  IoCode create(const char* path, FileHandle* handle, FileHandle copyOf = kNoHandle) override;
  IoCode read(FileHandle handle, std::uint8_t* buffer, std::size_t capacity, std::size_t* bytesRead) override;
  IoCode write(FileHandle handle, const std::uint8_t* bytes, std::size_t count) override;
  IoCode close(FileHandle handle, NewContent end = NewContent::Keep, CommitPlan* pending = nullptr) override;
  IoCode remove(const char* path, CommitPlan* pending = nullptr) override;
  IoCode listDirectory(const char* path, NameVisitor& visitor) override;
  IoCode sync(FileHandle handle) override;
  IoCode setupLock(SetupLockUse use, const char* databasePath, SetupLockAttempt* attempt) override;
  Clock& clock() override;
  IoCode changeWorkingDirectory(const char* path) override;
  IoCode examine(FileHandle handle, const char* path, PathAccess* facts) override;

 protected:
  FileServicesWrapper(FileServices& inner, bool changesFiles) : FileServices(changesFiles), inner_(inner) {
    standOver(inner);
  }

  [[nodiscard]] FileServices& inner() const { return inner_; }

 private:
  FileServices& inner_;
};

}  // namespace lark
