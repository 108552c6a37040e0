// Reading the names in a directory without the heap (opendir allocates;
// getdents64 reads into our own buffer).
#pragma once

#include <cerrno>
#include <string_view>

namespace lark {

// Calls visit(name) for every entry but "." and "..", until it returns
// false. Gives 0, or the errno that stopped the reading.
template <typename Visit>
int readDirectory(const char* dir, Visit visit);

// The system calls behind it. openDirectory gives a descriptor or -1;
// readDirectoryBlock reads the next entries into one static buffer and
// gives the bytes read, 0 at the end or -1; entryName decodes the entry at
// offset and sets *next to the one after it; closeDirectory keeps errno.
int openDirectory(const char* dir);
long readDirectoryBlock(int fd, const char** block);
void closeDirectory(int fd);
std::string_view entryName(const char* block, long offset, long* next);

template <typename Visit>
int readDirectory(const char* dir, Visit visit) {
  int fd = openDirectory(dir);
  if (fd < 0) return errno;
  for (;;) {
    const char* block = nullptr;
    long size = readDirectoryBlock(fd, &block);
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
