// The file services of a dry run: the whole run takes place, with its whole
// report, but no file is created, changed or deleted. Files are read from
// the services below until the run writes them; what it writes is held in
// fixed memory and read back from there, so a run that reads what it wrote
// earlier (a backup, a scratch file) sees it; a deletion is only remembered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "shared/platform/file_services_wrapper.h"
#include "shared/text/text_file.h"

namespace lark {

// The line every end of a dry run adds to the console.
inline constexpr std::string_view kDryRunNote = "*** Dry run: no file was created, changed or deleted.";

inline constexpr std::size_t kDryRunBlockSize = 4096;
inline constexpr std::size_t kDryRunBlocks = 2048;  // 8 MiB for what one run writes
inline constexpr int kDryRunFiles = 32;
inline constexpr int kDryRunHandles = 16;

// Where the written files lie: blocks chained by number (1 and up, 0 for
// none). Its tables are zero when unused, so it can sit in static storage.
struct DryRunStore {
  struct Content {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::size_t size = 0;
  };
  struct File {  // a name the run wrote or deleted
    char path[kFileNameCapacity + 1] = {};
    bool deleted = false;
    Content content;
  };
  struct Handle {  // an open held file
    bool inUse = false;
    bool writing = false;
    int file = 0;                           // reading: the index of its File
    char path[kFileNameCapacity + 1] = {};  // writing: the name it replaces at the close
    Content content;                        // reading: what it reads; writing: what it wrote
    std::size_t position = 0;               // reading: bytes handed out
    std::uint32_t block = 0;                // reading: the block holding position
    IoCode failure = kIoOk;                 // writing: the first failed write
  };

  // The blocks and their chain are left as the storage holds them: a block
  // is written before it is read and its link set when it is handed out,
  // and clearing them would touch all 8 MiB (the whole peak memory of a
  // run) at the start of every run, dry or not.
  std::uint8_t blocks[kDryRunBlocks][kDryRunBlockSize];  // NOLINT(cppcoreguidelines-pro-type-member-init)
  std::uint32_t nextBlock[kDryRunBlocks];                // NOLINT(cppcoreguidelines-pro-type-member-init)
  std::uint32_t freeBlocks = 0;                          // a chain of blocks given back
  std::uint32_t usedBlocks = 0;                          // blocks 1 to usedBlocks have been handed out
  File files[kDryRunFiles] = {};
  int filesInUse = 0;  // files[0] to files[filesInUse - 1]: a name is never given back within a run
  Handle handles[kDryRunHandles] = {};
};

// Over the services below, which keep every call a dry run does not change:
// the directories as they are (the run writes no file where it looks for
// names, the mail tree), the lock, the journal, the clock, standard error.
class DryRunServices final : public FileServicesWrapper {
 public:
  // Starts with nothing held: the store's tables are cleared (its blocks
  // need not be). A write that finds the store full says so in run's note.
  DryRunServices(FileServices& below, DryRunStore& store, Run& run);

  IoCode openExisting(const char* path, FileHandle* handle, ReadUse use = ReadUse::AsItComes) override;
  // A copy held in memory has no mode to take: copyOf changes nothing.
  IoCode create(const char* path, FileHandle* handle, FileHandle copyOf = kNoHandle) override;
  IoCode read(FileHandle handle, std::uint8_t* buffer, std::size_t capacity, std::size_t* bytesRead) override;
  IoCode write(FileHandle handle, const std::uint8_t* bytes, std::size_t count) override;
  // A file held in memory leaves nothing waiting: pending is passed on only
  // for the files below.
  IoCode close(FileHandle handle, NewContent end = NewContent::Keep, CommitPlan* pending = nullptr) override;
  // Only remembered, at once: nothing is left waiting in pending.
  IoCode remove(const char* path, CommitPlan* pending = nullptr) override;
  IoCode sync(FileHandle handle) override;
  // A file held in memory is a regular file; paths are examined below.
  IoCode examine(FileHandle handle, const char* path, PathAccess* facts) override;
  // Every end of the process passes here with Release, as the run's last
  // call: what the run still holds is dropped, and the console gets
  // kDryRunNote. Take and Look go to the services below.
  IoCode setupLock(SetupLockUse use, const char* databasePath, SetupLockAttempt* attempt) override;

 private:
  DryRunStore::Handle* held(FileHandle handle);
  [[nodiscard]] const DryRunStore::Handle* held(FileHandle handle) const;
  DryRunStore::File* findFile(const char* path);
  DryRunStore::File* fileFor(const char* path);  // found, or a new record
  DryRunStore::Handle* claimHandle(FileHandle* handle);
  std::uint32_t takeBlock();
  void release(DryRunStore::Content& content);
  void releaseUnlessRead(DryRunStore::File& file);
  IoCode commit(DryRunStore::Handle& slot);

  DryRunStore& store_;
  Run& run_;
  bool noted_ = false;
};

// What a dry run holds beside its run: main keeps it in static storage
// with the run.
struct DryRunState {
  DryRunStore store;
  std::optional<DryRunServices> services;
};

// Puts a dry run's services over the run's own, for the rest of the run.
void startDryRun(Run& run, DryRunState& dryRun);

}  // namespace lark
