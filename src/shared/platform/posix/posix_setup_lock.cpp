// The setup lock on POSIX: flock on lock files that only the users of a
// setup can open, released by the kernel however the process ends (SIGKILL
// included). flock needs no more than a descriptor open for reading, so
// whoever may open a lock file may hold it for ever: a lock file is
// readable by no one but those who may change the database anyway.
//
// Each part is a lock file "LARK-RUN.LCK": the working directory's in it,
// the database's beside the database (one and the same file when the
// database is in the working directory). A directory itself cannot be
// opened for its lock without read permission, nor the database without
// letting every reader of it hold the lock. A run creates a lock file
// without following a link, readable and writable by its owner; when the
// database's group may write it (a BBS group whose members run the
// programs), its group may read the lock file too (and others, when
// others may write the database). Run by root, the file is given to the
// database's owner, so that the owner's later runs may open it. Before the
// first run the database's directory stands in for the database. The file
// is removed again as the run ends, so a finished run leaves no file.
// Because a run ends by removing the name, a run that has locked an inode
// checks that the name still refers to it, and starts afresh otherwise: two
// runs never hold locks they both take for theirs.
//
// A lock file found there belongs to a user of the setup: the user running,
// root, the database's owner, or, where its group may write the database,
// a member of that group; and it is empty, with no mode bits a run would
// not give it and no access list (a run's own file has none). Anyone else's (planted by a user who may write
// the directory) is refused, never waited on: whoever holds it cannot
// change the database, so a run of that user fails itself, and one that
// is none might hold it for ever. Whether it is held right now is told,
// so that the run's line names a run at work rather than a file to remove.
//
// A database whose directory takes no new file (the run may not write
// there) is locked on the database file itself, as every run of any setup
// naming it opens it anyway: its inode changes only when a run holding it
// commits the database, after which that run no longer touches it. There
// a reader of the database can hold the lock.
//
// A part's identity is its device and inode numbers, by which
// system_setup_lock.cpp orders the two.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "shared/platform/posix/access_lists.h"
#include "shared/platform/posix/case_blind_names.h"
#include "shared/platform/posix/held_locks.h"
#include "shared/platform/posix/posix_calls.h"
#include "shared/platform/posix/posix_error_codes.h"
#include "shared/platform/posix/posix_file_services.h"
#include "shared/platform/posix/symbolic_links.h"
#include "shared/platform/system_setup_lock.h"

