// An in-memory FileServices for tests: files are strings by exact path, every
// call is recorded, and any call can be made to fail with a chosen code.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shared/platform/file_services.h"

namespace lark::testing {

enum class Call { OpenExisting, Create, Read, Write, Close, Abandon, Remove, ListDirectory, Sync };

struct CallRecord {
  Call call;
  std::string path;        // the file the call was about ("<stdin>", "<stdout>" for the streams)
  std::size_t bytes = 0;   // asked for (Read) or passed (Write)
  std::size_t result = 0;  // bytes delivered (Read)
};

class FakeFileServices final : public FileServices {
 public:
  FakeFileServices() = default;  // a Run is built over it: Run run{fake};

  // Committed content of the files, by exact path.
  std::map<std::string, std::string> files;
  std::set<std::string> readOnly;  // create() and remove() refuse these with 5
  std::set<std::string> devices;   // character devices (written to directly; a whole-file read refused)
  std::string standardInputText;
  std::string standardOutputText;
  // Lines ended by "\n" on every system; writes here are neither recorded
  // nor failed, as they are the messages of a stop, not a file's.
  std::string standardErrorText;
  bool standardOutputIsDevice = true;
  // The month currentMonth() gives: tests set it rather than read the clock.
  std::uint16_t month = 1;
  FixedClock monthClock{month};  // gives month

  std::vector<CallRecord> calls;

  // The nth call of that kind from now on (1 = the next one) fails with code.
  void failOn(Call call, IoCode code, int nth = 1);
  // The nth write from now on accepts one byte less than it is given: a
  // disk file then reports 101, a device reports success.
  void shortWriteOn(int nth = 1);

  // What the calls did, for assertions.
  [[nodiscard]] int count(Call call) const;
  [[nodiscard]] std::vector<std::size_t> writeSizes(const std::string& path) const;
  [[nodiscard]] int openHandles() const { return static_cast<int>(open_.size()); }

  IoCode openExisting(const char* path, FileHandle* handle, ReadUse use = ReadUse::AsItComes) override;
  IoCode create(const char* path, FileHandle* handle, FileHandle copyOf = kNoHandle) override;
  IoCode read(FileHandle handle, std::uint8_t* buffer, std::size_t capacity, std::size_t* bytesRead) override;
  IoCode write(FileHandle handle, const std::uint8_t* bytes, std::size_t count) override;
  // Recorded as Call::Abandon when the new content is abandoned.
  // Every file is written as it is: pending stays as it was.
  IoCode close(FileHandle handle, NewContent end = NewContent::Keep, CommitPlan* pending = nullptr) override;
  IoCode remove(const char* path, CommitPlan* pending = nullptr) override;
  // The names after path + "\\" of the files held, as a directory of them;
  // any path lists, possibly as empty.
  IoCode listDirectory(const char* path, NameVisitor& visitor) override;
  IoCode sync(FileHandle handle) override;
  // The standard streams are a device while standardOutputIsDevice; an
  // open file is one when its path is among devices, else a regular file.
  // Of a path it cannot tell.
  IoCode examine(FileHandle handle, const char* path, PathAccess* facts) override;
  Clock& clock() override { return monthClock; }

 private:
  struct OpenFile {
    std::string path;
    bool writing = false;
    std::size_t readPosition = 0;
    std::string written;  // replaces the committed content at close
    IoCode failedWrite = kIoOk;
  };

  IoCode injected(Call call);
  [[nodiscard]] std::string pathOf(FileHandle handle) const;
  void record(Call call, const std::string& path, std::size_t bytes = 0);

  std::map<FileHandle, OpenFile> open_;
  FileHandle nextHandle_ = 3;
  std::size_t stdinPosition_ = 0;
  std::map<Call, std::vector<std::pair<int, IoCode>>> failures_;  // countdown, code
  std::vector<int> shortWrites_;                                  // countdowns
};

}  // namespace lark::testing
