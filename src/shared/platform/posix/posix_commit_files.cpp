// The calls behind the commit steps on POSIX: open, read, write, ftruncate,
// fsync, rename and unlink. A copy into a file in place writes the new
// content over the old, cuts the file to its new length and syncs it: the
// file keeps its inode, so its other hard links, its owner and its mode stay.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "shared/platform/posix/posix_calls.h"
#include "shared/platform/posix/posix_error_codes.h"
#include "shared/platform/posix/posix_file_services.h"
#include "shared/platform/posix/posix_replacement.h"
#include "shared/platform/posix/symbolic_links.h"
#include "shared/platform/system_commit_files.h"

namespace lark {

namespace {

constexpr mode_t kJournalMode = 0600;  // the user's own, as the run's commit is
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

}  // namespace

namespace sys {

bool holdsNewContent(const char* from, const char* to) {
  struct stat info {};
  if (::lstat(from, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) return false;
  if (info.st_uid == ::geteuid() || info.st_uid == 0) return true;
  // A replacement made by root takes the owner of the file it replaces.
  struct stat target {};
  return ::stat(to, &target) == 0 && target.st_uid == info.st_uid;
}

IoCode renameOver(SystemNames& names, const char* from, const char* to) {
  return names.rename(from, to) == 0 ? kIoOk : names.failure.failedCall("rename");
}

IoCode erase(SystemNames& names, const char* path) {
  return names.unlink(path) == 0 || errno == ENOENT ? kIoOk : names.failure.failedCall("unlink");
}

IoCode syncDirectoryOf(SystemNames& names, const char* path) {
  PosixPath target;
  if (!target.assign(path)) return kPathNotFound;
  IoCode code = kIoOk;
  syncDirectoryHolding(names.failure, target, &code);
  return code;
}

bool shareDirectory(const char* first, const char* second) {
  PosixPath firstDirectory;
  PosixPath secondDirectory;
  return directoryOf(first, &firstDirectory) && directoryOf(second, &secondDirectory) &&
         firstDirectory.view() == secondDirectory.view();
}

IoCode openToCopyFrom(SystemNames& names, const char* path, SystemFile* file) {
  *file = retryOnSignal([&] { return ::open(path, kReadFlags | O_NOFOLLOW); });  // a temporary is never a link
  if (*file < 0) return names.failure.failedCall("open");
  // Nor another name of a file, nor a pipe: one renamed there since the
  // step was judged would put a private file's content, or none, in place.
  struct stat info {};
  if (::fstat(*file, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1) return kIoOk;
  ::close(*file);
  return kAccessDenied;
}

IoCode openToCopyInto(SystemNames& names, const char* path, SystemFile* file) {
  PosixPath target;
  if (!target.assign(path)) return kPathNotFound;
  // Not through a link or into a pipe that another user put in its place.
  *file = openThroughTrustedLinks(
      names.failure, target, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
      [&](const char* name, int flags) { return names.openCreating(name, flags, names.privacy.newFileMode()); });
  return *file >= 0 ? kIoOk : names.failure.failedCall("open");
}

IoCode read(SystemNames& names, SystemFile file, std::uint8_t* buffer, std::size_t capacity, std::size_t* moved) {
  ssize_t n = retryOnSignal([&] { return ::read(file, buffer, capacity); });
  if (n < 0) return names.failure.failedCall("read");
  *moved = static_cast<std::size_t>(n);
  return kIoOk;
}

IoCode write(SystemNames& names, SystemFile file, const std::uint8_t* bytes, std::size_t count, std::size_t* moved) {
  ssize_t n = retryOnSignal([&] { return ::write(file, bytes, count); });
  if (n < 0) return names.failure.failedCall("write");
  *moved = static_cast<std::size_t>(n);
  return kIoOk;
}

// A file that has the length already is not cut: a FAT driver refuses an
// ftruncate that does not shrink the file.
IoCode cut(SystemNames& names, SystemFile file, std::uint64_t length) {
  struct stat info {};
  if (::fstat(file, &info) == 0 && static_cast<std::uint64_t>(info.st_size) == length) return kIoOk;
  if (retryOnSignal([&] { return ::ftruncate(file, static_cast<off_t>(length)); }) == 0) return kIoOk;
  return names.failure.failedCall("ftruncate");
}

IoCode sync(SystemNames& names, SystemFile file) {
  return retryOnSignal([&] { return ::fsync(file); }) == 0 ? kIoOk : names.failure.failedCall("fsync");
}

IoCode close(SystemNames& names, SystemFile file) {
  return ::close(file) == 0 || errno == EINTR ? kIoOk : names.failure.failedCall("close");
}

void closeQuietly(SystemFile file) { ::close(file); }

IoCode createJournalTemporary(SystemNames& names, SystemFile* file, SystemPath* name) {
  *file = createTemporaryBeside(kJournalName, name, kJournalMode);
  if (*file < 0) return names.failure.failedCall("open");
  // The mode set outright, whatever the umask: a journal that others could
  // write would be refused by the next run. A file system without modes
  // shows the mode it gives every file; it does for a journal that others
  // may not write.
  if (::fchmod(*file, kJournalMode) == 0) return kIoOk;
  const int error = errno;
  struct stat info {};
  if (keepsNoModes(error) && ::fstat(*file, &info) == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
    return kIoOk;
  }
  errno = error;
  IoCode code = names.failure.failedCall("fchmod");
  ::close(*file);
  names.unlink(name->c_str());
  return code;
}

IoCode putJournalInPlace(SystemNames& names, const SystemPath& temporary) {
  return names.rename(temporary.c_str(), kJournalName) == 0 ? kIoOk : names.failure.failedCall("rename");
}

void removeTemporary(SystemNames& names, const SystemPath& temporary) { names.unlink(temporary.c_str()); }

IoCode openJournal(SystemNames& names, SystemFile* file, JournalDoubt* doubt) {
  *file = retryOnSignal([] { return ::open(kJournalName, kReadFlags | O_NOFOLLOW); });
  if (*file < 0) {
    // Without a journal (the usual case) nothing more is asked of the disk.
    const int error = errno;
    struct stat info {};
    if (error != ENOENT && ::lstat(kJournalName, &info) == 0 && S_ISLNK(info.st_mode)) {
      *doubt = JournalDoubt::SymbolicLink;
    }
    // The journal of another user's run: that user may finish it.
    if (error == EACCES && S_ISREG(info.st_mode) && info.st_uid != ::geteuid())
      return names.failure.refusedFileOf(info.st_uid);
    return ioCodeForErrno(error);
  }
  return kIoOk;
}

bool describe(SystemFile file, FileDescription* description) {
  struct stat info {};
  if (::fstat(file, &info) != 0) return false;
  description->kind = fileKindOf(info.st_mode);
  description->ownedByRunner = info.st_uid == ::geteuid() || info.st_uid == 0;
  description->othersMayWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  description->links = static_cast<std::uint32_t>(info.st_nlink);
  return true;
}

// A commit writes down a target as create() found it (as written, else
// ignoring case) and, where it replaces the file a link leads to, as the
// links lead.
void addJournalSpellings(SystemNames& names, const char* path, JournalScope& scope) {
  PosixPath found;
  if (!posixFromDos(path, &found)) return;
  PosixPath asWritten = found;
  struct stat info {};
  if (::lstat(found.c_str(), &info) != 0 && names.spellOnDisk(&found, PathPurpose::ExistingOrNewFile) != kIoOk) {
    found = asWritten;
  }
  for (const PosixPath* spelling : {&asWritten, &found}) {
    scope.add(spelling->view());
    PosixPath followed = *spelling;
    if (followSymbolicLinks(names.failure, &followed) == kIoOk) scope.add(followed.view());
  }
}

std::size_t takeFailedCallWords(SystemNames& names, char* out, std::size_t capacity) {
  return names.failure.takeWords(out, capacity);
}

}  // namespace sys

}  // namespace lark
