// What the system's file services do alike on every system: the table of
// open files and the rules of each call on it, the start of a rewrite, its
// close (alone, or left waiting for a commit of several) and the stop's
// clean-up, over the open files and the commit files that each system's
// state holds under the same names, with each system's calls and
// replacement steps of the same names.
#include "shared/platform/system_file_services.h"

#include "shared/platform/commit_runner.h"
#include "shared/platform/rewrite_choice.h"
#include "shared/platform/whole_write.h"

namespace lark {

IoCode SystemFileServices::withCallWords(IoCode code) {
  char words[96];
  const std::size_t n = sys::takeFailedCallWords(state_.names, words, sizeof words);
  if (code != kIoOk && n > 0) noteFailureWords(code, std::string_view(words, n));
  return code;
}

IoCode SystemFileServices::openExisting(const char* path, FileHandle* handle, ReadUse use) {
  *handle = kNoHandle;
  FileHandle claimed = kNoHandle;
  SystemOpenFile* slot = state_.files.claim(&claimed);
  if (slot == nullptr) return kTooManyOpenFiles;
  IoCode code = openForReading(path, *slot, use);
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
  if (slot->awaitsClose()) {
    slot->writeFailure = code;
    slot->durable = false;
  }
  return code;
}

IoCode SystemFileServices::close(FileHandle handle, NewContent end, CommitPlan* pending) {
  const bool keep = end == NewContent::Keep;
  SystemOpenFile* slot = state_.files.find(handle);
  if (slot == nullptr) return keep ? kFileNotOpen : kIoOk;
  switch (slot->currentUse()) {
    case FileUse::Standard:
      return kIoOk;
    case FileUse::Replacement:
    case FileUse::Staged:
      if (keep) return withCallWords(closeReplacement(*slot, pending));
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
  // Data that did not reach the disk must not replace the old file; data
  // that did is not synced again at the close.
  if (slot->awaitsClose()) {
    if (code != kIoOk) slot->writeFailure = code;
    slot->durable = code == kIoOk && slot->writeFailure == kIoOk;
  }
  return code;
}

namespace {

bool planStep(CommitPlan& plan, const SystemOpenFile& slot) {
  char from[kJournalPathCapacity];
  char to[kJournalPathCapacity];
  if (!journalPathOf(slot.temporary, from, sizeof from) || !journalPathOf(slot.target, to, sizeof to)) return false;
  CommitStepKind kind = slot.currentUse() == FileUse::Staged ? CommitStepKind::Copy : CommitStepKind::Move;
  return plan.add(kind, from, to);
}

}  // namespace

IoCode SystemFileServices::closeReplacement(SystemOpenFile& slot, CommitPlan* pending) {
  CommitFiles& files = state_.commitFiles;
  CommitPlan& plan = pending != nullptr ? *pending : files.plan();
  if (pending == nullptr) plan.count = 0;
  IoCode code = finishTemporary(slot);  // a failure frees the slot, and nothing is left of the temporary
  if (code != kIoOk) return code;
  if (!planStep(plan, slot)) {
    discardReplacement(slot);
    return kPathNotFound;  // a path too long to be written down
  }
  // From here the temporary is the plan's: a stop must not undo a commit.
  slot.setUse(FileUse::Free);
  return pending != nullptr ? kIoOk : commitPending(files, plan);
}

IoCode SystemFileServices::planDeletion(CommitPlan& plan, const SystemPath& path) {
  char journalPath[kJournalPathCapacity];
  return journalPathOf(path, journalPath, sizeof journalPath) && plan.add(CommitStepKind::Delete, "", journalPath)
             ? kIoOk
             : kPathNotFound;
}

IoCode SystemFileServices::examine(FileHandle handle, const char* path, PathAccess* facts) {
  if (handle == kNoHandle) return examinePath(path, facts);
  *facts = PathAccess{};
  FileDescription described;
  if (!sys::describe(systemFileOf(state_.files, handle), &described)) return kFileNotOpen;
  *facts = openFileFacts(described.kind);
  return kIoOk;
}

// The journal's steps of any services are those of the system's own
// services below them.
CommitFiles* FileServices::commitFiles() const { return system_ != nullptr ? &system_->state_.commitFiles : nullptr; }

// Constant-initialized: usable from any static constructor, and at any stop.
constinit SystemFileServices systemServices;

FileServices& platformFileServices() { return systemServices; }

}  // namespace lark