namespace lark {

namespace {

constexpr char kLockFileName[] = "LARK-RUN.LCK";
constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
constexpr int kFreshOpens = 8;  // lock files removed between our two opens this often: try again later
constexpr int kOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// Who may run the setup, as the database tells it (its directory before
// the first run): its owner, and its group or everyone where they may
// write it.
struct SetupUsers {
  bool known = false;
  uid_t owner = 0;
  gid_t group = 0;
  bool groupWrites = false;
  bool othersWrite = false;
};

// Where the file has an access list, its group write bit is the list's
// mask, which named users' entries may have set: the owning group's entry
// tells.
SetupUsers usersOf(const char* path, const struct stat& info) {
  return {.known = true,
          .owner = info.st_uid,
          .group = info.st_gid,
          .groupWrites = owningGroupMayWrite(path, info),
          .othersWrite = (info.st_mode & S_IWOTH) != 0};
}

SetupUsers usersOfPath(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0 ? usersOf(path, info) : SetupUsers{};
}

// Whether a lock file found in place is one a run could have made: empty,
// and open to no more users than a run opens it to (group bits only where
// the group may write the database, others' only where they may). A file
// of the owner renamed into place (an old database, a settings file) has
// other bytes or the database's wider mode, and whoever may read it could
// hold the lock for ever.
// On a FAT volume every file has the mount's one mode, a run's own too
// (and whoever may read one file there may read them all), and a FUSE
// file system (FAT mounted by a user among them) may keep no modes
// either: there its size alone tells.
bool asARunMakes(const struct stat& info, const SetupUsers& users, const struct statfs& volume) {
  constexpr long kFat = 0x4d44;        // MSDOS_SUPER_MAGIC
  constexpr long kExFat = 0x2011BAB0;  // EXFAT_SUPER_MAGIC
  constexpr long kFuse = 0x65735546;   // FUSE_SUPER_MAGIC
  if (info.st_size != 0) return false;
  if (volume.f_type == kFat || volume.f_type == kExFat || volume.f_type == kFuse) return true;
  const mode_t allowed = kOwnerOnly | (users.known && users.groupWrites ? S_IRGRP | S_IWGRP : 0) |
                         (users.known && users.othersWrite ? S_IROTH | S_IWOTH : 0);
  return (info.st_mode & 07777 & ~allowed) == 0;
}

// Whether the owner of a lock file found in place is a user of the setup.
bool mayHold(const struct stat& info, const SetupUsers& users) {
  if (info.st_uid == ::geteuid() || info.st_uid == 0) return true;
  if (!users.known) return false;
  return info.st_uid == users.owner || users.othersWrite || (users.groupWrites && info.st_gid == users.group);
}

// A new lock file, made by this run: readable by those who may run the
// setup, and the database owner's when root makes it. The group may read
// it only once it is the database's group; refusals (a file system
// without owners, a group the user is not in) leave it more private. The
// access list a directory's default list gave it goes first: with one, the
// group bits would be its mask, and its named users could open the file.
void giveToSetupUsers(int fd, const SetupUsers& users) {
  if (!dropAccessList(fd) || !users.known) return;  // a list that stays: the file stays 0600
  int given = 0;
  if (::geteuid() == 0 && users.owner != 0) {
    given = ::fchown(fd, users.owner, users.group);
  } else if (users.groupWrites) {
    given = ::fchown(fd, static_cast<uid_t>(-1), users.group);
  }
  struct stat info {};
  const bool setupGroup = given == 0 && ::fstat(fd, &info) == 0 && info.st_gid == users.group;
  const mode_t mode = kOwnerOnly | (users.groupWrites && setupGroup ? S_IRGRP : 0) | (users.othersWrite ? S_IROTH : 0);
  (void)::fchmod(fd, mode);  // whatever the umask; no harm if refused, as it was made 0600
}

// Whether the name still refers to the inode locked: a run that ended
// removed it, or it was replaced by a commit, while we waited.
bool stillNamed(const PosixLockObject& object) {
  struct stat info {};
  int result = object.isLockFile ? ::lstat(object.path.c_str(), &info) : ::stat(object.path.c_str(), &info);
  return result == 0 && info.st_dev == object.device && info.st_ino == object.inode;
}

void closeKeepingErrno(int fd) {
  int error = errno;
  ::close(fd);
  errno = error;
}

// A regular file, or nothing: a device is never read, a pipe never waited
// on. A lock file found in place must also have no other name (a hard link
// to a file anyone may read would let any reader hold the lock), belong
// to a user of the setup, and be as a run makes it.
LockOpened keepIfRegular(PosixLockObject& object, int fd, const SetupUsers* users = nullptr) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    closeKeepingErrno(fd);
    return LockOpened::Failed;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return LockOpened::NotAFile;
  }
  if (users != nullptr && info.st_nlink != 1) {
    ::close(fd);
    return LockOpened::ManyNames;
  }
  if (users != nullptr && !mayHold(info, *users)) {
    // A run holds its lock file exclusively: no shared lock to be had.
    const bool held = retryOnSignal([&] { return ::flock(fd, LOCK_SH | LOCK_NB); }) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    object.refusedOwner = info.st_uid;
    return held ? LockOpened::NotOursHeld : LockOpened::NotOurs;
  }
  // An access list a run's file never keeps: its mask is the group bits
  // asARunMakes allows where the group may write the database, and the
  // users it names could open the file and hold it.
  struct statfs volume {};
  if (users != nullptr &&
      (::fstatfs(fd, &volume) != 0 || !asARunMakes(info, *users, volume) || carriesExtendedAccessList(fd))) {
    ::close(fd);
    return LockOpened::NotAsMade;
  }
  object.fd = fd;
  object.device = info.st_dev;
  object.inode = info.st_ino;
  return LockOpened::Ready;
}

