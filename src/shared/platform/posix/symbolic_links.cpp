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

bool mayTrustFolderOwner(unsigned owner) {
  if (owner == ::geteuid() || owner == 0) return true;
  struct stat setup {};
  return ::stat(".", &setup) == 0 && setup.st_uid == owner;
}

bool mayTrustOwner(const PosixPath& path, unsigned owner) {
  const uid_t user = ::geteuid();
  if (owner == user || owner == 0) return true;
  // A link steers where the run reads and writes: root's would reach any
  // file as root, with text the link's owner chose.
  if (user == 0) return false;
  PosixPath directory;
  struct stat info {};
  return directoryOf(path.view(), &directory) && ::stat(directory.c_str(), &info) == 0 && info.st_uid == owner &&
         mayTrustFolderOwner(owner);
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

namespace {

// Whether no name on the way to `folder` above it is a link that root did
// not make: a run as root goes through root's links alone, at every level,
// where the kernel would follow any (a link "sub" to "/" of the setup's
// owner would make "sub/etc" root's own folder).
bool onlyRootsLinksAbove(FailedCallNote& note, const PosixPath& folder) {
  if (::geteuid() != 0) return true;
  const std::string_view whole = folder.view();
  for (std::size_t end = whole.find('/', 1); end != std::string_view::npos; end = whole.find('/', end + 1)) {
    PosixPath above;
    if (!above.assign(whole.substr(0, end))) return true;
    struct stat info {};
    if (::lstat(above.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && info.st_uid != 0) {
      note.refusedObjectOf(info.st_mode, info.st_uid);
      return false;
    }
  }
  return true;
}

}  // namespace

bool mayEnterFolderOf(FailedCallNote& note, const PosixPath& path, bool* forThisFileOnly) {
  if (forThisFileOnly != nullptr) *forThisFileOnly = false;
  PosixPath folder;
  if (lastComponentStart(path.view()) == 0) return true;  // a name in the working directory
  if (!directoryOf(path.view(), &folder)) return true;
  if (!onlyRootsLinksAbove(note, folder)) return false;
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return true;  // the open tells the rest
  if (S_ISDIR(info.st_mode)) {
    if (mayTrustFolderOwner(info.st_uid)) return true;
    // A file of the user running or of the setup's owner there is theirs
    // (a database kept in another user's directory and written in place);
    // only another user's folder is judged that way, file by file.
    struct stat file {};
    if (::lstat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode) &&
        (file.st_uid == ::geteuid() || (file.st_uid != 0 && mayTrustFolderOwner(file.st_uid)))) {
      if (forThisFileOnly != nullptr) *forThisFileOnly = true;
      return true;
    }
    note.refusedFolderOf(info.st_uid);
    return false;
  }
  if (!S_ISLNK(info.st_mode)) return true;  // the open tells the rest
  PosixPath target = folder;
  if (followSymbolicLinks(note, &target) == kAccessDenied) return false;  // a link of an owner not trusted
  struct stat reached {};
  if (::stat(target.c_str(), &reached) != 0 || !S_ISDIR(reached.st_mode)) return true;
  const bool openToAll = (reached.st_mode & S_IWOTH) != 0 && (reached.st_mode & S_ISVTX) == 0;
  if (!openToAll && mayTrustFolderOwner(reached.st_uid)) return true;
  note.refusedObjectOf(reached.st_mode, reached.st_uid);
  return false;
}

bool EnteredFolders::mayEnter(FailedCallNote& note, const PosixPath& path) {
  std::string_view folder = path.view().substr(0, lastComponentStart(path.view()));
  if (folder.empty()) return true;  // a name in the working directory, which the run was started in
  for (int i = 0; i < count_; ++i) {
    if (std::string_view(kept_[i], lengths_[i]) == folder) return true;
  }
  bool forThisFileOnly = false;
  if (!mayEnterFolderOf(note, path, &forThisFileOnly)) return false;
  if (forThisFileOnly || folder.size() > kKeptLength) return true;
  const int slot = count_ < kKept ? count_++ : next_;
  if (slot == next_) next_ = (next_ + 1) % kKept;
  folder.copy(kept_[slot], folder.size());
  lengths_[slot] = folder.size();
  return true;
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
