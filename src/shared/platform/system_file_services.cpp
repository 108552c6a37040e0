// What the system's file services do alike on every system: the table of
// open files and the rules of each call on it, the start of a rewrite, the
// stop's clean-up and the pair committed together,
// over the open files and the commit files that each system's state holds
// under the same names, with each system's calls and replacement steps of
// the same names.
#include "shared/platform/system_file_services.h"

#include "shared/platform/replacement_commit.h"
#include "shared/platform/rewrite_choice.h"
#include "shared/platform/whole_write.h"

namespace lark {

IoCode SystemFileServices::withCallWords(IoCode code) {
  char words[96];
  const std::size_t n = sys::takeFailedCallWords(state_.names, words, sizeof words);
  if (code != kIoOk && n > 0) noteFailureWords(code, std::string_view(words, n));
  return code;
}

IoCode SystemFileServices::openExisting(const char* path, FileHandle* handle) {
  *handle = kNoHandle;
  FileHandle claimed = kNoHandle;
  SystemOpenFile* slot = state_.files.claim(&claimed);
  if (slot == nullptr) return kTooManyOpenFiles;
  IoCode code = openForReading(path, *slot);
  if (code != kIoOk) return code;
  slot->setUse(FileUse::Reading);
  *handle = claimed;
  return kIoOk;
}

IoCode SystemFileServices::create(const char* path, FileHandle* handle, FileHandle copyOf) {
  *handle = kNoHandle;
  FileHandle claimed = kNoHandle;
  SystemOpenFile* slot = state_.files.claim(&claimed);
  if (slot == nullptr) return kTooManyOpenFiles;
  RewriteTarget target;
  IoCode code = examineTarget(path, *slot, &target);
  if (code == kIoOk) code = startRewrite(state_.names, *slot, target);
  if (code != kIoOk) return code;
  *handle = claimed;
  if (copyOf != kNoHandle) giveModeOf(copyOf, claimed);
  return kIoOk;
}

IoCode SystemFileServices::read(FileHandle handle, std::uint8_t* buffer, std::size_t capacity, std::size_t* bytesRead) {
  *bytesRead = 0;
  SystemOpenFile* slot = state_.files.find(handle);
  if (slot == nullptr) return kFileNotOpen;
  if (slot->currentUse() == FileUse::Direct || slot->awaitsClose()) return kNotOpenForReading;
  return readSome(handle, buffer, capacity, bytesRead);
}

IoCode SystemFileServices::write(FileHandle handle, const std::uint8_t* bytes, std::size_t count) {
  SystemOpenFile* slot = state_.files.find(handle);
  if (slot == nullptr) return kFileNotOpen;
  if (slot->currentUse() == FileUse::Reading) return kNotOpenForWriting;
  if (slot->writeFailure != kIoOk) return slot->writeFailure;
  // Once a stop has been requested, the stop's own console text must not
  // wait on a pipe that nobody reads; its message on standard error is
  // written all the same, the one thing a stop still has to say.
  auto put = [&](const std::uint8_t* from, std::size_t left, std::size_t* taken) {
    const bool mayWait = handle == standardError() || mayWaitToWrite(handle);
    return mayWait ? writeSome(handle, from, left, taken) : kDeviceWriteFault;
  };
  IoCode code = writeWhole(bytes, count, put, [&] { return isCharacterDevice(handle); });
  if (slot->awaitsClose()) slot->writeFailure = code;
  return code;
}

IoCode SystemFileServices::close(FileHandle handle, NewContent end) {
  const bool keep = end == NewContent::Keep;
  SystemOpenFile* slot = state_.files.find(handle);
  if (slot == nullptr) return keep ? kFileNotOpen : kIoOk;
  switch (slot->currentUse()) {
    case FileUse::Standard:
      return kIoOk;
    case FileUse::Replacement:
    case FileUse::Staged:
      if (keep) return withCallWords(commitReplacement(*slot, state_.commitFiles));
      discardReplacement(*slot);
      return kIoOk;
    default:
      break;
  }
  IoCode code = closeSystemFile(*slot);
  slot->setUse(FileUse::Free);
  return keep ? code : kIoOk;
}

IoCode SystemFileServices::sync(FileHandle handle) {
  SystemOpenFile* slot = state_.files.find(handle);
  if (slot == nullptr) return kFileNotOpen;
  IoCode code = flushToDisk(handle);
  // Data that did not reach the disk must not replace the old file.
  if (code != kIoOk && slot->awaitsClose()) slot->writeFailure = code;
  return code;
}

bool SystemFileServices::replacesAtClose(FileHandle handle) {
  SystemOpenFile* slot = state_.files.find(handle);
  return slot != nullptr && slot->awaitsClose();
}

namespace {

bool holdsRepeats(std::span<const FileHandle> handles) {
  for (std::size_t i = 0; i < handles.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (handles[i] == handles[j]) return true;
    }
  }
  return false;
}

}  // namespace

IoCode SystemFileServices::closeTogether(std::span<const FileHandle> handles, const char* consumed) {
  if (handles.size() > kMaxFilesTogether || holdsRepeats(handles)) return closeInTurn(handles, consumed);
  // Devices and pipes, written as they are, have no new content to commit:
  // they are closed first, and the files whose new content waits in a
  // temporary are committed together after them.
  FileHandle waiting[kMaxFilesTogether];
  FileHandle direct[kMaxFilesTogether];
  std::size_t waitingCount = 0;
  std::size_t directCount = 0;
  for (FileHandle handle : handles) {
    if (replacesAtClose(handle)) {
      waiting[waitingCount++] = handle;
    } else {
      direct[directCount++] = handle;
    }
  }
  if (waitingCount < 2) return closeInTurn(handles, consumed);
  const std::span<const FileHandle> committed(waiting, waitingCount);
  IoCode code = closeInTurn(std::span<const FileHandle>(direct, directCount), nullptr);
  const SystemPath* input = nullptr;
  if (code == kIoOk && consumed != nullptr) {
    // Judged before anything is replaced: a refusal then leaves every file
    // as it was.
    code = judgeConsumed(consumed);
    if (code == kIoOk) input = &state_.consumed;
    if (code == kFileNotFound) code = kIoOk;  // a missing input leaves nothing to delete
  }
  if (code != kIoOk) {
    for (FileHandle handle : committed) close(handle, NewContent::Abandon);
    return code;
  }
  SystemOpenFile* slots[kMaxFilesTogether];
  for (std::size_t i = 0; i < waitingCount; ++i) slots[i] = state_.files.find(waiting[i]);
  return withCallWords(
      commitReplacementGroup(std::span<SystemOpenFile* const>(slots, waitingCount), input, state_.commitFiles));
}

IoCode SystemFileServices::examine(FileHandle handle, const char* path, PathAccess* facts) {
  if (handle == kNoHandle) return examinePath(path, facts);
  *facts = PathAccess{};
  FileDescription described;
  if (!sys::describe(systemFileOf(state_.files, handle), &described)) return kFileNotOpen;
  *facts = openFileFacts(described.kind);
  return kIoOk;
}

// Constant-initialized: usable from any static constructor, and at any stop.
constinit SystemFileServices systemServices;

FileServices& platformFileServices() { return systemServices; }

}  // namespace lark
