// Win32FileServices: each call converts its path, makes the Win32 call, and
// gives back an I/O code. The handles are bytes in and bytes out: no text
// mode, so standard output gets the CR LF the programs write and nothing
// else.
#include "shared/platform/win32/win32_file_services.h"

#include <windows.h>

#include "shared/platform/process_events.h"
#include "shared/platform/win32/win32_commit_files.h"
#include "shared/platform/win32/win32_error_codes.h"
#include "shared/platform/win32/win32_replacement.h"

namespace lark {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr std::size_t kLargestTransfer = 1U << 30U;  // well inside a DWORD

DWORD transferSize(std::size_t count) {
  return static_cast<DWORD>(count < kLargestTransfer ? count : kLargestTransfer);
}

// A found name in the bytes of the OEM code page, as the programs' paths
// are read; "." and ".." are not names of entries.
void giveName(const WIN32_FIND_DATAW& found, NameVisitor& visitor) {
  char name[4 * MAX_PATH];
  int length = WideCharToMultiByte(CP_OEMCP, 0, found.cFileName, -1, name, sizeof name, nullptr, nullptr);
  if (length <= 1) return;
  const std::string_view entry(name, static_cast<std::size_t>(length - 1));
  if (entry != "." && entry != "..") visitor.visit(entry);
}

// A file opened with create() whose new content waits for the close.
bool isPending(const Win32OpenFile& slot) {
  Win32Use use = slot.currentUse();
  return use == Win32Use::Replacement || use == Win32Use::Staged;
}

}  // namespace

IoCode Win32FileServices::openExisting(const char* path, FileHandle* handle) {
  *handle = kNoHandle;
  FileHandle claimed = kNoHandle;
  Win32OpenFile* slot = files_.claim(&claimed);
  if (slot == nullptr) return kTooManyOpenFiles;
  if (!widePathFromBytes(path, &slot->target)) return kPathNotFound;
  // A directory is refused here with ERROR_ACCESS_DENIED, as DOS refuses it.
  HANDLE file = CreateFileW(slot->target.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lastWin32Code();
  slot->handle = file;
  slot->setUse(Win32Use::Reading);
  *handle = claimed;
  return kIoOk;
}

IoCode Win32FileServices::create(const char* path, FileHandle* handle) {
  *handle = kNoHandle;
  FileHandle claimed = kNoHandle;
  Win32OpenFile* slot = files_.claim(&claimed);
  if (slot == nullptr) return kTooManyOpenFiles;
  if (!widePathFromBytes(path, &slot->target)) return kPathNotFound;
  IoCode code = startWriting(*slot);
  if (code == kIoOk) *handle = claimed;
  return code;
}

IoCode Win32FileServices::read(FileHandle handle, std::uint8_t* buffer, std::size_t capacity, std::size_t* bytesRead) {
  *bytesRead = 0;
  Win32OpenFile* slot = files_.find(handle);
  if (slot == nullptr) return kFileNotOpen;
  Win32Use use = slot->currentUse();
  if (use == Win32Use::Direct || isPending(*slot)) return kNotOpenForReading;
  DWORD got = 0;
  if (!ReadFile(files_.systemHandle(handle), buffer, transferSize(capacity), &got, nullptr)) {
    // A pipe whose writer has gone is at its end, not broken.
    return GetLastError() == ERROR_BROKEN_PIPE ? kIoOk : lastWin32Code();
  }
  *bytesRead = got;
  return kIoOk;
}

IoCode Win32FileServices::write(FileHandle handle, const std::uint8_t* bytes, std::size_t count) {
  Win32OpenFile* slot = files_.find(handle);
  if (slot == nullptr) return kFileNotOpen;
  if (slot->currentUse() == Win32Use::Reading) return kNotOpenForWriting;
  if (slot->writeFailure != kIoOk) return slot->writeFailure;
  HANDLE file = files_.systemHandle(handle);
  // Once a stop has been requested, the stop's own console text must not
  // wait on a pipe that nobody reads (Windows cannot tell whether it would).
  if (stopRequested() && GetFileType(file) == FILE_TYPE_PIPE) return kDeviceWriteFault;
  IoCode code = kIoOk;
  for (std::size_t done = 0; done < count && code == kIoOk;) {
    DWORD put = 0;
    if (!WriteFile(file, bytes + done, transferSize(count - done), &put, nullptr)) {
      code = lastWin32Code();
    } else if (put > 0) {
      done += put;
    } else if (!isCharacterDevice(handle)) {
      code = kDiskWriteError;
    } else {
      break;  // a device that takes less has taken what it takes
    }
  }
  if (isPending(*slot)) slot->writeFailure = code;
  return code;
}

IoCode Win32FileServices::close(FileHandle handle) {
  Win32OpenFile* slot = files_.find(handle);
  if (slot == nullptr) return kFileNotOpen;
  switch (slot->currentUse()) {
    case Win32Use::Standard:
      return kIoOk;
    case Win32Use::Replacement:
    case Win32Use::Staged:
      return commitReplacement(*slot);
    default:
      break;
  }
  IoCode code = CloseHandle(slot->handle) ? kIoOk : lastWin32Code();
  slot->handle = nullptr;
  slot->setUse(Win32Use::Free);
  return code;
}

IoCode Win32FileServices::closeTogether(FileHandle first, FileHandle second, const char* consumed) {
  Win32OpenFile* firstSlot = files_.find(first);
  Win32OpenFile* secondSlot = files_.find(second);
  // Devices and pipes, written as they are, have no new content to pair.
  if (firstSlot == nullptr || secondSlot == nullptr || firstSlot == secondSlot || !isPending(*firstSlot) ||
      !isPending(*secondSlot)) {
    return FileServices::closeTogether(first, second, consumed);
  }
  if (consumed == nullptr) return commitReplacementPair(*firstSlot, *secondSlot, nullptr);
  // The consumed input is judged as DeleteFileW would judge it before
  // anything is replaced: a refusal then leaves all three as they were.
  WidePath input;
  IoCode code = widePathFromBytes(consumed, &input) ? kIoOk : kPathNotFound;
  DWORD attributes = code == kIoOk ? GetFileAttributesW(input.c_str()) : INVALID_FILE_ATTRIBUTES;
  if (code == kIoOk && attributes == INVALID_FILE_ATTRIBUTES) code = lastWin32Code();
  if (code == kFileNotFound) return commitReplacementPair(*firstSlot, *secondSlot, nullptr);  // nothing to delete
  if (code == kIoOk && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) code = kAccessDenied;
  if (code != kIoOk) {
    abandon(first);
    abandon(second);
    return code;
  }
  return commitReplacementPair(*firstSlot, *secondSlot, &input);
}

void Win32FileServices::abandon(FileHandle handle) {
  Win32OpenFile* slot = files_.find(handle);
  if (slot != nullptr && isPending(*slot)) {
    discardReplacement(*slot);
  } else {
    static_cast<void>(close(handle));
  }
}

IoCode Win32FileServices::remove(const char* path) {
  WidePath target;
  if (!widePathFromBytes(path, &target)) return kPathNotFound;
  // Windows erases neither a directory nor a read-only file, as DOS did not.
  return DeleteFileW(target.c_str()) ? kIoOk : lastWin32Code();
}

IoCode Win32FileServices::rename(const char* from, const char* to) {
  WidePath source;
  WidePath target;
  if (!widePathFromBytes(from, &source) || !widePathFromBytes(to, &target)) return kPathNotFound;
  return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? kIoOk
             : lastWin32Code();
}

IoCode Win32FileServices::listDirectory(const char* path, NameVisitor& visitor) {
  WidePath pattern;
  if (!widePathFromBytes(path, &pattern)) return kPathNotFound;
  const WidePath dir = pattern;
  const wchar_t last = pattern.chars[pattern.length - 1];
  if (!pattern.appendAscii(last == L'\\' || last == L'/' || last == L':' ? "*" : "\\*")) return kPathNotFound;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return lastWin32Code();
    // Nothing matched: an empty directory (a drive's root has not even "."
    // and ".."), or no directory at all.
    const DWORD attributes = GetFileAttributesW(dir.c_str());
    const bool isDirectory = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return isDirectory ? kIoOk : kPathNotFound;
  }
  do {
    giveName(found, visitor);
  } while (FindNextFileW(search, &found));
  const DWORD ended = GetLastError();
  FindClose(search);
  return ended == ERROR_NO_MORE_FILES ? kIoOk : ioCodeForWin32Error(ended);
}

