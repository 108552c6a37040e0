// A rewrite's close in the order every system follows: the new contents
// durable first, then the decision (a rename of one file, or the journal of
// several steps), and only then the targets touched.
#include "shared/platform/replacement_commit.h"

#include "shared/platform/commit_runner.h"

namespace lark {

namespace {

bool planStep(CommitPlan& plan, const SystemOpenFile& slot) {
  char from[kJournalPathCapacity];
  char to[kJournalPathCapacity];
  if (!journalPathOf(slot.temporary, from, sizeof from) || !journalPathOf(slot.target, to, sizeof to)) return false;
  CommitStepKind kind = slot.currentUse() == FileUse::Staged ? CommitStepKind::Copy : CommitStepKind::Move;
  return plan.add(kind, from, to);
}

bool planDelete(CommitPlan& plan, const SystemPath& consumed) {
  char path[kJournalPathCapacity];
  return journalPathOf(consumed, path, sizeof path) && plan.add(CommitStepKind::Delete, "", path);
}

// Writes the journal of the finished slots' plan and hands their
// temporaries over to it: from then on they belong to the commit, which a
// stop must not undo. Before the journal is in place (or when the plan could
// not be made) a failure removes every temporary.
IoCode commitThroughJournal(SystemCommitFiles& files, std::span<SystemOpenFile* const> slots, bool planned) {
  CommitPlan& plan = files.plan();
  IoCode code = planned ? writeCommitJournal(files, plan) : kPathNotFound;
  for (SystemOpenFile* slot : slots) {
    if (code != kIoOk) {
      discardReplacement(*slot);
    } else {
      slot->setUse(FileUse::Free);
    }
  }
  return code != kIoOk ? code : carryOutCommit(files, plan, CommitPass::First);
}

}  // namespace

IoCode commitReplacement(SystemOpenFile& slot, SystemCommitFiles& files) {
  const bool staged = slot.currentUse() == FileUse::Staged;
  IoCode code = finishTemporary(slot);
  if (code != kIoOk) return code;
  if (!staged) return putInPlace(slot, files);
  CommitPlan& plan = files.plan();
  plan.count = 0;
  bool planned = planStep(plan, slot);
  SystemOpenFile* slots[] = {&slot};
  return commitThroughJournal(files, slots, planned);
}

IoCode commitReplacementGroup(std::span<SystemOpenFile* const> slots, const SystemPath* consumed,
                              SystemCommitFiles& files) {
  // Every content durable before the journal: a failure removes every
  // temporary, those finished already and those still to be.
  IoCode code = kIoOk;
  for (SystemOpenFile* slot : slots) {
    code = finishTemporary(*slot);  // a failure frees its own slot
    if (code != kIoOk) break;
  }
  if (code != kIoOk) {
    for (SystemOpenFile* slot : slots) {
      if (slot->currentUse() != FileUse::Free) discardReplacement(*slot);
    }
    return code;
  }
  CommitPlan& plan = files.plan();
  plan.count = 0;
  bool planned = true;
  for (SystemOpenFile* slot : slots) planned = planned && planStep(plan, *slot);
  planned = planned && (consumed == nullptr || planDelete(plan, *consumed));
  return commitThroughJournal(files, slots, planned);
}

}  // namespace lark
