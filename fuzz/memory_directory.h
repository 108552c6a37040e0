// The cycle fuzzer's directory in memory: files by exact path, whose storage
// stays from one input to the next, so that a run allocates nothing once it
// has grown to the inputs' sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/platform/file_services.h"

namespace lark::fuzzing {

// More than a cycle ever holds: the settings, the database and its age
// files, sixteen messages, and what the programs write beside them.
inline constexpr int kMemoryFiles = 48;
inline constexpr int kMemoryHandles = 16;
inline constexpr std::size_t kMemoryPathCapacity = 127;
inline constexpr std::size_t kReservedContent = std::size_t{16} * 1024;

// A file's bytes, in storage that only grows. Not a std::string: the
// harness is compiled without coverage, which keeps the library's templates
// from being inlined into it, and every call to one out of line is traced
// as the programs' own code would be; these few steps are the harness's.
class Bytes {
 public:
  explicit Bytes(std::size_t room);
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  ~Bytes();

  void assign(const Bytes& other) { assign(other.data_, other.size_); }
  void assign(std::string_view bytes) { assign(bytes.data(), bytes.size()); }
  void assign(const char* bytes, std::size_t count);
  void append(const char* bytes, std::size_t count);
  void clear() { size_ = 0; }
  // Trades storage with other: both keep their room.
  void swap(Bytes& other);
  [[nodiscard]] bool operator==(const Bytes& other) const;
  [[nodiscard]] std::string_view view() const { return {data_, size_}; }
  [[nodiscard]] std::size_t size() const { return size_; }

 private:
  void makeRoom(std::size_t count);

  char* data_;
  std::size_t size_ = 0;
  std::size_t room_;
};

// The same bytes, compared without memcmp (see Bytes).
[[nodiscard]] bool sameText(std::string_view a, std::string_view b);

// Files as the programs see them: a file opened for writing replaces the
// old content at its close, and every write succeeds; a directory is
// the files whose path continues it after a backslash. Standard output is
// a character device, kept as the console; every other handle is a file.
class MemoryDirectory final : public FileServices {
 public:
  // With room in every file for what a cycle over an input of the fuzzer's
  // usual length writes (kReservedContent): an input that makes a file grow
  // allocates more than it frees, which has libFuzzer run it again looking
  // for a leak.
  MemoryDirectory();

  // From now on this holds the files and the month of other, with an empty
  // console and nothing open.
  void copyFrom(const MemoryDirectory& other);
  // No file, an empty console, nothing open.
  void clear();
  // Puts a file in place, or its new content.
  // REQUIRES: path fits kMemoryPathCapacity; a free file slot when it is new.
  void put(std::string_view path, std::string_view content);
  void erase(std::string_view path);
  // The content of the file, or nullptr when there is none.
  [[nodiscard]] const Bytes* find(std::string_view path) const;
  // The same files with the same contents.
  [[nodiscard]] bool sameFilesAs(const MemoryDirectory& other) const;
  [[nodiscard]] std::string_view console() const;

  // The month currentMonth() gives.
  std::uint16_t month = 1;
  FixedClock monthClock{month};  // gives month

  IoCode openExisting(const char* path, FileHandle* handle, ReadUse use = ReadUse::AsItComes) override;
  IoCode create(const char* path, FileHandle* handle, FileHandle copyOf = kNoHandle) override;
  IoCode read(FileHandle handle, std::uint8_t* buffer, std::size_t capacity, std::size_t* bytesRead) override;
  IoCode write(FileHandle handle, const std::uint8_t* bytes, std::size_t count) override;
  // Every file is written as it is: pending stays as it was.
  IoCode close(FileHandle handle, NewContent end = NewContent::Keep, CommitPlan* pending = nullptr) override;
  IoCode remove(const char* path, CommitPlan* pending = nullptr) override;
  IoCode listDirectory(const char* path, NameVisitor& visitor) override;
  IoCode sync(FileHandle /*handle*/) override { return kIoOk; }
  // Standard output is the console; every other file a regular one. Of a
  // path it cannot tell.
  IoCode examine(FileHandle handle, const char* path, PathAccess* facts) override {
    if (handle == kNoHandle) return FileServices::examine(handle, path, facts);
    *facts = openFileFacts(handle == standardOutput() ? FileKind::CharacterDevice : FileKind::Regular);
    return kIoOk;
  }
  Clock& clock() override { return monthClock; }

 private:
  static constexpr std::size_t kNoDirectory = static_cast<std::size_t>(-1);
  struct File {
    [[nodiscard]] bool isNamed(std::string_view name, std::uint64_t nameKey) const;

    char path[kMemoryPathCapacity + 1] = {};
    std::size_t pathLength = 0;
    std::size_t directoryLength = kNoDirectory;  // up to the last backslash
    std::uint64_t key = 0;                       // of the path, to compare names by
    std::uint64_t directoryKey = 0;              // of the path up to the last backslash
    bool present = false;                        // a slot may name a file being created that is not there yet
    Bytes content{kReservedContent};
  };
  struct Handle {
    FileHandle number = kNoHandle;  // kNoHandle: the slot is free
    int file = 0;
    bool writing = false;
    std::size_t position = 0;         // reading: bytes handed out
    Bytes written{kReservedContent};  // writing: the content that replaces the file's at the close
  };

  [[nodiscard]] int slotOf(std::string_view path) const;  // -1 when no slot names it
  int slotFor(std::string_view path);                     // the name's, or a free one; -1 when full
  Handle* handleOf(FileHandle handle);
  IoCode open(std::string_view path, bool writing, FileHandle* handle);

  File files_[kMemoryFiles];
  int named_ = 0;  // the slots from 0 up to this one may hold a name
  Handle handles_[kMemoryHandles];
  FileHandle nextHandle_ = 3;  // never given twice in a run, so a stale handle finds nothing
  Bytes console_{kReservedContent};
};

}  // namespace lark::fuzzing