// A lock file in place that this run may not open: another user's private
// file, planted, or a setup user's whose mode keeps the run out.
LockOpened judgeUnopened(PosixDoor& names, PosixLockObject& object, const SetupUsers& users) {
  struct stat info {};
  if (::lstat(object.path.c_str(), &info) != 0) return LockOpened::Failed;
  if (!S_ISREG(info.st_mode)) return LockOpened::NotAFile;
  if (info.st_nlink != 1) return LockOpened::ManyNames;
  if (!mayHold(info, users)) {
    object.refusedOwner = info.st_uid;
    return flockHeldOn(info.st_dev, info.st_ino) ? LockOpened::NotOursHeld : LockOpened::NotOurs;
  }
  struct statfs volume {};
  if (::statfs(object.path.c_str(), &volume) != 0 || !asARunMakes(info, users, volume)) return LockOpened::NotAsMade;
  (void)names.failure.refusedFileOf(info.st_uid);
  errno = EACCES;
  return LockOpened::Failed;
}

// The lock file at object.path: made when a run takes the lock, only looked
// for when it looks. *creationRefused: the directory took no new file. A
// file found in place is judged by the setup's users; a new one is given
// to madeFor's users where given, else to theirs.
LockOpened openLockFile(PosixDoor& names, PosixLockObject& object, SetupLockUse use, const SetupUsers& users,
                        bool* creationRefused = nullptr, const SetupUsers* madeFor = nullptr) {
  object.isLockFile = true;
  for (int tries = 0; tries < kFreshOpens; ++tries) {
    if (use == SetupLockUse::Take) {
      int fd = names.openCreating(object.path.c_str(), kOpenFlags | O_EXCL, kOwnerOnly);
      if (fd >= 0) {
        giveToSetupUsers(fd, madeFor != nullptr ? *madeFor : users);
        return keepIfRegular(object, fd);
      }
      if (errno != EEXIST) {
        if (creationRefused != nullptr) *creationRefused = errno == EACCES || errno == EPERM || errno == EROFS;
        return LockOpened::Failed;
      }
    }
    int fd = retryOnSignal([&] { return ::open(object.path.c_str(), kOpenFlags); });
    if (fd >= 0) return keepIfRegular(object, fd, &users);
    if (errno == ELOOP) return LockOpened::NotAFile;
    if (errno == EACCES) return judgeUnopened(names, object, users);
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

// The database's status, looked at through trusted links only (a link or
// pipe of another user is looked at no further), and the path it was
// reached at. *error: 0, or the errno of the look (ENOENT: not there yet).
// False when the path cannot be reached at all.
bool lookAtDatabase(PosixDoor& names, const char* databasePath, PosixPath* path, struct stat* info, int* error) {
  IoCode code = names.reach(
      databasePath, PathPurpose::ExistingOrNewFile, path,
      [&](const PosixPath& tried) {
        PosixPath followed;
        IoCode walk = kIoOk;
        if (!mayOpenThroughLinks(names.failure, tried, &followed, &walk)) return EACCES;
        return ::stat(followed.c_str(), info) == 0 ? 0 : errno;
      },
      error);
  return code == kIoOk;
}

// The users of the setup: the database's, or before the first run those of
// the directory it is to be made in; nothing known when even that cannot
// be reached.
SetupUsers usersOfSetup(bool present, const struct stat& database, const PosixPath& reachedPath) {
  if (present) return usersOf(reachedPath.c_str(), database);
  PosixPath directory;
  if (!directoryOf(reachedPath.view(), &directory)) return usersOfPath(".");
  return usersOfPath(directory.c_str());
}

SetupUsers setupUsersOf(PosixDoor& names, const char* databasePath) {
  if (databasePath[0] == '\0') return usersOfPath(".");
  PosixPath path;
  struct stat info {};
  int error = 0;
  if (!lookAtDatabase(names, databasePath, &path, &info, &error)) return usersOfPath(".");
  if (error != 0 && error != ENOENT) return usersOfPath(".");
  return usersOfSetup(error == 0 && S_ISREG(info.st_mode), info, path);
}

// Whether users who may not change the database may still read it, and so
// hold a lock on it: others where they may read but not write it, the
// group's members where the group may read but not write it, each where
// they may also pass through its directory. (Modes only: an access list
// may name more readers, or a directory above keep them out.)
bool readableBeyondSetup(const struct stat& database, const SetupUsers& users, const PosixPath& directory) {
  struct stat folder {};
  if (!users.known || ::stat(directory.c_str(), &folder) != 0) return false;
  const bool othersRead = !users.othersWrite && (database.st_mode & S_IROTH) != 0 && (folder.st_mode & S_IXOTH) != 0;
  const bool groupReads = !users.othersWrite && !users.groupWrites && (database.st_mode & S_IRGRP) != 0 &&
                          (folder.st_mode & (S_IXGRP | S_IXOTH)) != 0;
  return othersRead || groupReads;
}

// The database itself as the lock object, opened as every run opens it.
LockOpened openDatabaseItself(PosixDoor& names, PosixLockObject& object) {
  int fd = openThroughTrustedLinks(
      names.failure, object.path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
      [](const char* name, int flags) { return retryOnSignal([&] { return ::open(name, flags); }); });
  if (fd < 0) return LockOpened::Failed;
  LockOpened opened = keepIfRegular(object, fd);
  return opened == LockOpened::NotAFile ? LockOpened::Missing : opened;
}

// The database's part: the lock file beside the database, or the database
// itself where no lock file can be made beside it. Missing when there is
// nothing to lock: no usable path, a directory of it missing, a database
// that is not there in a directory that takes no new file, or a directory
// (the run itself says what is wrong with it). A pipe, a device or a
// socket is refused as no database (code 5): every run reads the database
// whole, and would read part of it or never end.
LockOpened openDatabasePart(PosixDoor& names, const char* databasePath, SetupLockUse use, PosixLockObject& object) {
  if (databasePath[0] == '\0') return LockOpened::Missing;
  struct stat info {};
  int error = 0;
  if (!lookAtDatabase(names, databasePath, &object.path, &info, &error)) return LockOpened::Missing;
  if (error != 0 && error != ENOENT) {
    errno = error;
    return LockOpened::Failed;
  }
  const bool present = error == 0;
  if (present && S_ISDIR(info.st_mode)) return LockOpened::Missing;
  if (present && !S_ISREG(info.st_mode)) {
    names.failure.refusedNonFile(info.st_mode);
    errno = EACCES;
    return LockOpened::Failed;
  }
  const SetupUsers users = usersOfSetup(present, info, object.path);
  const PosixPath databaseAt = object.path;
  PosixPath directory;
  if (!directoryOf(object.path.view(), &directory) || !lockFileIn(directory, &object.path)) {
    return LockOpened::Missing;
  }
  bool creationRefused = false;
  LockOpened opened = openLockFile(names, object, use, users, &creationRefused);
  // A look finds no lock file where runs could make none: they lock the
  // database itself.
  if (use == SetupLockUse::Look && opened == LockOpened::Missing && present &&
      ::faccessat(AT_FDCWD, directory.c_str(), W_OK, AT_EACCESS) != 0) {
    creationRefused = true;
    opened = LockOpened::Failed;
  }
  if (opened != LockOpened::Failed || !creationRefused) return opened;
  if (!present) return LockOpened::Missing;  // a directory that takes no new file takes no new database either
  object = PosixLockObject{};
  object.path = databaseAt;
  opened = openDatabaseItself(names, object);
  object.openToReaders = opened == LockOpened::Ready && readableBeyondSetup(info, users, directory);
  return opened;
}

}  // namespace

namespace sys {

LockOpened openLockPart(SystemNames& names, SetupLockPart part, const char* databasePath, SetupLockUse use,
                        SystemLockObject& object, LockIdentity* identity, IoCode* code) {
  LockOpened opened = LockOpened::Missing;
  if (part == SetupLockPart::WorkingDirectory) {
    object.path.assign(kLockFileName);
    // A run as root works only in a directory of root's alone (the root
    // stop): the lock file it makes there is root's too, 0600, whoever owns
    // the database, so that no other user may hold it after a killed run.
    const bool asRoot = ::geteuid() == 0;
    const SetupUsers rootsAlone = asRoot ? usersOfPath(".") : SetupUsers{};
    opened =
        openLockFile(names, object, use, setupUsersOf(names, databasePath), nullptr, asRoot ? &rootsAlone : nullptr);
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

void nameRefusedOwner(const SystemLockObject& object, char* out, std::size_t capacity) {
  if (capacity == 0) return;
  out[appendUserName(object.refusedOwner, out, capacity - 1, 0)] = '\0';
}

bool openToReaders(const SystemLockObject& object) { return object.openToReaders; }

}  // namespace sys

}  // namespace lark
