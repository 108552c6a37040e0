// The temporaries of rewrites on POSIX, and their end at the close: synced
// and closed for the commit that renames them (commit_runner.h), or removed.
#include "shared/platform/posix/posix_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shared/platform/commit_journal.h"
#include "shared/platform/decimal_text.h"
#include "shared/platform/posix/posix_calls.h"
#include "shared/platform/posix/posix_commit_files.h"
#include "shared/platform/posix/posix_error_codes.h"
#include "shared/platform/posix/posix_file_modes.h"
#include "shared/platform/rewrite_choice.h"

namespace lark {

namespace {

constexpr mode_t kPrivateMode = 0600;  // until the target's own bits are copied
constexpr int kNameAttempts = 100;
constexpr int kWriteFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;

bool appendNumber(PosixPath& path, unsigned long value) { return path.append(decimalText(value).view()); }

TemporaryRefusal refusalOf(int error) {
  if (error == EACCES || error == EPERM) return TemporaryRefusal::NoNewFile;
  if (error == ENAMETOOLONG || error == EEXIST) return TemporaryRefusal::NameTooLong;
  return TemporaryRefusal::Other;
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

void syncDirectoryHolding(FailedCallNote& note, const PosixPath& path, IoCode* code) {
  PosixPath dir;
  if (!directoryOf(path.view(), &dir)) return;
  int fd = retryOnSignal([&] { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return;  // a directory we may not read: the entry stands, unsynced
  if (retryOnSignal([&] { return ::fsync(fd); }) != 0 && errno != EINVAL && *code == kIoOk) {
    *code = note.failedCall("fsync");
  }
  ::close(fd);
}

namespace sys {

IoCode createTemporary(SystemNames& names, PosixOpenFile& slot, TemporaryPlace place, TemporaryUse use,
                       TemporaryRefusal* refusal) {
  std::string_view base = slot.target.view();
  if (place == TemporaryPlace::WorkingDirectory) base = base.substr(lastComponentStart(base));
  // A file made anew is as private as the run's files; a rewrite's stays the
  // user's own until it takes the target's mode.
  const bool fresh = use == TemporaryUse::NewFile;
  int fd = createTemporaryBeside(base, &slot.temporary, fresh ? names.privacy.newFileMode() : kPrivateMode);
  if (fd < 0) {
    const int error = errno;
    *refusal = refusalOf(error);
    return ioCodeForErrno(error);
  }
  if (fresh) names.privacy.giveDatabaseGroup(fd);
  slot.fd = fd;
  return kIoOk;
}

// The target's owner, group and permission bits, as examineTarget noted
// them. A call that would change nothing is not made, and a file system
// that keeps no owners or modes (FAT) has none to lose: its refusal is no
// reason to rewrite the target in place.
bool giveKeptTo(PosixOpenFile& slot) {
  struct stat temp {};
  if (::fstat(slot.fd, &temp) != 0) return false;
  const bool sameOwner = temp.st_uid == slot.keptOwner && temp.st_gid == slot.keptGroup;
  if (!sameOwner && ::fchown(slot.fd, slot.keptOwner, slot.keptGroup) != 0 && !keepsNoOwners(errno)) return false;
  // A change of owner may clear the set-id bits: the mode is then set anew.
  if (sameOwner && (temp.st_mode & 07777) == (slot.keptMode & 07777)) return true;
  return ::fchmod(slot.fd, slot.keptMode & 07777) == 0 || keepsNoModes(errno);
}

}  // namespace sys

IoCode finishTemporary(PosixOpenFile& slot) {
  IoCode code = slot.writeFailure;
  if (code == kIoOk && !slot.durable && retryOnSignal([&] { return ::fsync(slot.fd); }) != 0)
    code = ioCodeForErrno(errno);
  if (code == kIoOk) {
    int fd = slot.fd;
    slot.fd = -1;
    if (::close(fd) != 0 && errno != EINTR) code = ioCodeForErrno(errno);
  }
  if (code != kIoOk) discardReplacement(slot);
  return code;
}

void discardReplacement(PosixOpenFile& slot) {
  if (slot.fd >= 0) ::close(slot.fd);
  slot.fd = -1;
  ::unlink(slot.temporary.c_str());
  slot.setUse(FileUse::Free);
}

}  // namespace lark