IoCode Win32FileServices::sync(FileHandle handle) {
  Win32OpenFile* slot = files_.find(handle);
  if (slot == nullptr) return kFileNotOpen;
  HANDLE file = files_.systemHandle(handle);
  if (FlushFileBuffers(file)) return kIoOk;
  if (GetFileType(file) != FILE_TYPE_DISK) return kIoOk;  // a console or pipe with nothing to flush
  IoCode code = lastWin32Code();
  // Data that did not reach the disk must not replace the old file.
  if (isPending(*slot)) slot->writeFailure = code;
  return code;
}

bool Win32FileServices::isCharacterDevice(FileHandle handle) const {
  HANDLE file = files_.systemHandle(handle);
  return file != nullptr && file != INVALID_HANDLE_VALUE && GetFileType(file) == FILE_TYPE_CHAR;
}

void Win32FileServices::abandonAll() {
  for (Win32OpenFile& slot : files_.slots) {
    if (isPending(slot)) discardReplacement(slot);
  }
}

InterruptedCommit Win32FileServices::findInterruptedCommit(IoCode* code) {
  return lark::findInterruptedCommit(win32CommitFiles(), &win32CommitPlan(), code);
}

IoCode Win32FileServices::finishInterruptedCommit() {
  IoCode code = kIoOk;
  if (findInterruptedCommit(&code) != InterruptedCommit::Pending) return code;
  return carryOutCommit(win32CommitFiles(), win32CommitPlan(), CommitPass::Again);
}

namespace {

// Constant-initialized: usable from any static constructor, and at any stop.
constinit Win32FileServices win32Services;

}  // namespace

FileServices& platformFileServices() { return win32Services; }

}  // namespace lark
