// The link walk behind followSymbolicLinks.
#include "shared/platform/posix/symbolic_links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shared/platform/posix/posix_error_codes.h"

namespace lark {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows in one lookup

// A regular file, a directory and a link (the open refuses it) are judged
// by the open; so is a name that is not there.
bool isOrdinary(mode_t mode) { return S_ISREG(mode) || S_ISDIR(mode) || S_ISLNK(mode); }
bool isOrdinary(const struct stat& info) { return isOrdinary(info.st_mode); }

// Whether the object of this type and owner may be used; a refusal is
// noted for the message of the stop it leads to.
bool judge(FailedCallNote& note, const PosixPath& path, mode_t type, uid_t owner) {
  if (mayTrustOwner(path, owner)) return true;
  note.refusedObjectOf(type, owner);
  return false;
}

}  // namespace

bool mayTrustOwner(const PosixPath& path, unsigned owner) {
  if (owner == ::geteuid() || owner == 0) return true;
  PosixPath directory;
  struct stat info {};
  return directoryOf(path.view(), &directory) && ::stat(directory.c_str(), &info) == 0 && info.st_uid == owner;
}

bool mayOpen(FailedCallNote& note, const PosixPath& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) != 0 || isOrdinary(info) || judge(note, path, info.st_mode, info.st_uid);
}

bool mayOpen(FailedCallNote& note, const PosixPath& path, const LinkWalkEnd& end) {
  return end.missing || isOrdinary(end.mode) || judge(note, path, end.mode, end.owner);
}

bool mayUseOpened(FailedCallNote& note, int fd, const PosixPath& path) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && (isOrdinary(info) || judge(note, path, info.st_mode, info.st_uid));
}

IoCode followSymbolicLinks(FailedCallNote& note, PosixPath* path) {
  LinkWalkEnd end;
  return followSymbolicLinks(note, path, &end);
}

IoCode followSymbolicLinks(FailedCallNote& note, PosixPath* path, LinkWalkEnd* end) {
  *end = LinkWalkEnd{};
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat info {};
    if (::lstat(path->c_str(), &info) != 0) {
      if (errno != ENOENT) return ioCodeForErrno(errno);
      end->seen = true;
      end->missing = true;
      return kIoOk;
    }
    if (!S_ISLNK(info.st_mode)) {
      end->seen = true;
      end->mode = info.st_mode;
      end->owner = info.st_uid;
      return kIoOk;
    }
    if (!judge(note, *path, info.st_mode, info.st_uid)) return kAccessDenied;
    char link[kPathCapacity];
    ssize_t n = ::readlink(path->c_str(), link, sizeof link);
    if (n < 0) return ioCodeForErrno(errno);
    if (n == 0 || static_cast<std::size_t>(n) >= sizeof link) return kPathNotFound;
    std::string_view target(link, static_cast<std::size_t>(n));
    if (target.front() == '/') {
      path->clear();
    } else {
      path->truncate(lastComponentStart(path->view()));  // keeps the directory and its "/"
    }
    if (!path->append(target)) return kPathNotFound;
  }
  return kPathNotFound;  // ELOOP
}

}  // namespace lark
