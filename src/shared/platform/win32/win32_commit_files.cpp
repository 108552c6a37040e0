// The calls behind the commit steps on Windows: CreateFileW, ReadFile,
// WriteFile, SetEndOfFile, FlushFileBuffers, MoveFileExW and DeleteFileW. A
// copy into a file where it stands keeps the file itself: its other hard
// links and its attributes. Moves are write-through, so directories need no
// sync of their own.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "shared/platform/system_commit_files.h"
#include "shared/platform/win32/win32_error_codes.h"

namespace lark {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr std::size_t kLargestTransfer = 1U << 30U;  // well inside a DWORD
constexpr wchar_t kJournalWide[] = L"LARK.JNL";

DWORD transferSize(std::size_t count) {
  return static_cast<DWORD>(count < kLargestTransfer ? count : kLargestTransfer);
}

bool widePathOf(const char* utf8, WidePath* out) {
  out->clear();
  int written =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, out->chars, static_cast<int>(kWidePathCapacity));
  if (written <= 1) return false;
  out->length = static_cast<std::size_t>(written - 1);
  return true;
}

IoCode moveWide(const wchar_t* from, const wchar_t* to) {
  return MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? kIoOk : lastWin32Code();
}

IoCode deleteWide(const wchar_t* path) {
  if (DeleteFileW(path)) return kIoOk;
  IoCode code = lastWin32Code();
  return code == kFileNotFound ? kIoOk : code;
}

}  // namespace

bool journalPathOf(const WidePath& path, char* out, std::size_t capacity) {
  int written = WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, out, static_cast<int>(capacity), nullptr, nullptr);
  return written > 1;
}

namespace sys {

// Owners are not compared on Windows: a file's access there is its ACL's
// business, which the programs do not read.
bool holdsNewContent(const char* from, const char* /*to*/) {
  WidePath wide;
  if (!widePathOf(from, &wide)) return false;
  DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

IoCode renameOver(SystemNames& /*names*/, const char* from, const char* to) {
  WidePath source;
  WidePath target;
  if (!widePathOf(from, &source) || !widePathOf(to, &target)) return kPathNotFound;
  return moveWide(source.c_str(), target.c_str());
}

IoCode erase(SystemNames& /*names*/, const char* path) {
  WidePath wide;
  return widePathOf(path, &wide) ? deleteWide(wide.c_str()) : kPathNotFound;
}

IoCode syncDirectoryOf(SystemNames& /*names*/, const char* /*path*/) { return kIoOk; }

// Windows makes each move durable itself and syncs no directory: any answer
// costs nothing, and the one that never merges two directories is right.
bool shareDirectory(const char* first, const char* second) { return std::strcmp(first, second) == 0; }

IoCode openToCopyFrom(SystemNames& /*names*/, const char* path, SystemFile* file) {
  WidePath source;
  if (!widePathOf(path, &source)) return kPathNotFound;
  *file = CreateFileW(source.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return *file != INVALID_HANDLE_VALUE ? kIoOk : lastWin32Code();
}

IoCode openToCopyInto(SystemNames& /*names*/, const char* path, SystemFile* file) {
  WidePath target;
  if (!widePathOf(path, &target)) return kPathNotFound;
  *file = CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return *file != INVALID_HANDLE_VALUE ? kIoOk : lastWin32Code();
}

IoCode read(SystemNames& /*names*/, SystemFile file, std::uint8_t* buffer, std::size_t capacity, std::size_t* moved) {
  DWORD got = 0;
  if (!ReadFile(file, buffer, transferSize(capacity), &got, nullptr)) return lastWin32Code();
  *moved = got;
  return kIoOk;
}

IoCode write(SystemNames& /*names*/, SystemFile file, const std::uint8_t* bytes, std::size_t count,
             std::size_t* moved) {
  DWORD written = 0;
  if (!WriteFile(file, bytes, transferSize(count), &written, nullptr)) return lastWin32Code();
  *moved = written;
  return kIoOk;
}

IoCode cut(SystemNames& /*names*/, SystemFile file, std::uint64_t length) {
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(length);
  return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file) ? kIoOk : lastWin32Code();
}

IoCode sync(SystemNames& /*names*/, SystemFile file) { return FlushFileBuffers(file) ? kIoOk : lastWin32Code(); }

IoCode close(SystemNames& /*names*/, SystemFile file) { return CloseHandle(file) ? kIoOk : lastWin32Code(); }

void closeQuietly(SystemFile file) { CloseHandle(file); }

IoCode createJournalTemporary(SystemNames& /*names*/, SystemFile* file, SystemPath* name) {
  name->clear();
  if (!name->appendAscii("LARK.JNL.LARK-TMP.") || !name->appendNumber(GetCurrentProcessId())) return kPathNotFound;
  *file = CreateFileW(name->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
  return *file != INVALID_HANDLE_VALUE ? kIoOk : lastWin32Code();
}

IoCode putJournalInPlace(SystemNames& /*names*/, const SystemPath& temporary) {
  return moveWide(temporary.c_str(), kJournalWide);
}

void removeTemporary(SystemNames& /*names*/, const SystemPath& temporary) { DeleteFileW(temporary.c_str()); }

IoCode openJournal(SystemNames& /*names*/, SystemFile* file, JournalDoubt* doubt) {
  // The reparse point itself is opened, not what it leads to.
  *file = CreateFileW(kJournalWide, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (*file == INVALID_HANDLE_VALUE) return lastWin32Code();
  return kIoOk;
}

// The Windows steps give their codes alone: the code's words say it.
std::size_t takeFailedCallWords(SystemNames& /*names*/, char* /*out*/, std::size_t /*capacity*/) { return 0; }

// A reparse point (a symbolic link, a junction) is told before a directory.
// Owner and ACL are not read: the description leaves them as trusted.
bool describe(SystemFile file, FileDescription* description) {
  const DWORD type = GetFileType(file);
  if (type != FILE_TYPE_DISK) {
    description->kind = type == FILE_TYPE_CHAR ? FileKind::CharacterDevice : FileKind::Other;
    return true;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file, &information)) return false;
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    description->kind = FileKind::SymbolicLink;
  } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    description->kind = FileKind::Directory;
  } else {
    description->kind = FileKind::Regular;
  }
  description->links = information.nNumberOfLinks;
  return true;
}

// A commit writes a target down as the path converted, and nothing else:
// Windows resolves links and the case of names itself.
void addJournalSpellings(SystemNames& /*names*/, const char* path, JournalScope& scope) {
  WidePath wide;
  char spelling[kJournalPathCapacity];
  if (widePathFromBytes(path, &wide) && journalPathOf(wide, spelling, sizeof spelling)) scope.add(spelling);
}

}  // namespace sys

}  // namespace lark
