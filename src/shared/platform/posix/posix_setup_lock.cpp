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
// Both parts are taken in the order of their device and inode numbers, the
// one held while the other is waited for, so two runs never wait for each
// other.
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

namespace lark {

namespace {

constexpr char kLockFileName[] = "LARK-RUN.LCK";
constexpr mode_t kLockFileMode = 0644;
constexpr int kLockParts = 2;
constexpr int kFreshStarts = 8;  // names replaced under a run this often in a row: try again later
constexpr int kOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

struct LockObject {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  bool held = false;
  bool isLockFile = false;  // made by a run, removed at its end
  SetupLockPart part = SetupLockPart::WorkingDirectory;
  PosixPath path;
};

// The parts being taken or held, in the order they are taken; kept to the
// end of the process.
struct HeldLock {
  LockObject objects[kLockParts];
  int count = 0;
  bool complete = false;
};

HeldLock gLock;

// Whether the name still refers to the inode locked: a run that ended
// removed it, or it was replaced by a commit, while we waited.
bool stillNamed(const LockObject& object) {
  struct stat info {};
  int result = object.isLockFile ? ::lstat(object.path.c_str(), &info) : ::stat(object.path.c_str(), &info);
  return result == 0 && info.st_dev == object.device && info.st_ino == object.inode;
}

// Lets every part go, and forgets them all; nothing is removed (a look's).
void closeAll(HeldLock& lock) {
  for (LockObject& object : lock.objects) {
    if (object.fd >= 0) ::close(object.fd);
    object = LockObject{};
  }
  lock.count = 0;
  lock.complete = false;
}

// Lets every part go as a run does: a lock file whose lock it holds, or can
// take now, and whose name is still its own, is removed first. A lock file
// that another run holds stays, for that run to remove.
void dropAll(HeldLock& lock, CaseBlindNames& names) {
  for (LockObject& object : lock.objects) {
    if (object.fd < 0 || !object.isLockFile) continue;
    bool ours = object.held || retryOnSignal([&] { return ::flock(object.fd, LOCK_EX | LOCK_NB); }) == 0;
    if (ours && stillNamed(object)) names.unlink(object.path.c_str());
  }
  closeAll(lock);
}

// What opening one part found.
enum class Opened : std::uint8_t { Ready, Missing, NotAFile, Failed };

// A regular file, or nothing: a device is never read, a pipe never waited on.
Opened keepIfRegular(LockObject& object, int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    int error = errno;
    ::close(fd);
    errno = error;
    return Opened::Failed;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return Opened::NotAFile;
  }
  object.fd = fd;
  object.device = info.st_dev;
  object.inode = info.st_ino;
  return Opened::Ready;
}

// The lock file at object.path: made when a run takes the lock, only looked
// for when it looks.
Opened openLockFile(CaseBlindNames& names, LockObject& object, SetupLockUse use) {
  object.isLockFile = true;
  for (int tries = 0; tries < kFreshStarts; ++tries) {
    if (use == SetupLockUse::Take) {
      int fd = names.openCreating(object.path.c_str(), kOpenFlags | O_EXCL, kLockFileMode);
      if (fd >= 0) {
        ::fchmod(fd, kLockFileMode);  // other users must open it too, whatever our umask; no harm if refused
        return keepIfRegular(object, fd);
      }
      if (errno != EEXIST) return Opened::Failed;
    }
    int fd = retryOnSignal([&] { return ::open(object.path.c_str(), kOpenFlags); });
    if (fd >= 0) return keepIfRegular(object, fd);
    if (errno == ELOOP) return Opened::NotAFile;
    if (errno != ENOENT) return Opened::Failed;
    if (use == SetupLockUse::Look) return Opened::Missing;
    // removed by the run that held it, between our two opens: again
  }
  errno = EAGAIN;
  return Opened::Failed;
}

bool lockFileIn(const PosixPath& directory, PosixPath* path) {
  return path->assign(directory.view()) && path->append("/") && path->append(kLockFileName);
}

// The database's part: the file, or the lock file of its directory while
// there is no database. Missing when there is nothing to lock: no usable
// path, a directory of it missing, or a database that is no regular file
// (the run itself says what is wrong with it).
Opened openDatabasePart(CaseBlindNames& names, const char* databasePath, SetupLockUse use, LockObject& object) {
  object.part = SetupLockPart::Database;
  if (databasePath[0] == '\0') return Opened::Missing;
  int fd = -1;
  int error = 0;
  IoCode code = names.reach(
      databasePath, PathPurpose::ExistingOrNewFile, &object.path,
      [&](const PosixPath& tried) {
        // A link to the database is the database, when it is trusted (a
        // link or pipe of another user is not even opened).
        fd = openThroughTrustedLinks(
            tried, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
            [](const char* name, int flags) { return retryOnSignal([&] { return ::open(name, flags); }); });
        return fd >= 0 ? 0 : errno;
      },
      &error);
  if (code != kIoOk) return Opened::Missing;
  if (error == 0) {
    Opened opened = keepIfRegular(object, fd);
    return opened == Opened::NotAFile ? Opened::Missing : opened;
  }
  errno = error;
  if (errno != ENOENT) return Opened::Failed;
  PosixPath directory;
  if (!directoryOf(object.path.view(), &directory) || !lockFileIn(directory, &object.path)) return Opened::Missing;
  Opened opened = openLockFile(names, object, use);
  // A directory that takes no new file takes no new database either.
  if (opened == Opened::Failed && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOENT)) {
    return Opened::Missing;
  }
  return opened;
}

