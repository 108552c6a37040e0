// The setup lock on Windows: "LARK-RUN.LCK" in the working directory, and
// in the database's directory when that is another one, each opened with no
// sharing and deleted when its handle closes, so that Windows itself
// releases and removes them however the process ends, and a second open
// fails while a run holds one. A part's identity is its directory's volume
// and file numbers, by which system_setup_lock.cpp orders the two. A look (a
// check, a dry run) opens only a lock file that is there, and closes it at
// once.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "shared/platform/system_setup_lock.h"
#include "shared/platform/win32/win32_error_codes.h"
#include "shared/platform/win32/win32_file_services.h"

namespace lark {

namespace {

constexpr char kLockFileName[] = "LARK-RUN.LCK";

// Where the directory part of a path ends: after its last separator, or
// after a drive's colon; 0 for a name alone.
std::size_t directoryLength(const char* path) {
  std::size_t length = 0;
  for (std::size_t i = 0; path[i] != '\0'; ++i) {
    if (path[i] == '\\' || path[i] == '/' || path[i] == ':') length = i + 1;
  }
  return length;
}

// The identity of the directory of the lock file: its volume and file
// number. False when it cannot be opened (no such directory).
bool identify(const char* directory, LockIdentity* identity) {
  WidePath wide;
  if (!widePathFromBytes(directory, &wide)) return false;
  HANDLE dir = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  bool known = GetFileInformationByHandle(dir, &info) != 0;
  CloseHandle(dir);
  identity->volume = info.dwVolumeSerialNumber;
  identity->index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32U) | info.nFileIndexLow;
  return known;
}

// The lock file in the directory that the first `length` bytes of path
// name ("." for none), and that directory's identity.
bool findLockFile(const char* path, std::size_t length, Win32LockObject& object, LockIdentity* identity) {
  constexpr std::size_t kNameLength = sizeof kLockFileName - 1;
  char directory[kWidePathCapacity];
  char lockPath[kWidePathCapacity];
  if (length + kNameLength + 2 > sizeof lockPath) return false;
  std::memcpy(directory, path, length);
  std::memcpy(lockPath, path, length);
  std::memcpy(lockPath + length, kLockFileName, kNameLength + 1);
  std::size_t end = length;
  if (end == 0) directory[end++] = '.';
  directory[end] = '\0';
  return identify(directory, identity) && widePathFromBytes(lockPath, &object.path);
}

// A refusal of the open means another run when the lock file is there, or
// is being deleted as the run that held it ends.
bool lockFileStands(const WidePath& path) {
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

bool isPlainFile(const WidePath& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes == INVALID_FILE_ATTRIBUTES ||
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

}  // namespace

namespace sys {

// The working directory's part always; the database's when its directory
// is there (the caller drops it when that is the working directory).
LockOpened openLockPart(SystemNames& /*names*/, SetupLockPart part, const char* databasePath, SetupLockUse /*use*/,
                        SystemLockObject& object, LockIdentity* identity, IoCode* code) {
  object = Win32LockObject{};
  if (part == SetupLockPart::WorkingDirectory) {
    if (findLockFile("", 0, object, identity)) return LockOpened::Ready;
    *code = lastWin32Code();
    return LockOpened::Failed;
  }
  object.inDatabaseDir = true;
  if (databasePath[0] == '\0' || !findLockFile(databasePath, directoryLength(databasePath), object, identity)) {
    return LockOpened::Missing;
  }
  return LockOpened::Ready;
}

// Taken, or for a look found free; held by another run; or a failure.
LockTaken takeLockPart(SystemLockObject& object, SetupLockUse use, IoCode* code) {
  if (!isPlainFile(object.path)) return LockTaken::NotAFile;
  const bool take = use == SetupLockUse::Take;
  HANDLE handle =
      CreateFileW(object.path.c_str(), GENERIC_READ | (take ? GENERIC_WRITE | DELETE : 0), 0, nullptr,
                  take ? OPEN_ALWAYS : OPEN_EXISTING,
                  take ? FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    if (take) {
      object.handle = handle;
    } else {
      CloseHandle(handle);
    }
    return LockTaken::Taken;
  }
  DWORD error = GetLastError();
  if (error == ERROR_SHARING_VIOLATION || (error == ERROR_ACCESS_DENIED && lockFileStands(object.path))) {
    return LockTaken::HeldElsewhere;
  }
  if (!take && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND))
    return LockTaken::Taken;  // no run there
  // A database's directory that takes no new file takes no new database
  // either; there is nothing to keep from another run there.
  if (object.inDatabaseDir && error == ERROR_ACCESS_DENIED) return LockTaken::Taken;
  *code = ioCodeForWin32Error(error);
  return LockTaken::Failed;
}

// Windows deletes a lock file itself as its handle closes.
void removeMadeLockFile(SystemNames& /*names*/, SystemLockObject& /*object*/, bool /*held*/) {}

void closeLockPart(SystemLockObject& object) {
  if (object.handle != nullptr) CloseHandle(object.handle);
  object = Win32LockObject{};
}

// Windows keeps other users out of a lock file by its no-share open; none
// is refused for its owner.
void nameRefusedOwner(const SystemLockObject& /*object*/, char* out, std::size_t capacity) {
  if (capacity > 0) out[0] = '\0';
}

// Every part is a lock file opened without sharing.
bool openToReaders(const SystemLockObject& /*object*/) { return false; }

}  // namespace sys

}  // namespace lark
