// What the system's file services do alike on every system: the stop's
// clean-up, the pair committed together and the interrupted commit, over the
// open files and the commit files that each system's state holds under the
// same names, with each system's replacement steps of the same names.
#include "shared/platform/system_file_services.h"

#if defined(_WIN32)
#include "shared/platform/win32/win32_replacement.h"
#else
#include "shared/platform/posix/replacement_file.h"
#endif

namespace lark {

IoCode SystemFileServices::commitPair(FileHandle first, FileHandle second, bool deleteConsumed) {
  return commitReplacementPair(*state_.files.find(first), *state_.files.find(second),
                               deleteConsumed ? &state_.consumed : nullptr, state_.commitFiles);
}

void SystemFileServices::abandon(FileHandle handle) {
  auto* slot = state_.files.find(handle);
  if (slot != nullptr && slot->awaitsClose()) {
    discardReplacement(*slot);
  } else {
    static_cast<void>(close(handle));
  }
}

void SystemFileServices::abandonAll() {
  for (FileHandle handle = 0; handle < kOpenFileSlots; ++handle) {
    if (state_.files.slots[handle].awaitsClose()) abandon(handle);
  }
}

JournalFinding SystemFileServices::findInterruptedCommit(const JournalScope& scope) {
  return lark::findInterruptedCommit(state_.commitFiles, &state_.commitFiles.plan(), scope);
}

IoCode SystemFileServices::finishInterruptedCommit(const JournalScope& scope) {
  // Read and judged once more: the steps carried out are those judged.
  JournalFinding found = findInterruptedCommit(scope);
  if (found.state == InterruptedCommit::None) return kIoOk;
  if (found.state == InterruptedCommit::Unreadable) return found.code;
  if (found.state != InterruptedCommit::Pending) return kAccessDenied;
  return carryOutCommit(state_.commitFiles, state_.commitFiles.plan(), CommitPass::Again);
}

namespace {

// Constant-initialized: usable from any static constructor, and at any stop.
constinit SystemFileServices systemServices;

}  // namespace

FileServices& platformFileServices() { return systemServices; }

}  // namespace lark