// Opens both parts in their order, the second dropped when it is the first.
IoCode openParts(CaseBlindNames& names, const char* databasePath, SetupLockUse use, SetupLockAttempt* attempt) {
  HeldLock& lock = gLock;
  LockObject& own = lock.objects[0];
  own.part = SetupLockPart::WorkingDirectory;
  own.path.assign(kLockFileName);
  Opened opened = openLockFile(names, own, use);
  if (opened == Opened::Failed || opened == Opened::NotAFile) {
    attempt->notAFile = opened == Opened::NotAFile;
    return opened == Opened::Failed ? ioCodeForErrno(errno) : kIoOk;
  }
  lock.count = opened == Opened::Ready ? 1 : 0;
  LockObject& database = lock.objects[lock.count];
  opened = openDatabasePart(names, databasePath, use, database);
  if (opened == Opened::Failed || opened == Opened::NotAFile) {
    attempt->part = SetupLockPart::Database;
    attempt->notAFile = opened == Opened::NotAFile;
    return opened == Opened::Failed ? ioCodeForErrno(errno) : kIoOk;
  }
  if (opened != Opened::Ready) {
    database = LockObject{};
    return kIoOk;
  }
  if (lock.count == 1 && database.device == own.device && database.inode == own.inode) {
    ::close(database.fd);
    database = LockObject{};
    return kIoOk;
  }
  ++lock.count;
  if (lock.count == 2 &&
      (database.device < own.device || (database.device == own.device && database.inode < own.inode))) {
    LockObject first = database;
    database = own;
    own = first;
  }
  return kIoOk;
}

// Takes the parts not held yet, in order; stops at the first another run
// holds, keeping those taken. Gives false when a name moved under a taken
// lock: every part is let go then, to be opened afresh.
bool takeInOrder(SetupLockUse use, SetupLockAttempt* attempt, IoCode* code) {
  HeldLock& lock = gLock;
  for (int i = 0; i < lock.count; ++i) {
    LockObject& object = lock.objects[i];
    if (object.held) continue;
    if (retryOnSignal([&] { return ::flock(object.fd, LOCK_EX | LOCK_NB); }) != 0) {
      if (errno == EWOULDBLOCK) {
        attempt->heldElsewhere = true;
        attempt->part = object.part;
      } else {
        attempt->part = object.part;
        *code = ioCodeForErrno(errno);
      }
      return true;
    }
    if (use == SetupLockUse::Take && !stillNamed(object)) return false;
    object.held = true;
  }
  lock.complete = true;
  return true;
}

// A look holds nothing and removes nothing; a run lets go of what it made.
void letGo(HeldLock& lock, SetupLockUse use, CaseBlindNames& names) {
  if (use == SetupLockUse::Look) {
    closeAll(lock);
  } else {
    dropAll(lock, names);
  }
}

}  // namespace

IoCode SystemFileServices::tryLockSetup(const char* databasePath, SetupLockUse use, SetupLockAttempt* attempt) {
  *attempt = SetupLockAttempt{};
  HeldLock& lock = gLock;
  if (lock.complete) return kIoOk;
  IoCode code = kIoOk;
  for (int start = 0; start < kFreshStarts; ++start) {
    if (lock.count == 0) {
      (void)takeRefusalWords(nullptr, 0);  // one noted by an earlier call is not this one's
      code = openParts(state_.names, databasePath, use, attempt);
      if (code != kIoOk) noteRefusal(*this, code, 0);
      if (code != kIoOk || attempt->notAFile) {
        letGo(lock, use, state_.names);
        return code;
      }
    }
    *attempt = SetupLockAttempt{};
    if (takeInOrder(use, attempt, &code)) {
      // A run that waits keeps what it has taken.
      if (use == SetupLockUse::Look || code != kIoOk) letGo(lock, use, state_.names);
      return code;
    }
    closeAll(lock);  // a name moved: its file is not ours to remove
  }
  attempt->heldElsewhere = true;  // runs keep ending under us: the next attempt, after the pause
  return kIoOk;
}

// The names go while the locks still hold: a run that opened one meanwhile
// finds it gone once it has the lock, and starts afresh.
void SystemFileServices::releaseSetupLock() {
  // What the run renamed is durable before the next run may start.
  (void)state_.commitFiles.payOwedSync();
  dropAll(gLock, state_.names);
}

void SystemFileServices::pause(std::uint32_t milliseconds) {
  struct timespec nap {
    static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L
  };
  ::nanosleep(&nap, nullptr);  // a signal ends it early, which is what a stop wants
}

}  // namespace lark
