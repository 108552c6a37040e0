// The defaults of FileServices, for services whose files live in memory,
// and the paths the system is asked for, as the system's services spell them.
#include "shared/platform/file_services.h"

#include "shared/platform/system_file_services.h"

namespace lark {

// Gives the answers of services with no system beneath them, and keeps what stacked services
// share: failure words and path spelling. Words are noted in and taken from the object
// wordsHolder_ points at, so a layer set up by standOver() uses the record of the services under
// it.
bool FileServices::isCharacterDevice(FileHandle handle) {
  PathAccess facts;
  return examine(handle, nullptr, &facts) == kIoOk && facts.known && facts.kind == FileKind::CharacterDevice;
}

IoCode FileServices::examine(FileHandle /*handle*/, const char* /*path*/, PathAccess* facts) {
  *facts = PathAccess{};
  return kIoOk;
}

void FileServices::noteFailureWords(IoCode code, std::string_view words) {
  FileServices& holder = *wordsHolder_;
  holder.wordsCode_ = code;
  // Longer words are cut at the capacity; no NUL is stored, so the length is kept beside them.
  holder.wordsLength_ = words.copy(holder.words_, kFailureWordsCapacity);
}

std::string_view FileServices::takeFailureWords(IoCode code) {
  FileServices& holder = *wordsHolder_;
  const bool ours = holder.wordsCode_ == code && code != kIoOk;
  // Cleared even when the codes differ, so old words cannot attach to a later failure. The view
  // returned points into the holder's buffer, which the next note overwrites.
  holder.wordsCode_ = kIoOk;
  return ours ? std::string_view(holder.words_, holder.wordsLength_) : std::string_view();
}

std::size_t FileServices::systemPath(const char* path, char* out, std::size_t capacity) {
  return system_ != nullptr ? system_->pathForSystem(path, out, capacity) : pathAsWritten(path, out, capacity);
}

std::size_t FileServices::pathAsWritten(const char* path, char* out, std::size_t capacity) {
  std::size_t n = 0;
  for (; path[n] != '\0' && n < capacity; ++n) out[n] = path[n];
  return n;
}

IoCode FileServices::setupLock(SetupLockUse use, const char* /*databasePath*/, SetupLockAttempt* attempt) {
  if (use != SetupLockUse::Release) *attempt = SetupLockAttempt{};
  return kIoOk;
}

IoCode FileServices::changeWorkingDirectory(const char* /*path*/) { return kPathNotFound; }

}  // namespace lark
