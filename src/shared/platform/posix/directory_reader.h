// Reading the names in a directory without the heap, into a block that the
// caller owns. opendir allocates, so each system gives the three calls below
// in its own folder (linux/: getdents64); this header is all posix/ sees.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace lark {

// Room for the entries one system call reads; 8-aligned, as an entry is.
struct DirectoryBlock {
  static constexpr std::size_t kSize = std::size_t{32} * 1024;
  alignas(8) char bytes[kSize] = {};
};

// Calls visit(name) for every entry but "." and "..", until it returns
// false. Gives 0, or the errno that stopped the reading.
template <typename Visit>
int readDirectory(const char* dir, DirectoryBlock& block, Visit visit);

// The system calls behind it. openDirectory gives a descriptor or -1;
// readDirectoryBlock reads the next entries into the block and gives the
// bytes read, 0 at the end or -1; entryName decodes the entry at offset and
// sets *next to the one after it; closeDirectory keeps errno.
int openDirectory(const char* dir);
long readDirectoryBlock(int fd, DirectoryBlock& block);
void closeDirectory(int fd);
std::string_view entryName(const DirectoryBlock& block, long offset, long* next);

template <typename Visit>
int readDirectory(const char* dir, DirectoryBlock& block, Visit visit) {
  int fd = openDirectory(dir);
  if (fd < 0) return errno;
  for (;;) {
    long size = readDirectoryBlock(fd, block);
    if (size <= 0) {
      int error = size < 0 ? errno : 0;
      closeDirectory(fd);
      return error;
    }
    for (long offset = 0; offset < size;) {
      std::string_view name = entryName(block, offset, &offset);
      if (name == "." || name == "..") continue;
      if (!visit(name)) {
        closeDirectory(fd);
        return 0;
      }
    }
  }
}

}  // namespace lark
