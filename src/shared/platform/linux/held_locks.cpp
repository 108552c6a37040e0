// The flocks held on Linux, from /proc/locks, which anyone may read: one
// line a lock, "ID: FLOCK  ADVISORY  WRITE PID MAJOR:MINOR:INODE 0 EOF"
// (major and minor in hex), and "ID: -> ..." for a process waiting for it.
#include "shared/platform/posix/held_locks.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "shared/platform/posix/posix_calls.h"

namespace lark {

namespace {

constexpr std::size_t kLineCapacity = 256;  // a line is under 100 bytes; longer ones are no flock's
constexpr std::size_t kTableCap = std::size_t{4} * 1024 * 1024;  // read no further than this

bool heldOnLine(std::string_view line, std::string_view place) {
  return line.find(" FLOCK ") != std::string_view::npos && line.find("->") == std::string_view::npos &&
         line.find(place) != std::string_view::npos;
}

}  // namespace

bool flockHeldOn(dev_t device, ino_t inode) {
  char place[64];
  const int length = std::snprintf(place, sizeof place, " %02x:%02x:%llu ", ::major(device), ::minor(device),
                                   static_cast<unsigned long long>(inode));
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof place) return false;
  const std::string_view sought(place, static_cast<std::size_t>(length));
  const int fd = retryOnSignal([] { return ::open("/proc/locks", O_RDONLY | O_CLOEXEC | O_NOCTTY); });
  if (fd < 0) return false;
  char chunk[4096];
  char line[kLineCapacity];
  std::size_t used = 0;
  bool overlong = false;
  bool held = false;
  std::size_t total = 0;
  while (!held && total < kTableCap) {
    const ssize_t got = retryOnSignal([&] { return ::read(fd, chunk, sizeof chunk); });
    if (got <= 0) break;
    total += static_cast<std::size_t>(got);
    for (ssize_t i = 0; i < got && !held; ++i) {
      const char c = chunk[i];
      if (c == '\n') {
        held = !overlong && heldOnLine(std::string_view(line, used), sought);
        used = 0;
        overlong = false;
      } else if (used < kLineCapacity) {
        line[used++] = c;
      } else {
        overlong = true;
      }
    }
  }
  ::close(fd);
  return held;
}

}  // namespace lark
