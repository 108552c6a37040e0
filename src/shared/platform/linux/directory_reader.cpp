// The system calls behind readDirectory on Linux: getdents64, which only
// Linux has, into the caller's block.
#include "shared/platform/posix/directory_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shared/platform/posix/posix_calls.h"

namespace lark {

// Entries are read in blocks from a descriptor and decoded in place, so the block needs the
// alignment of the entry type its bytes are cast to.
static_assert(alignof(DirectoryBlock) >= alignof(struct dirent64), "the block holds dirent64 entries");

int openDirectory(const char* dir) {
  return retryOnSignal([&] { return ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
}

long readDirectoryBlock(int fd, DirectoryBlock& block) {
  return retryOnSignal([&] { return static_cast<long>(::getdents64(fd, block.bytes, sizeof block.bytes)); });
}

void closeDirectory(int fd) {
  // close may overwrite errno, which would hide an earlier failure from the caller.
  int saved = errno;
  ::close(fd);
  errno = saved;
}

// The name points into the block, so it lasts only until the block is refilled. An entry of 32
// bytes at offset 24 sets *next to 56.
std::string_view entryName(const DirectoryBlock& block, long offset, long* next) {
  const auto* entry = reinterpret_cast<const struct dirent64*>(block.bytes + offset);
  *next = offset + entry->d_reclen;
  return {entry->d_name, std::strlen(entry->d_name)};
}

}  // namespace lark
