// The system calls behind readDirectory.
#include "shared/platform/linux/directory_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shared/platform/posix/posix_calls.h"

namespace lark {

namespace {

alignas(struct dirent64) char entryBlock[32 * 1024];

}  // namespace

int openDirectory(const char* dir) {
  return retryOnSignal([&] { return ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
}

long readDirectoryBlock(int fd, const char** block) {
  *block = entryBlock;
  return retryOnSignal([&] { return static_cast<long>(::getdents64(fd, entryBlock, sizeof entryBlock)); });
}

void closeDirectory(int fd) {
  int saved = errno;
  ::close(fd);
  errno = saved;
}

std::string_view entryName(const char* block, long offset, long* next) {
  const auto* entry = reinterpret_cast<const struct dirent64*>(block + offset);
  *next = offset + entry->d_reclen;
  return {entry->d_name, std::strlen(entry->d_name)};
}

}  // namespace lark
