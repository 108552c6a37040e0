// Starting replacements on POSIX, and their steps at the close; the durable
// rename is the usual one: sync the file, rename it, sync the directory.
#include "shared/platform/posix/posix_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shared/platform/decimal_text.h"
#include "shared/platform/posix/posix_calls.h"
#include "shared/platform/posix/posix_error_codes.h"
#include "shared/platform/posix/posix_file_modes.h"
#include "shared/platform/posix/symbolic_links.h"
#include "shared/platform/replacement_commit.h"

namespace lark {

namespace {

constexpr mode_t kPrivateMode = 0600;  // until the target's own bits are copied
constexpr int kNameAttempts = 100;
constexpr int kWriteFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;

bool appendNumber(PosixPath& path, unsigned long value) { return path.append(decimalText(value).view()); }

// Where no temporary can be made beside the target: the directory takes no
// new file, or the name with the marker would be too long.
bool noRoomBeside(int error) { return error == EACCES || error == EPERM || error == ENAMETOOLONG || error == EEXIST; }

IoCode failWith(int fd) {
  IoCode code = ioCodeForErrno(errno);
  ::close(fd);
  return code;
}

void useDirectly(PosixOpenFile& slot, int fd) {
  slot.fd = fd;
  slot.setUse(FileUse::Direct);
}

void useTemporary(PosixOpenFile& slot, int fd, FileUse use) {
  slot.fd = fd;
  slot.setUse(use);
}

// The new content of a file that must keep its identity goes into a staging
// file: beside the target where its directory takes one, else in the
// working directory, which holds the journal too.
IoCode startStaged(PosixOpenFile& slot) {
  int fd = createTemporaryBeside(slot.target.view(), &slot.temporary, kPrivateMode);
  if (fd < 0 && noRoomBeside(errno)) {
    std::string_view name = slot.target.view().substr(lastComponentStart(slot.target.view()));
    fd = createTemporaryBeside(name, &slot.temporary, kPrivateMode);
  }
  if (fd < 0) return ioCodeForErrno(errno);
  useTemporary(slot, fd, FileUse::Staged);
  return kIoOk;
}

// Gives the temporary the target's owner, group and permission bits; false
// when the system does not let us (then the file keeps its identity).
bool takeOverAttributes(int tempFd, const struct stat& target) {
  struct stat temp {};
  if (::fstat(tempFd, &temp) != 0) return false;
  if ((temp.st_uid != target.st_uid || temp.st_gid != target.st_gid) &&
      ::fchown(tempFd, target.st_uid, target.st_gid) != 0) {
    return false;
  }
  return ::fchmod(tempFd, target.st_mode & 07777) == 0;
}

}  // namespace

int createTemporaryBeside(std::string_view base, PosixPath* name, unsigned mode) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    bool fits = name->assign(base) && name->append(kTemporaryMarker) &&
                appendNumber(*name, static_cast<unsigned long>(::getpid())) &&
                (attempt == 0 || (name->append(".") && appendNumber(*name, static_cast<unsigned long>(attempt))));
    if (!fits) {
      errno = ENAMETOOLONG;
      return -1;
    }
    int fd = retryOnSignal([&] { return ::open(name->c_str(), kWriteFlags | O_CREAT | O_EXCL, mode); });
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;  // errno is EEXIST
}

void syncDirectoryHolding(const PosixPath& path, IoCode* code) {
  PosixPath dir;
  if (!directoryOf(path.view(), &dir)) return;
  int fd = retryOnSignal([&] { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return;  // a directory we may not read: the entry stands, unsynced
  if (retryOnSignal([&] { return ::fsync(fd); }) != 0 && errno != EINVAL && *code == kIoOk) {
    *code = ioCodeForErrno(errno);
  }
  ::close(fd);
}

IoCode startRewrite(PosixOpenFile& slot, int targetFd) {
  struct stat info {};
  if (::fstat(targetFd, &info) != 0) return failWith(targetFd);
  if (!S_ISREG(info.st_mode)) {  // a device, a pipe: written as it is, waiting as a write does
    ::fcntl(targetFd, F_SETFL, ::fcntl(targetFd, F_GETFL) & ~O_NONBLOCK);
    useDirectly(slot, targetFd);
    return kIoOk;
  }
  ::close(targetFd);                                     // only the commit touches the target itself
  if ((info.st_mode & 0222) == 0) return kAccessDenied;  // read-only, like the DOS attribute, even for root
  const PosixPath asOpened = slot.target;
  if (info.st_nlink > 1) return startStaged(slot);
  IoCode followed = followSymbolicLinks(&slot.target);
  if (followed == kAccessDenied) return followed;  // a link put there since the open
  if (followed != kIoOk) {
    slot.target = asOpened;  // written through the link it was opened by
    return startStaged(slot);
  }
  int tempFd = createTemporaryBeside(slot.target.view(), &slot.temporary, kPrivateMode);
  if (tempFd < 0) return noRoomBeside(errno) ? startStaged(slot) : ioCodeForErrno(errno);
  // A temporary that cannot take the target's owner stays private and
  // serves as the staging file.
  useTemporary(slot, tempFd, takeOverAttributes(tempFd, info) ? FileUse::Replacement : FileUse::Staged);
  return kIoOk;
}

IoCode startNewFile(PosixOpenFile& slot) {
  IoCode code = followSymbolicLinks(&slot.target);  // a dangling link: make the file it names
  if (code != kIoOk) return code;
  int fd = createTemporaryBeside(slot.target.view(), &slot.temporary, newFileMode());
  if (fd >= 0) {
    giveDatabaseGroup(fd);
    useTemporary(slot, fd, FileUse::Replacement);
    return kIoOk;
  }
  // A name too long for the marker: made whole in the working directory.
  if (errno == ENAMETOOLONG || errno == EEXIST) return startStaged(slot);
  return errno == ENOENT ? kPathNotFound : ioCodeForErrno(errno);
}

IoCode finishTemporary(PosixOpenFile& slot) {
  IoCode code = slot.writeFailure;
  if (code == kIoOk && retryOnSignal([&] { return ::fsync(slot.fd); }) != 0) code = ioCodeForErrno(errno);
  if (code == kIoOk) {
    int fd = slot.fd;
    slot.fd = -1;
    if (::close(fd) != 0 && errno != EINTR) code = ioCodeForErrno(errno);
  }
  if (code != kIoOk) discardReplacement(slot);
  return code;
}

// The durable rename: the file synced before (finishTemporary), renamed,
// then its directory synced.
IoCode putInPlace(PosixOpenFile& slot, SystemCommitFiles& files) {
  IoCode code = files.move(slot.temporary.c_str(), slot.target.c_str());
  if (code != kIoOk) {
    discardReplacement(slot);
    return code;
  }
  slot.setUse(FileUse::Free);  // only now: a stop before this still removes the temporary
  syncDirectoryHolding(slot.target, &code);
  return code;
}

void discardReplacement(PosixOpenFile& slot) {
  if (slot.fd >= 0) ::close(slot.fd);
  slot.fd = -1;
  ::unlink(slot.temporary.c_str());
  slot.setUse(FileUse::Free);
}

}  // namespace lark
