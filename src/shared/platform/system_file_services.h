// SystemFileServices: the file services of the system the build is for,
// declared once for every system. What they do alike on every system is
// written once (system_file_services.cpp); each system's folder defines the
// system calls below. What an object keeps between calls is its
// SystemFileState (system_file_state.h).
#pragma once

#include <cstdint>

#include "shared/platform/file_services.h"
#include "shared/platform/system_file_state.h"

namespace lark {

struct RewriteTarget;

// The system's clock: its local date and its waits (*_clock.cpp).
class SystemClock final : public Clock {
 public:
  [[nodiscard]] std::uint16_t currentMonth() const override;
  void pause(std::uint32_t milliseconds) override;
};

class SystemFileServices final : public FileServices {
 public:
  constexpr SystemFileServices() : FileServices(*this) {}

  IoCode openExisting(const char* path, FileHandle* handle, ReadUse use = ReadUse::AsItComes) override;
  IoCode create(const char* path, FileHandle* handle, FileHandle copyOf = kNoHandle) override;
  IoCode read(FileHandle handle, std::uint8_t* buffer, std::size_t capacity, std::size_t* bytesRead) override;
  IoCode write(FileHandle handle, const std::uint8_t* bytes, std::size_t count) override;
  IoCode close(FileHandle handle, NewContent end = NewContent::Keep, CommitPlan* pending = nullptr) override;
  IoCode remove(const char* path, CommitPlan* pending = nullptr) override;
  IoCode listDirectory(const char* path, NameVisitor& visitor) override;
  IoCode sync(FileHandle handle) override;
  IoCode setupLock(SetupLockUse use, const char* databasePath,
                   SetupLockAttempt* attempt) override;  // system_setup_lock.cpp
  Clock& clock() override { return clock_; }
  IoCode changeWorkingDirectory(const char* path) override;  // *_working_directory.cpp
  IoCode examine(FileHandle handle, const char* path, PathAccess* facts) override;

  [[nodiscard]] const SystemFileState& state() const { return state_; }

 private:
  friend class FileServices;  // asks pathForSystem, for systemPath(), and gives commitFiles()

  // The path the system is asked for when a call names path: what
  // systemPath() gives over these services (*_file_report.cpp).
  std::size_t pathForSystem(const char* path, char* out, std::size_t capacity);

  // examine() of a path (*_access.cpp).
  IoCode examinePath(const char* path, PathAccess* access);

  // The system's own calls behind the members above, on a slot of the open
  // files. openForReading opens the file as the slot's own (for a
  // whole-file read, a regular file only); examineTarget
  // finds the file that create() names and tells what stands there, for
  // startRewrite (rewrite_choice.h) to choose how it is written. readSome and
  // writeSome move what one call moves; flushToDisk syncs (a device with
  // nothing to sync gives 0); closeSystemFile closes a slot's file for good.
  IoCode openForReading(const char* path, SystemOpenFile& slot, ReadUse use);
  IoCode examineTarget(const char* path, SystemOpenFile& slot, RewriteTarget* target);
  IoCode readSome(FileHandle handle, std::uint8_t* buffer, std::size_t capacity, std::size_t* bytesRead);
  IoCode writeSome(FileHandle handle, const std::uint8_t* bytes, std::size_t count, std::size_t* taken);
  // False once a stop has been requested and the handle is a pipe or the
  // like that might keep the stop's own text waiting.
  [[nodiscard]] bool mayWaitToWrite(FileHandle handle) const;
  IoCode flushToDisk(FileHandle handle);
  static IoCode closeSystemFile(SystemOpenFile& slot);
  // The parts of the setup lock taken or looked at, one attempt
  // (system_setup_lock.cpp).
  IoCode attemptSetupLock(const char* databasePath, SetupLockUse use, SetupLockAttempt* attempt);
  // From now on the files that create() makes anew (not those it rewrites)
  // are readable by no more users than the file at databasePath is
  // (*_file_modes.cpp; none on Windows, where a new file takes its access
  // from its directory).
  void followPrivacyOf(const char* databasePath);
  // The file being written on target, just made by create(), takes the
  // permission bits of the file open for reading on source
  // (*_file_modes.cpp; nothing to take on Windows).
  void giveModeOf(FileHandle source, FileHandle target);
  // The close of a file whose new content waits in a temporary: made
  // durable, then left in pending, or (pending null) put in place as a
  // commit of its own (commit_runner.h). Frees the slot.
  IoCode closeReplacement(SystemOpenFile& slot, CommitPlan* pending);
  // The deletion of the file found at path, added to the plan.
  static IoCode planDeletion(CommitPlan& plan, const SystemPath& path);

  // Code, with the words of the system call that failed or of what was
  // refused (sys::takeFailedCallWords) noted for the message of the stop; a
  // step that went through forgets any.
  IoCode withCallWords(IoCode code);

  SystemFileState state_;
  SystemClock clock_;
};

// The services of the process, those platformFileServices() gives. A
// program's run in static storage is built over them as a constant, so
// that none of its pages is written before the run uses it: a run's fixed
// storage is some megabytes, most of them never needed.
extern SystemFileServices systemServices;

}  // namespace lark
