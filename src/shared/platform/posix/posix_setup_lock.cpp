// The setup lock on POSIX: flock on objects that every user of a setup can
// open, whatever else the directory lets that user do, released by the
// kernel however the process ends (SIGKILL included).
//
// The working directory's part is the lock file "LARK-RUN.LCK" in it (a
// directory cannot be opened for its lock without read permission, so the
// directory itself would be a different lock for a user who may only enter
// it). It is created without following a link, given mode 0644 whatever the
// umask (it stays empty, and the directory's own mode decides who reaches
// it), and removed again as the run ends, so a finished run leaves no file.
// Because a run ends by removing the name, a run that has locked an
// inode checks that the name still refers to it, and starts afresh
// otherwise: two runs never hold locks they both take for theirs.
//
// The database's part is the database file itself, which every run of any
// setup naming it opens anyway, in a directory that may take no new file:
// its inode changes only when a run holding it commits the database, after
// which that run no longer touches it. A database that is not there yet
// (before the first run) is stood in for by the lock file of its
// directory, which is the working directory's when the two are one.
//
// A part's identity is its device and inode numbers, by which
// system_setup_lock.cpp orders the two.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "shared/platform/posix/case_blind_names.h"
#include "shared/platform/posix/posix_calls.h"
#include "shared/platform/posix/posix_error_codes.h"
#include "shared/platform/posix/posix_file_services.h"
#include "shared/platform/posix/symbolic_links.h"
#include "shared/platform/system_setup_lock.h"

namespace lark {

namespace {

constexpr char kLockFileName[] = "LARK-RUN.LCK";
constexpr mode_t kLockFileMode = 0644;
constexpr int kFreshOpens = 8;  // lock files removed between our two opens this often: try again later
constexpr int kOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// Whether the name still refers to the inode locked: a run that ended
// removed it, or it was replaced by a commit, while we waited.
bool stillNamed(const PosixLockObject& object) {
  struct stat info {};
  int result = object.isLockFile ? ::lstat(object.path.c_str(), &info) : ::stat(object.path.c_str(), &info);
  return result == 0 && info.st_dev == object.device && info.st_ino == object.inode;
}

// A regular file, or nothing: a device is never read, a pipe never waited on.
LockOpened keepIfRegular(PosixLockObject& object, int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    int error = errno;
    ::close(fd);
    errno = error;
    return LockOpened::Failed;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return LockOpened::NotAFile;
  }
  object.fd = fd;
  object.device = info.st_dev;
  object.inode = info.st_ino;
  return LockOpened::Ready;
}

// The lock file at object.path: made when a run takes the lock, only looked
// for when it looks.
LockOpened openLockFile(CaseBlindNames& names, PosixLockObject& object, SetupLockUse use) {
  object.isLockFile = true;
  for (int tries = 0; tries < kFreshOpens; ++tries) {
    if (use == SetupLockUse::Take) {
      int fd = names.openCreating(object.path.c_str(), kOpenFlags | O_EXCL, kLockFileMode);
      if (fd >= 0) {
        ::fchmod(fd, kLockFileMode);  // other users must open it too, whatever our umask; no harm if refused
        return keepIfRegular(object, fd);
      }
      if (errno != EEXIST) return LockOpened::Failed;
    }
    int fd = retryOnSignal([&] { return ::open(object.path.c_str(), kOpenFlags); });
    if (fd >= 0) return keepIfRegular(object, fd);
    if (errno == ELOOP) return LockOpened::NotAFile;
    if (errno != ENOENT) return LockOpened::Failed;
    if (use == SetupLockUse::Look) return LockOpened::Missing;
    // removed by the run that held it, between our two opens: again
  }
  errno = EAGAIN;
  return LockOpened::Failed;
}

bool lockFileIn(const PosixPath& directory, PosixPath* path) {
  return path->assign(directory.view()) && path->append("/") && path->append(kLockFileName);
}

// The database's part: the file, or the lock file of its directory while
// there is no database. Missing when there is nothing to lock: no usable
// path, a directory of it missing, or a database that is no regular file
// (the run itself says what is wrong with it).
LockOpened openDatabasePart(SystemNames& names, const char* databasePath, SetupLockUse use, PosixLockObject& object) {
  if (databasePath[0] == '\0') return LockOpened::Missing;
  int fd = -1;
  int error = 0;
  IoCode code = names.reach(
      databasePath, PathPurpose::ExistingOrNewFile, &object.path,
      [&](const PosixPath& tried) {
        // A link to the database is the database, when it is trusted (a
        // link or pipe of another user is not even opened).
        fd = openThroughTrustedLinks(
            names.failure, tried, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
            [](const char* name, int flags) { return retryOnSignal([&] { return ::open(name, flags); }); });
        return fd >= 0 ? 0 : errno;
      },
      &error);
  if (code != kIoOk) return LockOpened::Missing;
  if (error == 0) {
    LockOpened opened = keepIfRegular(object, fd);
    return opened == LockOpened::NotAFile ? LockOpened::Missing : opened;
  }
  errno = error;
  if (errno != ENOENT) return LockOpened::Failed;
  PosixPath directory;
  if (!directoryOf(object.path.view(), &directory) || !lockFileIn(directory, &object.path)) {
    return LockOpened::Missing;
  }
  LockOpened opened = openLockFile(names, object, use);
  // A directory that takes no new file takes no new database either.
  if (opened == LockOpened::Failed && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOENT)) {
    return LockOpened::Missing;
  }
  return opened;
}

}  // namespace

namespace sys {

LockOpened openLockPart(SystemNames& names, SetupLockPart part, const char* databasePath, SetupLockUse use,
                        SystemLockObject& object, LockIdentity* identity, IoCode* code) {
  LockOpened opened = LockOpened::Missing;
  if (part == SetupLockPart::WorkingDirectory) {
    object.path.assign(kLockFileName);
    opened = openLockFile(names, object, use);
  } else {
    opened = openDatabasePart(names, databasePath, use, object);
  }
  if (opened == LockOpened::Failed) *code = ioCodeForErrno(errno);
  *identity = LockIdentity{static_cast<std::uint64_t>(object.device), static_cast<std::uint64_t>(object.inode)};
  return opened;
}

LockTaken takeLockPart(SystemLockObject& object, SetupLockUse use, IoCode* code) {
  if (retryOnSignal([&] { return ::flock(object.fd, LOCK_EX | LOCK_NB); }) != 0) {
    if (errno == EWOULDBLOCK) return LockTaken::HeldElsewhere;
    *code = ioCodeForErrno(errno);
    return LockTaken::Failed;
  }
  if (use == SetupLockUse::Take && !stillNamed(object)) return LockTaken::Moved;
  return LockTaken::Taken;
}

// A lock file whose lock the run holds, or can take now, and whose name is
// still its own, is removed. A lock file that another run holds stays, for
// that run to remove.
void removeMadeLockFile(SystemNames& names, SystemLockObject& object, bool held) {
  if (object.fd < 0 || !object.isLockFile) return;
  bool ours = held || retryOnSignal([&] { return ::flock(object.fd, LOCK_EX | LOCK_NB); }) == 0;
  if (ours && stillNamed(object)) names.unlink(object.path.c_str());
}

void closeLockPart(SystemLockObject& object) {
  if (object.fd >= 0) ::close(object.fd);
  object = PosixLockObject{};
}

}  // namespace sys

}  // namespace lark
