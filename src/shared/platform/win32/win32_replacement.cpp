// The temporaries of rewrites on Windows, made with CreateFileW, and their
// end at the close: flushed and closed for the commit, or deleted.

#include <windows.h>

#include "shared/platform/commit_journal.h"
#include "shared/platform/rewrite_choice.h"
#include "shared/platform/win32/win32_commit_files.h"
#include "shared/platform/win32/win32_error_codes.h"

namespace lark {

namespace {

constexpr int kNameAttempts = 100;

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

TemporaryRefusal refusalOf(DWORD error) {
  if (error == ERROR_ACCESS_DENIED) return TemporaryRefusal::NoNewFile;
  if (error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_FILE_EXISTS) return TemporaryRefusal::NameTooLong;
  return TemporaryRefusal::Other;
}

}  // namespace

namespace sys {

// Every temporary the same: a new file takes its access from its directory.
IoCode createTemporary(SystemNames& /*names*/, Win32OpenFile& slot, TemporaryPlace place, TemporaryUse /*use*/,
                       TemporaryRefusal* refusal) {
  std::size_t start = 0;
  if (place == TemporaryPlace::WorkingDirectory) {
    start = slot.target.length;
    while (start > 0 && slot.target.chars[start - 1] != L'\\' && slot.target.chars[start - 1] != L'/' &&
           slot.target.chars[start - 1] != L':') {
      --start;
    }
  }
  HANDLE temp = createTemporaryFrom(slot, slot.target.chars + start, slot.target.length - start);
  if (temp == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    *refusal = refusalOf(error);
    return ioCodeForWin32Error(error);
  }
  slot.handle = temp;
  return kIoOk;
}

// The attributes examineTarget noted are given at the finish, when the
// content is complete.
bool giveKeptTo(Win32OpenFile& /*slot*/) { return true; }

}  // namespace sys

IoCode finishTemporary(Win32OpenFile& slot) {
  IoCode code = slot.writeFailure;
  if (code == kIoOk && !slot.durable && !FlushFileBuffers(slot.handle)) code = lastWin32Code();
  HANDLE temp = slot.handle;
  slot.handle = nullptr;
  if (!CloseHandle(temp) && code == kIoOk) code = lastWin32Code();
  if (code == kIoOk && slot.attributes != 0 && slot.currentUse() == FileUse::Replacement) {
    (void)SetFileAttributesW(slot.temporary.c_str(), slot.attributes);
  }
  if (code != kIoOk) discardReplacement(slot);
  return code;
}

void discardReplacement(Win32OpenFile& slot) {
  if (slot.handle != nullptr) CloseHandle(slot.handle);
  slot.handle = nullptr;
  DeleteFileW(slot.temporary.c_str());
  slot.setUse(FileUse::Free);
}

}  // namespace lark
