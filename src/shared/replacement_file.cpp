// Starting, committing and discarding replacements; the durable rename is
// the usual one: sync the file, rename it, sync the directory.
#include "shared/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "shared/directory_cache.h"
#include "shared/errno_codes.h"
#include "shared/posix_calls.h"
#include "shared/symbolic_links.h"

namespace lark {

namespace {

constexpr mode_t kNewFileMode = 0666;  // less the umask, as for any new file
constexpr mode_t kPrivateMode = 0600;  // until the target's own bits are copied
constexpr int kNameAttempts = 100;
constexpr int kWriteFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;

bool appendNumber(PosixPath& path, unsigned long value) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) {
    if (!path.append(std::string_view(&digits[--n], 1))) return false;
  }
  return true;
}

// Creates "<target>.LARK-TMP.<pid>" exclusively, or with ".1", ".2" ... after
// it when that name is taken. Gives the descriptor, or -1 with errno set.
int createTemporary(OpenFile& slot, mode_t mode) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    PosixPath& name = slot.temporary;
    bool fits = name.assign(slot.target.view()) && name.append(kTemporaryMarker) &&
                appendNumber(name, static_cast<unsigned long>(::getpid())) &&
                (attempt == 0 || (name.append(".") && appendNumber(name, static_cast<unsigned long>(attempt))));
    if (!fits) {
      errno = ENAMETOOLONG;
      return -1;
    }
    int fd = retryOnSignal([&] { return ::open(name.c_str(), kWriteFlags | O_CREAT | O_EXCL, mode); });
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;  // errno is EEXIST
}

IoCode failWith(int fd) {
  IoCode code = ioCodeForErrno(errno);
  ::close(fd);
  return code;
}

void useDirectly(OpenFile& slot, int fd) {
  slot.fd = fd;
  slot.setUse(FileUse::Direct);
}

IoCode rewriteInPlace(OpenFile& slot, int targetFd) {
  if (retryOnSignal([&] { return ::ftruncate(targetFd, 0); }) != 0) return failWith(targetFd);
  useDirectly(slot, targetFd);
  return kIoOk;
}

// Gives the temporary the target's owner, group and permission bits; false
// when the system does not let us (then the file is rewritten in place).
bool takeOverAttributes(int tempFd, const struct stat& target) {
  struct stat temp {};
  if (::fstat(tempFd, &temp) != 0) return false;
  if ((temp.st_uid != target.st_uid || temp.st_gid != target.st_gid) &&
      ::fchown(tempFd, target.st_uid, target.st_gid) != 0) {
    return false;
  }
  return ::fchmod(tempFd, target.st_mode & 07777) == 0;
}

void syncDirectoryOf(const PosixPath& target, IoCode* code) {
  PosixPath dir;
  if (!directoryOf(target.view(), &dir)) return;
  int fd = retryOnSignal([&] { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return;  // a directory we may not read: the rename stands, unsynced
  if (retryOnSignal([&] { return ::fsync(fd); }) != 0 && errno != EINVAL) *code = ioCodeForErrno(errno);
  ::close(fd);
}

}  // namespace

IoCode startRewrite(OpenFile& slot, int targetFd) {
  struct stat info {};
  if (::fstat(targetFd, &info) != 0) return failWith(targetFd);
  if (!S_ISREG(info.st_mode)) {  // a device, a pipe: written as it is
    useDirectly(slot, targetFd);
    return kIoOk;
  }
  if ((info.st_mode & 0222) == 0) {  // read-only, like the DOS attribute, even for root
    ::close(targetFd);
    return kAccessDenied;
  }
  if (info.st_nlink > 1 || followSymbolicLinks(&slot.target) != kIoOk) return rewriteInPlace(slot, targetFd);
  int tempFd = createTemporary(slot, kPrivateMode);
  if (tempFd < 0) {
    if (errno == EACCES || errno == EPERM || errno == ENAMETOOLONG || errno == EEXIST) {
      return rewriteInPlace(slot, targetFd);  // the directory takes no new file
    }
    return failWith(targetFd);
  }
  if (!takeOverAttributes(tempFd, info)) {
    ::close(tempFd);
    ::unlink(slot.temporary.c_str());
    return rewriteInPlace(slot, targetFd);
  }
  ::close(targetFd);
  slot.fd = tempFd;
  slot.setUse(FileUse::Replacement);
  return kIoOk;
}

IoCode startNewFile(OpenFile& slot) {
  IoCode code = followSymbolicLinks(&slot.target);  // a dangling link: make the file it names
  if (code != kIoOk) return code;
  int fd = createTemporary(slot, kNewFileMode);
  if (fd >= 0) {
    slot.fd = fd;
    slot.setUse(FileUse::Replacement);
    return kIoOk;
  }
  if (errno != ENAMETOOLONG && errno != EEXIST) return errno == ENOENT ? kPathNotFound : ioCodeForErrno(errno);
  fd = retryOnSignal([&] { return ::open(slot.target.c_str(), kWriteFlags | O_CREAT | O_TRUNC, kNewFileMode); });
  if (fd < 0) return ioCodeForErrno(errno);
  useDirectly(slot, fd);
  forgetListings();
  return kIoOk;
}

namespace {

// Makes the temporary's content durable and closes it; on failure the
// temporary is removed and the target left as it was.
IoCode prepareReplacement(OpenFile& slot) {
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

// Renames the prepared temporary over the target; on failure the temporary
// is removed and the target left as it was.
IoCode putInPlace(OpenFile& slot) {
  if (::rename(slot.temporary.c_str(), slot.target.c_str()) != 0) {
    IoCode code = ioCodeForErrno(errno);
    discardReplacement(slot);
    return code;
  }
  slot.setUse(FileUse::Free);  // only now: a stop before this still removes the temporary
  return kIoOk;
}

bool sameDirectory(const PosixPath& first, const PosixPath& second) {
  PosixPath firstDir;
  PosixPath secondDir;
  return directoryOf(first.view(), &firstDir) && directoryOf(second.view(), &secondDir) &&
         firstDir.view() == secondDir.view();
}

}  // namespace

IoCode commitReplacement(OpenFile& slot) {
  IoCode code = prepareReplacement(slot);
  if (code == kIoOk) code = putInPlace(slot);
  if (code != kIoOk) return code;
  forgetListings();
  syncDirectoryOf(slot.target, &code);
  return code;
}

IoCode commitReplacementPair(OpenFile& first, OpenFile& second, const PosixPath* consumed) {
  IoCode code = prepareReplacement(first);
  if (code == kIoOk) {
    code = prepareReplacement(second);
    if (code != kIoOk) discardReplacement(first);
  } else {
    discardReplacement(second);
  }
  if (code != kIoOk) return code;
  // Nothing but the second rename stands between the two.
  code = putInPlace(first);
  if (code != kIoOk) {
    discardReplacement(second);
    return code;
  }
  code = putInPlace(second);
  // The input the two replace goes right after them: a stop between the
  // renames and its deletion would have a rerun consume it a second time.
  if (code == kIoOk && consumed != nullptr && ::unlink(consumed->c_str()) != 0 && errno != ENOENT) {
    code = ioCodeForErrno(errno);
  }
  forgetListings();
  syncDirectoryOf(first.target, &code);
  if (code == kIoOk && !sameDirectory(first.target, second.target)) syncDirectoryOf(second.target, &code);
  return code;
}

void discardReplacement(OpenFile& slot) {
  if (slot.fd >= 0) ::close(slot.fd);
  slot.fd = -1;
  ::unlink(slot.temporary.c_str());
  slot.setUse(FileUse::Free);
}

}  // namespace lark
