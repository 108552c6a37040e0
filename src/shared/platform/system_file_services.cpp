// What the system's file services do alike on every system: the stop's
// clean-up and the interrupted commit, over the open files and the commit
// files that each system's state holds under the same names.
#include "shared/platform/system_file_services.h"

namespace lark {

void SystemFileServices::abandonAll() {
  for (FileHandle handle = 0; handle < kOpenFileSlots; ++handle) {
    if (state_.files.slots[handle].awaitsClose()) abandon(handle);
  }
}

InterruptedCommit SystemFileServices::findInterruptedCommit(IoCode* code) {
  return lark::findInterruptedCommit(state_.commitFiles, &state_.commitFiles.plan(), code);
}

IoCode SystemFileServices::finishInterruptedCommit() {
  IoCode code = kIoOk;
  if (findInterruptedCommit(&code) != InterruptedCommit::Pending) return code;
  return carryOutCommit(state_.commitFiles, state_.commitFiles.plan(), CommitPass::Again);
}

namespace {

// Constant-initialized: usable from any static constructor, and at any stop.
constinit SystemFileServices systemServices;

}  // namespace

FileServices& platformFileServices() { return systemServices; }

}  // namespace lark
