// Following symbolic links by hand, in fixed storage, to the name of the
// file itself: a replacement is renamed over that file, not over the link.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "shared/platform/io_codes.h"
#include "shared/platform/posix/posix_failed_call.h"
#include "shared/platform/posix/posix_path.h"

namespace lark {

// Replaces `path` by what its last component links to, for as long as that
// is a symbolic link. A name that does not exist (or a dangling link's
// target) ends the walk. Gives 0, 3 for a loop or a path too long, or 5 for
// a link that is not trusted (see mayTrustOwner).
IoCode followSymbolicLinks(FailedCallNote& note, PosixPath* path);

// What the walk found at the name it ended at: its type and owner, or that
// nothing is there; `seen` false when it ended otherwise.
struct LinkWalkEnd {
  bool seen = false;
  bool missing = false;
  unsigned mode = 0;
  unsigned owner = 0;
};
// The walk above, telling what it found at its end, so that the open that
// follows needs no second look at the name.
IoCode followSymbolicLinks(FailedCallNote& note, PosixPath* path, LinkWalkEnd* end);

// Whether a folder of this owner may be trusted for what it holds: the
// user running, root, or the owner of the working directory, who owns the
// setup and may replace any of its files anyway. Anyone else's folder may
// have been put there by a user who may write to a shared folder above it
// (a BBS directory its group may write, say), with links or names of hers
// in it; her folder does not make them the setup's.
bool mayTrustFolderOwner(unsigned owner);

// Whether a symbolic link, a pipe or a device at `path` with this owner is
// one a run may follow or use: the user running made it, or root, or the
// owner of the directory that holds it, who may replace anything there
// anyway, when that owner is one whose folders are trusted (see
// mayTrustFolderOwner). A run as root trusts only root's: the setup's owner
// could otherwise point a run by hand at any file, to be read or written
// as root. Anyone else who may write to a shared folder (a
// group, a sticky folder open to all) could point the run's files anywhere
// with a link, or hold it with a pipe; Linux refuses such links only in
// sticky folders (fs.protected_symlinks), and not to a walk by hand.
bool mayTrustOwner(const PosixPath& path, unsigned owner);

// Whether the folder that holds `path` may be gone through: not when it
// belongs to an owner whose folders are not trusted (see
// mayTrustFolderOwner), nor when the folder's own name is a symbolic link
// of an owner not trusted (see mayTrustOwner), or one that leads to a
// folder of such an owner, or to a folder every user may write without the
// sticky bit's protection, where anyone could put a file of theirs. A link
// the setup's owner or root made, to a mail folder on another disk say, is
// gone through. A regular file at `path` of the user running or of the
// setup's owner (not root's, unless root is one of them) is theirs even in
// a folder of another user: the folder is then entered for that file alone
// (*forThisFileOnly, when given). The refusal is noted as below.
bool mayEnterFolderOf(FailedCallNote& note, const PosixPath& path, bool* forThisFileOnly = nullptr);

// The folders found fit to enter (mayEnterFolderOf) by one services
// object, so that a walk through thousands of messages in ten folders
// looks at each folder once. A folder whose path is longer than a kept one
// may be is judged every time.
class EnteredFolders {
 public:
  constexpr EnteredFolders() = default;
  bool mayEnter(FailedCallNote& note, const PosixPath& path);
  // Forgets them all: the working directory changed.
  void forget() {
    count_ = 0;
    next_ = 0;
  }

 private:
  static constexpr int kKept = 16;
  static constexpr std::size_t kKeptLength = 256;
  char kept_[kKept][kKeptLength] = {};
  std::size_t lengths_[kKept] = {};
  int count_ = 0;
  int next_ = 0;  // the one replaced when all are in use
};

// followSymbolicLinks and the two judgements below note a refusal in `note`,
// for the message of the stop it leads to (posix_failed_call.h).

// Whether the name may be opened at all: not when it is a pipe or device
// of an owner not trusted (a pipe could hold the open, a device act on it).
bool mayOpen(FailedCallNote& note, const PosixPath& path);
// The same judgement of what a walk found there.
bool mayOpen(FailedCallNote& note, const PosixPath& path, const LinkWalkEnd& end);

// Whether what the descriptor holds may be used: a regular file or a
// directory, or a pipe or device of a trusted owner (see mayTrustOwner).
bool mayUseOpened(FailedCallNote& note, int fd, const PosixPath& path);

// The judgement openThroughTrustedLinks makes before it opens, and --check
// makes of a name the run will open: false (the refusal noted) for a link,
// pipe or device that is not trusted. Otherwise `followed` is the name to
// open and `walk` the walk's code (a loop or a name too long leaves the
// path as given: the open says so).
inline bool mayOpenThroughLinks(FailedCallNote& note, const PosixPath& path, PosixPath* followed, IoCode* walk) {
  *followed = path;
  LinkWalkEnd end;
  *walk = followSymbolicLinks(note, followed, &end);
  if (*walk == kAccessDenied) return false;
  if (*walk != kIoOk) *followed = path;
  return *walk == kIoOk && end.seen ? mayOpen(note, *followed, end) : mayOpen(note, *followed);
}

// Opens what `path` leads to through trusted links only, with `open(name,
// flags)` (open(2) or a creating open): the links are followed by hand and
// the file they end at is opened with O_NOFOLLOW, so that a link put in
// place since the walk is not followed either. Gives the descriptor, or -1
// with errno set: EACCES for a link, pipe or device that is not trusted.
template <typename Open>
int openThroughTrustedLinks(FailedCallNote& note, const PosixPath& path, int flags, Open open) {
  PosixPath followed;
  IoCode walk = kIoOk;
  if (!mayOpenThroughLinks(note, path, &followed, &walk)) {
    errno = EACCES;
    return -1;
  }
  int fd = open(followed.c_str(), flags | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ELOOP && walk == kIoOk) errno = EACCES;  // a link put there since the walk
    return -1;
  }
  if (mayUseOpened(note, fd, followed)) return fd;
  ::close(fd);
  errno = EACCES;
  return -1;
}

}  // namespace lark
