// Starting, committing and discarding replacements with CreateFileW,
// FlushFileBuffers and MoveFileExW.
#include "shared/win32_replacement.h"

#include <windows.h>

#include "shared/win32_error_codes.h"

namespace lark {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr int kNameAttempts = 100;
// What a replacement carries over from the file it replaces; read-only
// never comes here, since such a file is refused.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Creates "<target>.LARK-TMP.<pid>" (with ".1", ".2" ... after it when the
// name is taken). Gives the handle, or INVALID_HANDLE_VALUE with the last
// error set.
HANDLE createTemporary(Win32OpenFile& slot) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    WidePath& name = slot.temporary;
    name = slot.target;
    bool fits = name.appendAscii(kWin32TemporaryMarker) && name.appendNumber(GetCurrentProcessId()) &&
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

void useDirectly(Win32OpenFile& slot, HANDLE handle) {
  slot.handle = handle;
  slot.setUse(Win32Use::Direct);
}

// The target stays where it is and is emptied, as DOS would do it.
IoCode rewriteInPlace(Win32OpenFile& slot, HANDLE target) {
  if (target == nullptr) {
    target = CreateFileW(slot.target.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    if (target == INVALID_HANDLE_VALUE) return lastWin32Code();
  } else if (SetFilePointer(target, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(target)) {
    IoCode code = lastWin32Code();
    CloseHandle(target);
    return code;
  }
  useDirectly(slot, target);
  return kIoOk;
}

// target is the open existing file, or nullptr for a new one.
IoCode startReplacement(Win32OpenFile& slot, HANDLE target) {
  HANDLE temp = createTemporary(slot);
  if (temp == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_FILE_EXISTS) {
      return rewriteInPlace(slot, target);  // the directory takes no new file
    }
    if (target != nullptr) CloseHandle(target);
    return ioCodeForWin32Error(error);
  }
  if (target != nullptr) {
    DWORD attributes = GetFileAttributesW(slot.target.c_str());
    slot.attributes = attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes & kKeptAttributes;
    CloseHandle(target);
  }
  slot.handle = temp;
  slot.setUse(Win32Use::Replacement);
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

namespace {

// The temporary's data on the disk and its handle closed; the slot keeps
// the temporary's name for the move.
IoCode finishTemporary(Win32OpenFile& slot) {
  IoCode code = slot.writeFailure;
  if (code == kIoOk && !FlushFileBuffers(slot.handle)) code = lastWin32Code();
  HANDLE temp = slot.handle;
  slot.handle = nullptr;
  if (!CloseHandle(temp) && code == kIoOk) code = lastWin32Code();
  if (code == kIoOk && slot.attributes != 0) (void)SetFileAttributesW(slot.temporary.c_str(), slot.attributes);
  return code;
}

// Moves the finished temporary over the target; on failure removes it.
IoCode moveIntoPlace(Win32OpenFile& slot) {
  if (!MoveFileExW(slot.temporary.c_str(), slot.target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    IoCode code = lastWin32Code();
    discardReplacement(slot);
    return code;
  }
  slot.setUse(Win32Use::Free);  // only now: a stop before this still removes the temporary
  return kIoOk;
}

}  // namespace

IoCode commitReplacement(Win32OpenFile& slot) {
  IoCode code = finishTemporary(slot);
  if (code != kIoOk) {
    discardReplacement(slot);
    return code;
  }
  return moveIntoPlace(slot);
}

IoCode commitReplacementPair(Win32OpenFile& first, Win32OpenFile& second, const WidePath* consumed) {
  IoCode code = finishTemporary(first);
  IoCode secondCode = finishTemporary(second);
  if (code == kIoOk) code = secondCode;
  if (code != kIoOk) {
    discardReplacement(first);
    discardReplacement(second);
    return code;
  }
  code = moveIntoPlace(first);
  if (code != kIoOk) {
    discardReplacement(second);
    return code;
  }
  code = moveIntoPlace(second);
  // The input the two replace goes right after them: a stop between the
  // moves and its deletion would have a rerun consume it a second time.
  if (code == kIoOk && consumed != nullptr && !DeleteFileW(consumed->c_str())) {
    code = lastWin32Code();
    if (code == kFileNotFound) code = kIoOk;
  }
  return code;
}

void discardReplacement(Win32OpenFile& slot) {
  if (slot.handle != nullptr) CloseHandle(slot.handle);
  slot.handle = nullptr;
  DeleteFileW(slot.temporary.c_str());
  slot.setUse(Win32Use::Free);
}

}  // namespace lark
