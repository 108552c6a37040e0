// Commit steps with open, read, write, ftruncate, fsync, rename and unlink.
// A copy into a file in place writes the new content over the old, cuts the
// file to its new length and syncs it: the file keeps its inode, so its
// other hard links, its owner and its mode stay.
#include "shared/platform/posix/posix_commit_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "shared/platform/posix/posix_calls.h"
#include "shared/platform/posix/posix_error_codes.h"
#include "shared/platform/posix/posix_replacement.h"
#include "shared/platform/posix/symbolic_links.h"
#include "shared/platform/whole_write.h"

namespace lark {

namespace {

constexpr mode_t kNewFileMode = 0666;  // less the umask, as for any new file
constexpr mode_t kJournalMode = 0600;  // the user's own, as the run's commit is
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
IoCode lastCode() { return ioCodeForErrno(errno); }

// The commit's files are all regular files.
IoCode writeAll(int fd, const std::uint8_t* bytes, std::size_t count) {
  auto put = [&](const std::uint8_t* from, std::size_t left, std::size_t* taken) {
    ssize_t n = retryOnSignal([&] { return ::write(fd, from, left); });
    if (n < 0) return lastCode();
    *taken = static_cast<std::size_t>(n);
    return kIoOk;
  };
  return writeWhole(bytes, count, put, [] { return false; });
}

// Copies what `in` holds into `out` from its start, through the buffer, and
// cuts `out` there.
IoCode copyContent(int in, int out, std::uint8_t* buffer, std::size_t size) {
  off_t total = 0;
  for (;;) {
    ssize_t n = retryOnSignal([&] { return ::read(in, buffer, size); });
    if (n < 0) return lastCode();
    if (n == 0) break;
    IoCode code = writeAll(out, buffer, static_cast<std::size_t>(n));
    if (code != kIoOk) return code;
    total += n;
  }
  if (retryOnSignal([&] { return ::ftruncate(out, total); }) != 0) return lastCode();
  return retryOnSignal([&] { return ::fsync(out); }) == 0 ? kIoOk : lastCode();
}

// What makes the open journal one that this user's runs did not write. A
// directory is no doubt but a journal that cannot be read (5), as DOS
// refuses to open one.
JournalDoubt doubtAbout(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) return JournalDoubt::None;
  if (S_ISLNK(info.st_mode)) return JournalDoubt::SymbolicLink;
  if (!S_ISREG(info.st_mode)) return JournalDoubt::NotRegularFile;
  if (info.st_uid != ::geteuid() && info.st_uid != 0) return JournalDoubt::ForeignOwner;
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return JournalDoubt::OthersMayWrite;
  if (info.st_nlink != 1) return JournalDoubt::OtherNames;
  return JournalDoubt::None;
}

IoCode closeBoth(int in, int out, IoCode code) {
  if (in >= 0) ::close(in);
  if (out >= 0 && ::close(out) != 0 && errno != EINTR && code == kIoOk) code = lastCode();
  return code;
}

}  // namespace

bool PosixCommitFiles::holdsNewContent(const char* from, const char* to) {
  struct stat info {};
  if (::lstat(from, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) return false;
  if (info.st_uid == ::geteuid() || info.st_uid == 0) return true;
  // A replacement made by root takes the owner of the file it replaces.
  struct stat target {};
  return ::stat(to, &target) == 0 && target.st_uid == info.st_uid;
}

IoCode PosixCommitFiles::move(const char* from, const char* to) {
  return names_.rename(from, to) == 0 ? kIoOk : lastCode();
}

IoCode PosixCommitFiles::copyInto(const char* from, const char* to) {
  int in = retryOnSignal([&] { return ::open(from, kReadFlags | O_NOFOLLOW); });  // a temporary is never a link
  if (in < 0) return lastCode();
  PosixPath target;
  if (!target.assign(to)) {
    ::close(in);
    return kPathNotFound;
  }
  int out =
      openThroughTrustedLinks(target, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                              [&](const char* name, int all) { return names_.openCreating(name, all, kNewFileMode); });
  IoCode code = out < 0 ? lastCode() : copyContent(in, out, copyBuffer_, sizeof copyBuffer_);
  code = closeBoth(in, out, code);
  if (code != kIoOk) return code;
  return erase(from);
}

IoCode PosixCommitFiles::erase(const char* path) {
  return names_.unlink(path) == 0 || errno == ENOENT ? kIoOk : lastCode();
}

IoCode PosixCommitFiles::syncDirectoryOf(const char* path) {
  PosixPath target;
  if (!target.assign(path)) return kPathNotFound;
  IoCode code = kIoOk;
  syncDirectoryHolding(target, &code);
  return code;
}

IoCode PosixCommitFiles::writeJournal(const char* bytes, std::size_t length) {
  PosixPath temporary;
  int fd = createTemporaryBeside(kJournalName, &temporary, kJournalMode);
  if (fd < 0) return lastCode();
  // The mode set outright, whatever the umask: a journal that others could
  // write would be refused by the next run.
  IoCode code = ::fchmod(fd, kJournalMode) == 0 ? kIoOk : lastCode();
  if (code == kIoOk) code = writeAll(fd, reinterpret_cast<const std::uint8_t*>(bytes), length);
  if (code == kIoOk && retryOnSignal([&] { return ::fsync(fd); }) != 0) code = lastCode();
  if (::close(fd) != 0 && errno != EINTR && code == kIoOk) code = lastCode();
  if (code == kIoOk && names_.rename(temporary.c_str(), kJournalName) != 0) code = lastCode();
  if (code != kIoOk) names_.unlink(temporary.c_str());
  return code;
}

IoCode PosixCommitFiles::readJournal(char* bytes, std::size_t capacity, std::size_t* length, JournalDoubt* doubt) {
  *length = 0;
  *doubt = JournalDoubt::None;
  int fd = retryOnSignal([] { return ::open(kJournalName, kReadFlags | O_NOFOLLOW); });
  if (fd < 0) {
    // Without a journal (the usual case) nothing more is asked of the disk.
    const int error = errno;
    struct stat info {};
    if (error != ENOENT && ::lstat(kJournalName, &info) == 0 && S_ISLNK(info.st_mode)) {
      *doubt = JournalDoubt::SymbolicLink;
    }
    return ioCodeForErrno(error);
  }
  *doubt = doubtAbout(fd);
  if (*doubt == JournalDoubt::NotRegularFile || *doubt == JournalDoubt::SymbolicLink) {
    ::close(fd);
    return kIoOk;
  }
  IoCode code = kIoOk;
  while (*length < capacity) {
    ssize_t n = retryOnSignal([&] { return ::read(fd, bytes + *length, capacity - *length); });
    if (n < 0) code = lastCode();
    if (n <= 0) break;
    *length += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return code;
}

IoCode PosixCommitFiles::removeJournal() {
  IoCode code = erase(kJournalName);
  return code != kIoOk ? code : syncDirectoryOf(kJournalName);
}

}  // namespace lark
