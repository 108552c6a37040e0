// Commit steps with CreateFileW, ReadFile, WriteFile, SetEndOfFile,
// FlushFileBuffers, MoveFileExW and DeleteFileW. A copy into a file where it
// stands keeps the file itself: its other hard links and its attributes.
// Moves are write-through, so directories need no sync of their own.
#include "shared/platform/win32/win32_commit_files.h"

#include <windows.h>

#include <cstdint>

#include "shared/platform/whole_write.h"
#include "shared/platform/win32/win32_error_codes.h"

namespace lark {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kReadBlock = 4096;
constexpr wchar_t kJournalWide[] = L"LARK.JNL";

bool widePathOf(const char* utf8, WidePath* out) {
  out->clear();
  int written =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, out->chars, static_cast<int>(kWidePathCapacity));
  if (written <= 1) return false;
  out->length = static_cast<std::size_t>(written - 1);
  return true;
}

// The commit's files are all regular files.
IoCode writeAll(HANDLE file, const std::uint8_t* bytes, DWORD count) {
  auto put = [&](const std::uint8_t* from, std::size_t left, std::size_t* taken) {
    DWORD written = 0;
    if (!WriteFile(file, from, static_cast<DWORD>(left), &written, nullptr)) return lastWin32Code();
    *taken = written;
    return kIoOk;
  };
  return writeWhole(bytes, count, put, [] { return false; });
}

IoCode copyContent(HANDLE in, HANDLE out, std::uint8_t* buffer, DWORD capacity) {
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in, buffer, capacity, &got, nullptr)) return lastWin32Code();
    if (got == 0) break;
    IoCode code = writeAll(out, buffer, got);
    if (code != kIoOk) return code;
  }
  if (!SetEndOfFile(out) || !FlushFileBuffers(out)) return lastWin32Code();
  return kIoOk;
}

IoCode moveWide(const wchar_t* from, const wchar_t* to) {
  return MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? kIoOk : lastWin32Code();
}

IoCode deleteWide(const wchar_t* path) {
  if (DeleteFileW(path)) return kIoOk;
  IoCode code = lastWin32Code();
  return code == kFileNotFound ? kIoOk : code;
}

// What makes the open journal one that no run wrote: a reparse point (a
// symbolic link, a junction), something that is not a disk file, more hard
// links than its own name. Owner and ACL are not judged.
JournalDoubt doubtAbout(HANDLE file) {
  if (GetFileType(file) != FILE_TYPE_DISK) return JournalDoubt::NotRegularFile;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file, &information)) return JournalDoubt::None;
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return JournalDoubt::SymbolicLink;
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return JournalDoubt::None;  // read gives 5
  return information.nNumberOfLinks > 1 ? JournalDoubt::OtherNames : JournalDoubt::None;
}

}  // namespace

bool journalPathOf(const WidePath& path, char* out, std::size_t capacity) {
  int written = WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, out, static_cast<int>(capacity), nullptr, nullptr);
  return written > 1;
}

// Owners are not compared on Windows: a file's access there is its ACL's
// business, which the programs do not read.
bool Win32CommitFiles::holdsNewContent(const char* from, const char* /*to*/) {
  WidePath wide;
  if (!widePathOf(from, &wide)) return false;
  DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

IoCode Win32CommitFiles::move(const char* from, const char* to) {
  WidePath source;
  WidePath target;
  if (!widePathOf(from, &source) || !widePathOf(to, &target)) return kPathNotFound;
  return moveWide(source.c_str(), target.c_str());
}

IoCode Win32CommitFiles::copyInto(const char* from, const char* to) {
  WidePath source;
  WidePath target;
  if (!widePathOf(from, &source) || !widePathOf(to, &target)) return kPathNotFound;
  HANDLE in =
      CreateFileW(source.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (in == INVALID_HANDLE_VALUE) return lastWin32Code();
  HANDLE out =
      CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  IoCode code = out == INVALID_HANDLE_VALUE ? lastWin32Code() : copyContent(in, out, copyBuffer_, kCopyBlock);
  CloseHandle(in);
  if (out != INVALID_HANDLE_VALUE && !CloseHandle(out) && code == kIoOk) code = lastWin32Code();
  return code != kIoOk ? code : deleteWide(source.c_str());
}

IoCode Win32CommitFiles::erase(const char* path) {
  WidePath wide;
  return widePathOf(path, &wide) ? deleteWide(wide.c_str()) : kPathNotFound;
}

IoCode Win32CommitFiles::syncDirectoryOf(const char* /*path*/) { return kIoOk; }

IoCode Win32CommitFiles::writeJournal(const char* bytes, std::size_t length) {
  WidePath temporary;
  temporary.clear();
  if (!temporary.appendAscii("LARK.JNL.LARK-TMP.") || !temporary.appendNumber(GetCurrentProcessId())) {
    return kPathNotFound;
  }
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lastWin32Code();
  IoCode code = writeAll(file, reinterpret_cast<const std::uint8_t*>(bytes), static_cast<DWORD>(length));
  if (code == kIoOk && !FlushFileBuffers(file)) code = lastWin32Code();
  if (!CloseHandle(file) && code == kIoOk) code = lastWin32Code();
  if (code == kIoOk) code = moveWide(temporary.c_str(), kJournalWide);
  if (code != kIoOk) DeleteFileW(temporary.c_str());
  return code;
}

IoCode Win32CommitFiles::readJournal(char* bytes, std::size_t capacity, std::size_t* length, JournalDoubt* doubt) {
  *length = 0;
  *doubt = JournalDoubt::None;
  // The reparse point itself is opened, not what it leads to.
  HANDLE file = CreateFileW(kJournalWide, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lastWin32Code();
  *doubt = doubtAbout(file);
  if (*doubt == JournalDoubt::SymbolicLink || *doubt == JournalDoubt::NotRegularFile) {
    CloseHandle(file);
    return kIoOk;
  }
  IoCode code = kIoOk;
  while (*length < capacity) {
    DWORD got = 0;
    DWORD room = static_cast<DWORD>(capacity - *length < kReadBlock ? capacity - *length : kReadBlock);
    if (!ReadFile(file, bytes + *length, room, &got, nullptr)) code = lastWin32Code();
    if (code != kIoOk || got == 0) break;
    *length += got;
  }
  CloseHandle(file);
  return code;
}

IoCode Win32CommitFiles::removeJournal() { return deleteWide(kJournalWide); }

}  // namespace lark
