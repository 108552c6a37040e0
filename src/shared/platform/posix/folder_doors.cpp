// Opening a file relative to the kept descriptor of its folder, and the
// keeping of those descriptors.
#include "shared/platform/posix/folder_doors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shared/platform/posix/posix_calls.h"
#include "shared/platform/posix/symbolic_links.h"

namespace lark {

namespace {

// A door only finds names: it needs search permission on the folder, not
// read permission, where the system can open a folder for that alone.
#if defined(O_PATH)
constexpr int kDoorFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int kDoorFlags = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kDoorFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Closes fd without changing errno.
void closeKeepingErrno(int fd) {
  const int error = errno;
  ::close(fd);
  errno = error;
}

// The folder part of a path whose last name starts at `start` (> 0), as
// the kernel reads it: "a/b/" is "a/b", "/" stays "/".
std::string_view folderBefore(std::string_view path, std::size_t start) {
  std::string_view dir = path.substr(0, start);
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  return dir;
}

}  // namespace

FolderDoors::Door* FolderDoors::find(std::string_view dir) {
  if (dir.empty()) return nullptr;
  // The ten mail folders differ in their last character: it is compared
  // before the whole paths are.
  for (Door& door : doors_) {
    if (door.used && door.length == dir.size() && door.path[door.length - 1] == dir.back() &&
        std::string_view(door.path, door.length) == dir) {
      return &door;
    }
  }
  return nullptr;
}

int FolderDoors::sealedDoor(std::string_view dir) {
  if (const Door* kept = find(dir)) return kept->fd;
  if (dir.empty() || dir.size() >= kDoorPathLength) return -1;
  const int error = errno;
  char path[kDoorPathLength + 1];
  std::memcpy(path, dir.data(), dir.size());
  path[dir.size()] = '\0';
  int fd = retryOnSignal([&] { return ::open(path, kDoorFlags); });
  if (fd < 0) {  // not kept: the folder may yet come, and the open by path says why not
    errno = error;
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || !sealedFolder(info.st_mode) ||
      !mayTrustFolderOwner(info.st_uid)) {
    ::close(fd);
    fd = -1;  // kept as a folder whose files are opened by their paths
  }
  Door& door = doors_[nextPlace_];
  nextPlace_ = (nextPlace_ + 1) % kMaxDoors;
  if (door.used && door.fd >= 0) ::close(door.fd);
  std::memcpy(door.path, dir.data(), dir.size());
  door.length = static_cast<std::uint8_t>(dir.size());
  door.fd = fd;
  door.used = true;
  errno = error;
  return fd;
}

void FolderDoors::closeAll() {
  for (Door& door : doors_) {
    if (door.used && door.fd >= 0) closeKeepingErrno(door.fd);
    door.used = false;
    door.fd = -1;
  }
  nextPlace_ = 0;
}

int openThroughTrustedLinks(FailedCallNote& note, const PosixPath& path, int flags) {
  return openThroughTrustedLinks(note, path, flags, [](const char* name, int all) {
    return retryOnSignal([&] { return ::open(name, all | O_CLOEXEC | O_NOCTTY); });
  });
}

// Why the open comes before the judgement here, where openThroughTrustedLinks
// looks first: in a sealed folder nothing that can stand at a name makes the
// open itself do harm. A symbolic link is refused by O_NOFOLLOW (ELOOP)
// before anything behind it is reached, and is then walked by hand under the
// link rules. A pipe cannot hold the open (O_NONBLOCK), and the fstat refuses
// one of an owner not trusted before a byte is read. A device node is the one
// thing whose open may act. Only a user with the privilege to make device
// nodes (root) can make one; anyone else can bring one to a name only as a
// symbolic link (refused as above) or as a hard link, and in a sealed folder
// nobody but a trusted user may add a name at all. So a device this open
// reaches is one a trusted user put there, and the fstat still refuses it
// when its owner is not trusted. In a folder that others may write, a device
// they linked in must not be opened at all: there the judgement comes first.
int openForReadingThroughDoor(FolderDoors& doors, FailedCallNote& note, const PosixPath& path, int flags,
                              bool* regular) {
  *regular = false;
  const std::size_t start = lastComponentStart(path.view());
  const std::string_view name = path.view().substr(start);
  if (start == 0 || name.empty() || name == "." || name == "..") return openThroughTrustedLinks(note, path, flags);
  const int door = doors.sealedDoor(folderBefore(path.view(), start));
  if (door < 0) return openThroughTrustedLinks(note, path, flags);
  const int fd =
      retryOnSignal([&] { return ::openat(door, path.c_str() + start, flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY); });
  if (fd < 0) return errno == ELOOP ? openThroughTrustedLinks(note, path, flags) : -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    closeKeepingErrno(fd);
    return -1;
  }
  LinkWalkEnd opened;
  opened.seen = true;
  opened.mode = info.st_mode;
  opened.owner = info.st_uid;
  if (mayOpen(note, path, opened)) {
    *regular = S_ISREG(info.st_mode);
    return fd;
  }
  ::close(fd);
  errno = EACCES;
  return -1;
}

}  // namespace lark
