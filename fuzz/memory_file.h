// One file in memory for the reader fuzz targets, handed out in reads of the
// size the TextFile asks for; every file name opens it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "shared/platform/file_services.h"
#include "shared/text/text_file.h"

namespace lark::fuzzing {

class MemoryFile final : public FileServices {
 public:
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t delivered = 0;

  IoCode openExisting(const char* /*path*/, FileHandle* handle, ReadUse /*use*/ = ReadUse::AsItComes) override {
    delivered = 0;
    *handle = 3;
    return kIoOk;
  }
  IoCode create(const char* /*path*/, FileHandle* /*handle*/, FileHandle /*copyOf*/ = kNoHandle) override {
    return kAccessDenied;
  }
  IoCode read(FileHandle /*handle*/, std::uint8_t* buffer, std::size_t capacity, std::size_t* bytesRead) override {
    std::size_t n = size - delivered < capacity ? size - delivered : capacity;
    if (n > 0) std::memcpy(buffer, data + delivered, n);
    delivered += n;
    *bytesRead = n;
    return kIoOk;
  }
  IoCode write(FileHandle /*handle*/, const std::uint8_t* /*bytes*/, std::size_t /*count*/) override { return kIoOk; }
  IoCode close(FileHandle /*handle*/, NewContent /*end*/ = NewContent::Keep,
               CommitPlan* /*pending*/ = nullptr) override {
    return kIoOk;
  }
  IoCode remove(const char* /*path*/, CommitPlan* /*pending*/ = nullptr) override { return kIoOk; }
  IoCode listDirectory(const char* /*path*/, NameVisitor& /*visitor*/) override { return kIoOk; }
  IoCode sync(FileHandle /*handle*/) override { return kIoOk; }
  // The open file is a regular one; of a path it cannot tell.
  IoCode examine(FileHandle handle, const char* path, PathAccess* facts) override {
    if (handle == kNoHandle) return FileServices::examine(handle, path, facts);
    *facts = openFileFacts(FileKind::Regular);
    return kIoOk;
  }
  Clock& clock() override { return clock_; }

  // Bytes the reader has taken out of the file so far.
  [[nodiscard]] std::size_t consumed(const TextFile& file) const { return delivered - (file.count - file.position); }

 private:
  std::uint16_t month_ = 1;  // the month its clock gives
  FixedClock clock_{month_};
};

// The fuzz targets' own assertion: any broken rule is a crash to report.
inline void require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace lark::fuzzing
