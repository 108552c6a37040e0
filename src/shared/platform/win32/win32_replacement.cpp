// Starting replacements with CreateFileW, and their steps at the close with
// FlushFileBuffers and MoveFileExW.
#include "shared/platform/win32/win32_replacement.h"

#include <windows.h>

#include "shared/platform/replacement_commit.h"
#include "shared/platform/win32/win32_commit_files.h"
#include "shared/platform/win32/win32_error_codes.h"

namespace lark {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr int kNameAttempts = 100;
// What a replacement carries over from the file it replaces; read-only
// never comes here, since such a file is refused.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Creates "<base>.LARK-TMP.<pid>" (with ".1", ".2" ... after it when the
// name is taken) as slot.temporary. Gives the handle, or
// INVALID_HANDLE_VALUE with the last error set.
HANDLE createTemporaryFrom(Win32OpenFile& slot, const wchar_t* base, std::size_t length) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    WidePath& name = slot.temporary;
    name.clear();
    for (std::size_t i = 0; i < length && i + 1 < kWidePathCapacity; ++i) name.chars[name.length++] = base[i];
    name.chars[name.length] = L'\0';
    bool fits = name.length == length && name.appendAscii(kTemporaryMarker) &&
                name.appendNumber(GetCurrentProcessId()) &&
                (attempt == 0 || (name.appendAscii(".") && name.appendNumber(static_cast<unsigned long>(attempt))));
    if (!fits) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return INVALID_HANDLE_VALUE;
    }
    HANDLE temp = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (temp != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return temp;
  }
  return INVALID_HANDLE_VALUE;
}

HANDLE createTemporary(Win32OpenFile& slot) { return createTemporaryFrom(slot, slot.target.chars, slot.target.length); }

// Where no temporary can be made beside the target: the directory takes no
// new file, or the name with the marker would be too long.
bool noRoomBeside(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_FILE_EXISTS;
}

void useDirectly(Win32OpenFile& slot, HANDLE handle) {
  slot.handle = handle;
  slot.setUse(FileUse::Direct);
}

// The new content of a file that must keep its identity goes into a staging
// file: beside the target where that can be made, else in the working
// directory, which holds the journal too.
IoCode startStaged(Win32OpenFile& slot) {
  HANDLE temp = createTemporary(slot);
  if (temp == INVALID_HANDLE_VALUE && noRoomBeside(GetLastError())) {
    std::size_t start = slot.target.length;
    while (start > 0 && slot.target.chars[start - 1] != L'\\' && slot.target.chars[start - 1] != L'/' &&
           slot.target.chars[start - 1] != L':') {
      --start;
    }
    temp = createTemporaryFrom(slot, slot.target.chars + start, slot.target.length - start);
  }
  if (temp == INVALID_HANDLE_VALUE) return lastWin32Code();
  slot.handle = temp;
  slot.setUse(FileUse::Staged);
  return kIoOk;
}

bool hasOtherLinks(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information{};
  return GetFileInformationByHandle(file, &information) && information.nNumberOfLinks > 1;
}

// target is the open existing file, or nullptr for a new one.
IoCode startReplacement(Win32OpenFile& slot, HANDLE target) {
  if (target != nullptr) {
    DWORD attributes = GetFileAttributesW(slot.target.c_str());
    slot.attributes = attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes & kKeptAttributes;
    bool linked = hasOtherLinks(target);
    CloseHandle(target);  // only the commit touches the target itself
    if (linked) return startStaged(slot);
  }
  HANDLE temp = createTemporary(slot);
  if (temp == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A new file needs a directory that takes one; an existing one can be
    // written where it stands.
    if (noRoomBeside(error) && (target != nullptr || error != ERROR_ACCESS_DENIED)) return startStaged(slot);
    return ioCodeForWin32Error(error);
  }
  slot.handle = temp;
  slot.setUse(FileUse::Replacement);
  return kIoOk;
}

}  // namespace

IoCode startWriting(Win32OpenFile& slot) {
  // Opening without emptying tells what an in-place open would say (5 for
  // a directory or a read-only file, 3 for a missing directory).
  HANDLE target = CreateFileW(slot.target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (target == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? startReplacement(slot, nullptr) : ioCodeForWin32Error(error);
  }
  if (GetFileType(target) != FILE_TYPE_DISK) {  // the console, NUL, a pipe: written as they are
    useDirectly(slot, target);
    return kIoOk;
  }
  // Read-only, as DOS refused it, even where the open above let us through
  // (an administrator's rights, or Wine run as root).
  DWORD attributes = GetFileAttributesW(slot.target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    CloseHandle(target);
    return kAccessDenied;
  }
  return startReplacement(slot, target);
}

IoCode finishTemporary(Win32OpenFile& slot) {
  IoCode code = slot.writeFailure;
  if (code == kIoOk && !FlushFileBuffers(slot.handle)) code = lastWin32Code();
  HANDLE temp = slot.handle;
  slot.handle = nullptr;
  if (!CloseHandle(temp) && code == kIoOk) code = lastWin32Code();
  if (code == kIoOk && slot.attributes != 0 && slot.currentUse() == FileUse::Replacement) {
    (void)SetFileAttributesW(slot.temporary.c_str(), slot.attributes);
  }
  if (code != kIoOk) discardReplacement(slot);
  return code;
}

// The durable rename: the file flushed before (finishTemporary), moved
// write-through, which makes its directory entry durable too.
IoCode putInPlace(Win32OpenFile& slot, SystemCommitFiles& /*files*/) {
  if (!MoveFileExW(slot.temporary.c_str(), slot.target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    IoCode code = lastWin32Code();
    discardReplacement(slot);
    return code;
  }
  slot.setUse(FileUse::Free);  // only now: a stop before this still removes the temporary
  return kIoOk;
}

void discardReplacement(Win32OpenFile& slot) {
  if (slot.handle != nullptr) CloseHandle(slot.handle);
  slot.handle = nullptr;
  DeleteFileW(slot.temporary.c_str());
  slot.setUse(FileUse::Free);
}

}  // namespace lark
