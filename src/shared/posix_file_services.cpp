// PosixFileServices: opening, reading, writing and closing through the
// open-file table.
#include "shared/posix_file_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shared/errno_codes.h"
#include "shared/posix_calls.h"
#include "shared/posix_path.h"

namespace lark {

namespace {

constexpr mode_t kNewFileMode = 0666;  // the umask takes off the rest

// Reads errno as it stands, so it has to run right after the failed call, before another call can
// change it.
IoCode lastErrnoCode() { return ioCodeForErrno(errno); }

}  // namespace

// The slot is marked in use and the handle given out only after every check has passed; on any
// failure the caller is left with kNoHandle.
IoCode PosixFileServices::openExisting(const char* path, FileHandle* handle) {
  *handle = kNoHandle;
  FileHandle claimed = kNoHandle;
  OpenFile* slot = files_.claim(&claimed);
  if (slot == nullptr) return kTooManyOpenFiles;
  if (!posixFromDos(path, &slot->target)) return kPathNotFound;
  int fd = retryOnSignal([&] { return ::open(slot->target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); });
  if (fd < 0) return lastErrnoCode();
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    // Worked out before the close below, which may change errno. When fstat fails, info is still
    // all zeros, so S_ISDIR is false and errno supplies the code.
    IoCode code = S_ISDIR(info.st_mode) ? kAccessDenied : lastErrnoCode();
    ::close(fd);
    return code;
  }
  slot->fd = fd;
  slot->setUse(FileUse::Reading);
  *handle = claimed;
  return kIoOk;
}

// Opens the target itself, with no temporary: O_TRUNC empties an existing file at once, so its old
// content is gone before the first write.
IoCode PosixFileServices::create(const char* path, FileHandle* handle) {
  *handle = kNoHandle;
  FileHandle claimed = kNoHandle;
  OpenFile* slot = files_.claim(&claimed);
  if (slot == nullptr) return kTooManyOpenFiles;
  if (!posixFromDos(path, &slot->target)) return kPathNotFound;
  int fd = retryOnSignal(
      [&] { return ::open(slot->target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, kNewFileMode); });
  if (fd < 0) return lastErrnoCode();
  slot->fd = fd;
  slot->setUse(FileUse::Direct);
  *handle = claimed;
  return kIoOk;
}

// One read may give fewer bytes than capacity; at the end of a file it gives kIoOk with *bytesRead
// 0.
IoCode PosixFileServices::read(FileHandle handle, std::uint8_t* buffer, std::size_t capacity,
                               std::size_t* bytesRead) {
  *bytesRead = 0;
  OpenFile* slot = files_.find(handle);
  if (slot == nullptr) return kFileNotOpen;
  FileUse use = slot->currentUse();
  if (use == FileUse::Direct || use == FileUse::Replacement) return kNotOpenForReading;
  ssize_t n = retryOnSignal([&] { return ::read(slot->fd, buffer, capacity); });
  if (n < 0) return lastErrnoCode();
  *bytesRead = static_cast<std::size_t>(n);
  return kIoOk;
}

IoCode PosixFileServices::write(FileHandle handle, const std::uint8_t* bytes, std::size_t count) {
  OpenFile* slot = files_.find(handle);
  if (slot == nullptr) return kFileNotOpen;
  if (slot->currentUse() == FileUse::Reading) return kNotOpenForWriting;
  std::size_t done = 0;
  // A write may take only part of the bytes: if 600 of 1000 go out, the next round sends 400 from
  // offset 600. A count of 0 skips the loop and succeeds.
  while (done < count) {
    ssize_t n = retryOnSignal([&] { return ::write(slot->fd, bytes + done, count - done); });
    if (n < 0) return lastErrnoCode();
    // A write that takes nothing would repeat forever, so the loop ends here: as success on a
    // character device, as a disk error elsewhere.
    if (n == 0) return isCharacterDevice(handle) ? kIoOk : kDiskWriteError;
    done += static_cast<std::size_t>(n);
  }
  return kIoOk;
}

IoCode PosixFileServices::close(FileHandle handle) {
  OpenFile* slot = files_.find(handle);
  if (slot == nullptr) return kFileNotOpen;
  if (slot->currentUse() == FileUse::Standard) return kIoOk;
  int result = ::close(slot->fd);  // never retried: the descriptor is gone either way
  IoCode code = result == 0 || errno == EINTR ? kIoOk : lastErrnoCode();
  // The slot is freed even when the close reported an error, so a handle is closed once whatever
  // the code.
  slot->setUse(FileUse::Free);
  return code;
}

// Closes as usual and drops the code; what was already written stays in the file.
void PosixFileServices::abandon(FileHandle handle) { static_cast<void>(close(handle)); }

IoCode PosixFileServices::remove(const char* path) {
  PosixPath target;
  if (!posixFromDos(path, &target)) return kPathNotFound;
  return ::unlink(target.c_str()) == 0 ? kIoOk : lastErrnoCode();
}

IoCode PosixFileServices::rename(const char* from, const char* to) {
  PosixPath source;
  PosixPath target;
  // Both names are converted before the file system is touched. An existing target is replaced in
  // one step.
  if (!posixFromDos(from, &source) || !posixFromDos(to, &target)) return kPathNotFound;
  return ::rename(source.c_str(), target.c_str()) == 0 ? kIoOk : lastErrnoCode();
}

IoCode PosixFileServices::sync(FileHandle handle) {
  OpenFile* slot = files_.find(handle);
  if (slot == nullptr) return kFileNotOpen;
  if (retryOnSignal([&] { return ::fsync(slot->fd); }) == 0) return kIoOk;
  return errno == EINVAL || errno == EROFS ? kIoOk : lastErrnoCode();  // a device with nothing to sync
}

bool PosixFileServices::isCharacterDevice(FileHandle handle) const {
  // The table is indexed directly below, so the range is checked first.
  if (handle < 0 || handle >= kOpenFileSlots) return false;
  const OpenFile& slot = files_.slots[handle];
  struct stat info {};
  return slot.currentUse() != FileUse::Free && ::fstat(slot.fd, &info) == 0 && S_ISCHR(info.st_mode);
}

void PosixFileServices::abandonAll() {}

}  // namespace lark
