// The Win32 file services: each call converts its path, makes the Win32 call, and
// gives back an I/O code. The handles are bytes in and bytes out: no text
// mode, so standard output gets the CR LF the programs write and nothing
// else.
#include "shared/platform/win32/win32_file_services.h"

#include <windows.h>

#include "shared/platform/process_events.h"
#include "shared/platform/rewrite_choice.h"
#include "shared/platform/win32/win32_commit_files.h"
#include "shared/platform/win32/win32_error_codes.h"

namespace lark {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr std::size_t kLargestTransfer = 1U << 30U;  // well inside a DWORD
// What a replacement carries over from the file it replaces; read-only
// never comes there, since such a file is refused.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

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

// Other hard links see only a change made where the file stands.
bool hasOtherLinks(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information{};
  return GetFileInformationByHandle(file, &information) && information.nNumberOfLinks > 1;
}

}  // namespace

IoCode SystemFileServices::openForReading(const char* path, SystemOpenFile& slot, ReadUse use) {
  if (!widePathFromBytes(path, &slot.target)) return kPathNotFound;
  // A directory is refused here with ERROR_ACCESS_DENIED, as DOS refuses it.
  HANDLE file =
      CreateFileW(slot.target.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lastWin32Code();
  // A file read whole is a file on a disk: a pipe would give part of it,
  // a device such as CON or NUL no end or nothing.
  const DWORD type = GetFileType(file);
  if (use == ReadUse::WholeFile && type != FILE_TYPE_DISK) {
    CloseHandle(file);
    noteFailureWords(kAccessDenied, type == FILE_TYPE_PIPE ? "a pipe, not a file" : "a device, not a file");
    return kAccessDenied;
  }
  slot.handle = file;
  return kIoOk;
}

IoCode SystemFileServices::examineTarget(const char* path, SystemOpenFile& slot, RewriteTarget* target) {
  if (!widePathFromBytes(path, &slot.target)) return kPathNotFound;
  // Opening without emptying tells what an in-place open would say (5 for
  // a directory or a read-only file, 3 for a missing directory).
  HANDLE file = CreateFileW(slot.target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) return ioCodeForWin32Error(error);
    target->kind = RewriteTargetKind::NewFile;
    return kIoOk;
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {  // the console, NUL, a pipe: written as they are
    slot.handle = file;
    target->kind = RewriteTargetKind::AsItIs;
    return kIoOk;
  }
  target->kind = RewriteTargetKind::ExistingFile;
  // Read-only even where the open above let us through (an administrator's
  // rights, or Wine run as root).
  DWORD attributes = GetFileAttributesW(slot.target.c_str());
  target->readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (!target->readOnly) {
    slot.attributes = attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes & kKeptAttributes;
    target->keepsIdentity = hasOtherLinks(file);
  }
  CloseHandle(file);  // only the commit touches the target itself
  return kIoOk;
}

IoCode SystemFileServices::readSome(FileHandle handle, std::uint8_t* buffer, std::size_t capacity,
                                    std::size_t* bytesRead) {
  DWORD got = 0;
  if (!ReadFile(state_.files.systemHandle(handle), buffer, transferSize(capacity), &got, nullptr)) {
    // A pipe whose writer has gone is at its end, not broken.
    return GetLastError() == ERROR_BROKEN_PIPE ? kIoOk : lastWin32Code();
  }
  *bytesRead = got;
  return kIoOk;
}

IoCode SystemFileServices::writeSome(FileHandle handle, const std::uint8_t* bytes, std::size_t count,
                                     std::size_t* taken) {
  DWORD written = 0;
  if (!WriteFile(state_.files.systemHandle(handle), bytes, transferSize(count), &written, nullptr)) {
    return lastWin32Code();
  }
  *taken = written;
  return kIoOk;
}

// Windows cannot tell whether a pipe would keep a write waiting.
bool SystemFileServices::mayWaitToWrite(FileHandle handle) const {
  return !stopRequested() || GetFileType(state_.files.systemHandle(handle)) != FILE_TYPE_PIPE;
}

IoCode SystemFileServices::closeSystemFile(SystemOpenFile& slot) {
  IoCode code = CloseHandle(slot.handle) ? kIoOk : lastWin32Code();
  slot.handle = nullptr;
  return code;
}

IoCode SystemFileServices::remove(const char* path, CommitPlan* pending) {
  WidePath target;
  if (!widePathFromBytes(path, &target)) return kPathNotFound;
  if (pending != nullptr) {
    // Judged as DeleteFileW would judge it, before the commit it ends.
    DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return lastWin32Code();
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) return kAccessDenied;
    return planDeletion(*pending, target);
  }
  // Windows erases neither a directory nor a read-only file, as DOS did not.
  return DeleteFileW(target.c_str()) ? kIoOk : lastWin32Code();
}

IoCode SystemFileServices::listDirectory(const char* path, NameVisitor& visitor) {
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

IoCode SystemFileServices::flushToDisk(FileHandle handle) {
  HANDLE file = state_.files.systemHandle(handle);
  if (FlushFileBuffers(file)) return kIoOk;
  return GetFileType(file) != FILE_TYPE_DISK ? kIoOk : lastWin32Code();  // a console or pipe: nothing to flush
}

}  // namespace lark
