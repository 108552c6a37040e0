// The setup lock on Windows: "LARK-RUN.LCK" in the working directory, and
// in the database's directory when that is another one, each opened with no
// sharing and deleted when its handle closes, so that Windows itself
// releases and removes them however the process ends, and a second open
// fails while a run holds one. The two are taken in the order of their
// directories' volume and file numbers, the first held while the second is
// waited for, so two runs never wait for each other. A look (a check, a dry
// run) opens only a lock file that is there, and closes it at once.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "shared/platform/win32/win32_error_codes.h"
#include "shared/platform/win32/win32_file_services.h"

namespace lark {

namespace {

constexpr char kLockFileName[] = "LARK-RUN.LCK";
constexpr int kLockParts = 2;

struct LockPart {
  WidePath path;
  std::uint64_t directoryVolume = 0;
  std::uint64_t directoryIndex = 0;
  HANDLE handle = INVALID_HANDLE_VALUE;
  SetupLockPart part = SetupLockPart::WorkingDirectory;
};

// The parts in the order they are taken, kept to the end of the process.
struct HeldLock {
  LockPart parts[kLockParts];
  int count = 0;
  bool complete = false;
};

HeldLock gLock;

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
bool identify(const char* directory, LockPart& part) {
  WidePath wide;
  if (!widePathFromBytes(directory, &wide)) return false;
  HANDLE dir = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  bool known = GetFileInformationByHandle(dir, &info) != 0;
  CloseHandle(dir);
  part.directoryVolume = info.dwVolumeSerialNumber;
  part.directoryIndex = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32U) | info.nFileIndexLow;
  return known;
}

// The part for the lock file in the directory that the first `length`
// bytes of path name ("." for none).
bool describe(const char* path, std::size_t length, SetupLockPart which, LockPart& part) {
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
  part.part = which;
  return identify(directory, part) && widePathFromBytes(lockPath, &part.path);
}

bool before(const LockPart& a, const LockPart& b) {
  return a.directoryVolume < b.directoryVolume ||
         (a.directoryVolume == b.directoryVolume && a.directoryIndex < b.directoryIndex);
}

bool sameDirectory(const LockPart& a, const LockPart& b) {
  return a.directoryVolume == b.directoryVolume && a.directoryIndex == b.directoryIndex;
}

// The working directory's part always; the database's when its directory
// is there and is another one.
IoCode planParts(const char* databasePath) {
  HeldLock& lock = gLock;
  lock = HeldLock{};
  if (!describe("", 0, SetupLockPart::WorkingDirectory, lock.parts[0])) return lastWin32Code();
  lock.count = 1;
  LockPart& database = lock.parts[1];
  if (databasePath[0] == '\0' ||
      !describe(databasePath, directoryLength(databasePath), SetupLockPart::Database, database) ||
      sameDirectory(database, lock.parts[0])) {
    database = LockPart{};
    return kIoOk;
  }
  lock.count = 2;
  if (before(database, lock.parts[0])) {
    LockPart first = database;
    database = lock.parts[0];
    lock.parts[0] = first;
  }
  return kIoOk;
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

void closeAll() {
  HeldLock& lock = gLock;
  for (int i = 0; i < lock.count; ++i) {
    if (lock.parts[i].handle != INVALID_HANDLE_VALUE) CloseHandle(lock.parts[i].handle);
    lock.parts[i].handle = INVALID_HANDLE_VALUE;
  }
  lock.count = 0;
  lock.complete = false;
}

// One part: taken (or, for a look, found free), held by another run, or a
// failure with its code.
IoCode takePart(LockPart& part, SetupLockUse use, SetupLockAttempt* attempt) {
  attempt->part = part.part;
  if (!isPlainFile(part.path)) {
    attempt->notAFile = true;
    return kIoOk;
  }
  const bool take = use == SetupLockUse::Take;
  HANDLE handle =
      CreateFileW(part.path.c_str(), GENERIC_READ | (take ? GENERIC_WRITE | DELETE : 0), 0, nullptr,
                  take ? OPEN_ALWAYS : OPEN_EXISTING,
                  take ? FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    if (take) {
      part.handle = handle;
    } else {
      CloseHandle(handle);
    }
    return kIoOk;
  }
  DWORD error = GetLastError();
  if (error == ERROR_SHARING_VIOLATION || (error == ERROR_ACCESS_DENIED && lockFileStands(part.path))) {
    attempt->heldElsewhere = true;
    return kIoOk;
  }
  if (!take && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) return kIoOk;  // no run there
  // A database's directory that takes no new file takes no new database
  // either; there is nothing to keep from another run there.
  if (part.part == SetupLockPart::Database && error == ERROR_ACCESS_DENIED) return kIoOk;
  return ioCodeForWin32Error(error);
}

}  // namespace

IoCode SystemFileServices::tryLockSetup(const char* databasePath, SetupLockUse use, SetupLockAttempt* attempt) {
  *attempt = SetupLockAttempt{};
  HeldLock& lock = gLock;
  if (lock.complete) return kIoOk;
  if (lock.count == 0) {
    IoCode code = planParts(databasePath);
    if (code != kIoOk) return code;
  }
  for (int i = 0; i < lock.count; ++i) {
    LockPart& part = lock.parts[i];
    if (part.handle != INVALID_HANDLE_VALUE) continue;
    IoCode code = takePart(part, use, attempt);
    if (code != kIoOk || attempt->notAFile) {
      closeAll();
      return code;
    }
    if (attempt->heldElsewhere) {
      if (use == SetupLockUse::Look) closeAll();
      return kIoOk;  // a run that waits keeps what it has taken
    }
  }
  *attempt = SetupLockAttempt{};
  if (use == SetupLockUse::Look) {
    closeAll();
  } else {
    lock.complete = true;
  }
  return kIoOk;
}

void SystemFileServices::releaseSetupLock() { closeAll(); }

void SystemFileServices::pause(std::uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace lark
