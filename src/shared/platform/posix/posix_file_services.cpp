// The POSIX file services: each call finds its file (as written, else ignoring
// case), makes the system call, and gives back an I/O code.
#include "shared/platform/posix/posix_file_services.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shared/platform/posix/case_blind_names.h"
#include "shared/platform/posix/posix_calls.h"
#include "shared/platform/posix/posix_error_codes.h"
#include "shared/platform/posix/symbolic_links.h"
#include "shared/platform/rewrite_choice.h"

namespace lark {

namespace {

IoCode lastErrnoCode() { return ioCodeForErrno(errno); }

// Opens the file the DOS path names, found as the door finds it: with
// `regular` given (a file to read), through its folder kept open
// (folder_doors.h), and *regular tells whether it is known to be a regular
// file; any other by its path. Gives the descriptor, or -1 with *code set
// and the words of a refusal noted.
int openDosPath(FileServices& services, SystemNames& names, const char* dosPath, int flags, PathPurpose purpose,
                PosixPath* path, IoCode* code, bool* regular = nullptr) {
  int fd = -1;
  int error = 0;
  (void)sys::takeFailedCallWords(names, nullptr, 0);  // words an earlier call left are not this one's
  *code = names.reach(
      dosPath, purpose, path,
      [&](const PosixPath& tried) {
        // A link, pipe or device that another user planted is not opened,
        // nor a file in a folder linked by another user.
        if (!names.folders.mayEnter(names.failure, tried)) return EACCES;
        fd = regular != nullptr ? openForReadingThroughDoor(names.doors(), names.failure, tried, flags, regular)
                                : openThroughTrustedLinks(names.failure, tried, flags);
        return fd >= 0 ? 0 : errno;
      },
      &error);
  if (*code == kIoOk && error != 0) *code = ioCodeForErrno(error);
  if (*code != kIoOk) noteRefusal(services, names, *code, error);
  return *code == kIoOk ? fd : -1;
}

// Finds a file to be deleted and judges it: DOS erases neither a directory
// nor a read-only file.
IoCode findRemovable(CaseBlindNames& names, const char* path, PosixPath* target) {
  struct stat info {};
  int error = 0;
  IoCode code = names.reach(
      path, PathPurpose::ExistingFile, target,
      [&](const PosixPath& tried) { return ::lstat(tried.c_str(), &info) == 0 ? 0 : errno; }, &error);
  if (code != kIoOk) return code;
  if (error != 0) return ioCodeForErrno(error);
  if (S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0)) return kAccessDenied;
  return kIoOk;
}

bool isRegularFile(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Closes a descriptor opened for a whole-file read that is no regular
// file, and gives the refusal, its words noted.
IoCode refuseNonFile(FileServices& services, SystemNames& names, int fd) {
  struct stat info {};
  const bool described = ::fstat(fd, &info) == 0;
  const IoCode failed = described ? kIoOk : lastErrnoCode();
  ::close(fd);
  if (!described) return failed;
  names.failure.refusedNonFile(info.st_mode);
  noteRefusal(services, names, kAccessDenied, EACCES);
  return kAccessDenied;
}

}  // namespace

void noteRefusal(FileServices& services, SystemNames& names, IoCode code, int error) {
  if (code != kAccessDenied) return;
  char words[96];
  std::size_t n = sys::takeFailedCallWords(names, words, sizeof words);
  if (n > 0) {
    services.noteFailureWords(code, std::string_view(words, n));
  } else if (error == EISDIR) {
    services.noteFailureWords(code, "a directory, not a file");
  }
}

IoCode SystemFileServices::openForReading(const char* path, SystemOpenFile& slot, ReadUse use) {
  IoCode code = kIoOk;
  // O_NONBLOCK: a pipe in place of a file is read as far as it holds bytes
  // now, and never holds the run in its open.
  bool regular = false;
  int fd = openDosPath(*this, state_.names, path, O_RDONLY | O_NONBLOCK, PathPurpose::ExistingFile, &slot.target, &code,
                       &regular);
  if (fd < 0) return code;
  // A regular file is read when the caller reads, as much as it asks for.
  if (regular || (use == ReadUse::WholeFile && isRegularFile(fd))) {
    slot.fd = fd;
    return kIoOk;
  }
  // A file read whole is refused before the fill below reads a byte of it.
  if (use == ReadUse::WholeFile) return refuseNonFile(*this, state_.names, fd);
  // Any other is read at once: on Linux that read is what tells a
  // directory (EISDIR), which DOS does not open as a file; any other
  // failure is reported by the first read, where it belongs.
  int error = slot.ahead.fill(fd);
  if (error == EISDIR) {
    ::close(fd);
    noteRefusal(*this, state_.names, kAccessDenied, error);
    return kAccessDenied;
  }
  if (error != 0) slot.ahead.failure = ioCodeForErrno(error);
  slot.fd = fd;
  return kIoOk;
}

IoCode SystemFileServices::examineTarget(const char* path, SystemOpenFile& slot, RewriteTarget* target) {
  // Opening without emptying tells what an in-place open would say (5 for
  // a directory or a file we may not write, 3 for a missing directory).
  IoCode code = kIoOk;
  // O_NONBLOCK: a pipe in place of the file never holds the run in its open.
  int fd = openDosPath(*this, state_.names, path, O_WRONLY | O_NONBLOCK, PathPurpose::ExistingOrNewFile, &slot.target,
                       &code);
  if (fd < 0) {
    if (code != kFileNotFound) return code;
    target->kind = RewriteTargetKind::NewFile;
    return followSymbolicLinks(state_.names.failure, &slot.target);  // a dangling link: make the file it names
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    code = lastErrnoCode();
    ::close(fd);
    return code;
  }
  if (!S_ISREG(info.st_mode)) {  // a device, a pipe: written as it is, waiting as a write does
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    slot.fd = fd;
    target->kind = RewriteTargetKind::AsItIs;
    return kIoOk;
  }
  ::close(fd);  // only the commit touches the target itself
  target->kind = RewriteTargetKind::ExistingFile;
  target->readOnly = (info.st_mode & 0222) == 0;
  if (target->readOnly) return kIoOk;
  slot.keptOwner = info.st_uid;
  slot.keptGroup = info.st_gid;
  slot.keptMode = info.st_mode;
  // Other hard links see only a change made where the file stands.
  target->keepsIdentity = info.st_nlink > 1;
  if (target->keepsIdentity) return kIoOk;
  const PosixPath asOpened = slot.target;
  IoCode followed = followSymbolicLinks(state_.names.failure, &slot.target);
  if (followed == kAccessDenied) return followed;  // a link put there since the open
  if (followed != kIoOk) {
    slot.target = asOpened;  // written through the link it was opened by
    target->keepsIdentity = true;
  }
  return kIoOk;
}

IoCode SystemFileServices::readSome(FileHandle handle, std::uint8_t* buffer, std::size_t capacity,
                                    std::size_t* bytesRead) {
  SystemOpenFile& slot = state_.files.slots[handle];
  if (slot.currentUse() == FileUse::Reading) return slot.ahead.take(slot.fd, buffer, capacity, bytesRead);
  ssize_t n = retryOnSignal([&] { return ::read(slot.fd, buffer, capacity); });
  if (n < 0) return lastErrnoCode();
  *bytesRead = static_cast<std::size_t>(n);
  return kIoOk;
}

IoCode SystemFileServices::writeSome(FileHandle handle, const std::uint8_t* bytes, std::size_t count,
                                     std::size_t* taken) {
  ssize_t n = retryOnSignal([&] { return ::write(state_.files.slots[handle].fd, bytes, count); });
  if (n < 0) return lastErrnoCode();
  *taken = static_cast<std::size_t>(n);
  return kIoOk;
}

// A descriptor other than a regular file is written only while it takes
// bytes without waiting.
bool SystemFileServices::mayWaitToWrite(FileHandle handle) const {
  if (!stopRequested()) return true;
  int fd = state_.files.slots[handle].fd;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return true;
  struct pollfd ready {
    fd, POLLOUT, 0
  };
  return ::poll(&ready, 1, 0) == 1 && (ready.revents & POLLOUT) != 0;
}

IoCode SystemFileServices::closeSystemFile(SystemOpenFile& slot) {
  int result = ::close(slot.fd);  // never retried: the descriptor is gone either way
  IoCode code = result == 0 || errno == EINTR ? kIoOk : lastErrnoCode();
  slot.fd = -1;
  return code;
}

IoCode SystemFileServices::remove(const char* path, CommitPlan* pending) {
  PosixPath target;
  IoCode code = findRemovable(state_.names, path, &target);
  if (code != kIoOk) return code;
  if (pending != nullptr) return planDeletion(*pending, target);
  return state_.names.unlink(target.c_str()) == 0 ? kIoOk : lastErrnoCode();
}

IoCode SystemFileServices::listDirectory(const char* path, NameVisitor& visitor) {
  PosixPath dir;
  int error = 0;
  IoCode code = state_.names.reach(
      path, PathPurpose::ExistingFile, &dir,
      [&](const PosixPath& tried) { return state_.names.listEntries(tried.c_str(), visitor); }, &error);
  if (code == kFileNotFound || error == ENOENT) return kPathNotFound;  // no such directory, or gone since
  if (code != kIoOk) return code;
  return error == 0 ? kIoOk : ioCodeForErrno(error);
}

IoCode SystemFileServices::flushToDisk(FileHandle handle) {
  if (retryOnSignal([&] { return ::fsync(state_.files.slots[handle].fd); }) == 0) return kIoOk;
  return errno == EINVAL || errno == EROFS ? kIoOk : lastErrnoCode();  // a device with nothing to sync
}

}  // namespace lark
