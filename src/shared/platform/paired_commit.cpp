// The paired commit over the services' calls: each handle synced, then
// closed with its new content left waiting in the plan, the input's
// deletion planned after them, and the plan decided as one commit.
#include "shared/platform/paired_commit.h"

#include "shared/platform/commit_runner.h"

namespace lark {

namespace {

// Every handle synced first, so that a failure there leaves every file as
// it was, then each closed, what waits to replace its file left in pending
// (nullptr: services that keep no journal replace at the close). After a
// failure the rest are abandoned.
IoCode closeEach(FileServices& services, std::span<const FileHandle> handles, CommitPlan* pending) {
  IoCode code = kIoOk;
  for (FileHandle handle : handles) {
    if (code == kIoOk) code = services.sync(handle);
  }
  for (FileHandle handle : handles) {
    if (code != kIoOk) {
      services.close(handle, NewContent::Abandon);
    } else {
      code = services.close(handle, NewContent::Keep, pending);
    }
  }
  return code;
}

// The words of the system call behind a failed step, for the message of
// the stop; a step that went through forgets any.
IoCode withStepWords(FileServices& services, CommitFiles& files, IoCode code) {
  char words[96];
  const std::size_t n = files.takeFailureWords(words, sizeof words);
  if (code != kIoOk && n > 0) services.noteFailureWords(code, std::string_view(words, n));
  return code;
}

}  // namespace

IoCode closeTogether(FileServices& services, std::span<const FileHandle> handles, const char* consumed) {
  CommitFiles* files = services.commitFiles();
  CommitPlan* pending = files != nullptr ? &files->plan() : nullptr;
  if (pending != nullptr) pending->count = 0;
  IoCode code = closeEach(services, handles, pending);
  // Nothing waits: every file was replaced at its close, and the input
  // follows them.
  if (pending == nullptr || pending->count == 0) {
    return code == kIoOk && consumed != nullptr ? services.remove(consumed) : code;
  }
  // One file alone is replaced as a close replaces it, and the input
  // deleted after it; two or more are one commit, the input's deletion its
  // last step, judged before anything is replaced.
  const bool alone = pending->count == 1;
  if (code == kIoOk && !alone && consumed != nullptr) {
    code = services.remove(consumed, pending);
    if (code == kFileNotFound) code = kIoOk;  // a missing input leaves nothing to delete
  }
  if (code != kIoOk) {
    discardPending(*files, *pending);
    return code;
  }
  code = withStepWords(services, *files, commitPending(*files, *pending));
  return code == kIoOk && alone && consumed != nullptr ? services.remove(consumed) : code;
}

}  // namespace lark
