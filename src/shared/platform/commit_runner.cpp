// A commit in three steps: the journal made durable (the decision), each
// step made durable in turn, the journal removed. A stop before the journal
// is in place leaves the old files; a stop after it is finished by the next
// run, which does the steps again.
#include "shared/platform/commit_runner.h"

#include <cstring>

namespace lark {

namespace {

IoCode carryOut(CommitFiles& files, const CommitStep& step, CommitPass pass) {
  // Nothing stands between the steps of a first pass: the new contents are
  // there, and the renames of a pair follow each other directly.
  if (step.kind != CommitStepKind::Delete && pass == CommitPass::Again && !files.holdsNewContent(step.from, step.to)) {
    return kIoOk;
  }
  switch (step.kind) {
    case CommitStepKind::Move:
      return files.move(step.from, step.to);
    case CommitStepKind::Copy:
      return files.copyInto(step.from, step.to);
    case CommitStepKind::Delete:
      return files.erase(step.to);
  }
  return kIoOk;
}

// The directory entries the steps changed: each directory once, however
// many of the targets it holds.
IoCode syncDirectories(CommitFiles& files, const CommitPlan& plan) {
  for (int i = 0; i < plan.count; ++i) {
    bool seen = false;
    for (int j = 0; j < i && !seen; ++j) seen = files.shareDirectory(plan.steps[j].to, plan.steps[i].to);
    if (seen) continue;
    IoCode code = files.syncDirectoryOf(plan.steps[i].to);
    if (code != kIoOk) return code;
  }
  return kIoOk;
}

}  // namespace

IoCode CommitFiles::syncDirectoryOf(const char* path) {
  if (owes_ && !shareDirectory(owed_, path)) {
    IoCode code = payOwedSync();
    if (code != kIoOk) return code;
  }
  owes_ = false;
  return syncDirectoryNow(path);
}

IoCode CommitFiles::oweDirectorySync(const char* path) {
  const std::size_t length = std::strlen(path);
  // A path too long to keep is synced at once.
  if (length >= sizeof owed_) return syncDirectoryOf(path);
  if (owes_ && !shareDirectory(owed_, path)) {
    IoCode code = payOwedSync();
    if (code != kIoOk) return code;
  }
  std::memcpy(owed_, path, length + 1);
  owes_ = true;
  return kIoOk;
}

IoCode CommitFiles::payOwedSync() {
  if (!owes_) return kIoOk;
  owes_ = false;
  return syncDirectoryNow(owed_);
}

IoCode commitPending(CommitFiles& files, const CommitPlan& plan) {
  // The durable rename: the new content synced before, renamed, its
  // directory synced by the next directory sync of the run.
  if (plan.count == 1 && plan.steps[0].kind == CommitStepKind::Move) {
    const CommitStep& step = plan.steps[0];
    IoCode code = files.move(step.from, step.to);
    if (code != kIoOk) {
      discardPending(files, plan);
      return code;
    }
    return files.oweDirectorySync(step.to);
  }
  IoCode code = writeCommitJournal(files, plan);
  if (code != kIoOk) {
    discardPending(files, plan);
    return code;
  }
  return carryOutCommit(files, plan, CommitPass::First);
}

void discardPending(CommitFiles& files, const CommitPlan& plan) {
  for (int i = 0; i < plan.count; ++i) {
    if (plan.steps[i].kind != CommitStepKind::Delete) static_cast<void>(files.erase(plan.steps[i].from));
  }
}

IoCode writeCommitJournal(CommitFiles& files, const CommitPlan& plan) {
  const std::span<char, kJournalCapacity> text = files.journalText();
  std::size_t length = encodeJournal(plan, text.data(), text.size());
  if (length == 0) return kPathNotFound;  // a path too long to be written down
  return files.writeJournal(text.data(), length);
}

IoCode carryOutCommit(CommitFiles& files, const CommitPlan& plan, CommitPass pass) {
  // The journal's own entry first: no step may outlast a journal lost.
  if (pass == CommitPass::First) {
    IoCode code = files.syncDirectoryOf(kJournalName);
    if (code != kIoOk) return code;
  }
  for (int i = 0; i < plan.count; ++i) {
    IoCode code = carryOut(files, plan.steps[i], pass);
    if (code != kIoOk) return code;
  }
  IoCode code = syncDirectories(files, plan);
  return code != kIoOk ? code : files.removeJournal();
}

JournalFinding findInterruptedCommit(CommitFiles& files, CommitPlan* plan, const JournalScope& scope) {
  JournalFinding found;
  std::size_t length = 0;
  const std::span<char, kJournalCapacity> text = files.journalText();
  IoCode code = files.readJournal(text.data(), text.size(), &length, &found.doubt);
  if (code == kFileNotFound && found.doubt == JournalDoubt::None) return found;
  const bool whole = code == kIoOk && decodeJournal(text.data(), length, plan);
  if (whole) found.plan = plan;
  // The file's own doubt comes first: its steps do not matter then.
  if (found.doubt != JournalDoubt::None) {
    found.state = InterruptedCommit::NotOurs;
    return found;
  }
  if (code != kIoOk) {
    found.state = InterruptedCommit::Unreadable;
    found.code = code;
    return found;
  }
  if (!whole) {
    found.state = InterruptedCommit::Damaged;
    return found;
  }
  found.foreignStep = firstForeignStep(*plan, scope);
  if (found.foreignStep >= 0) {
    found.state = InterruptedCommit::NotOurs;
    found.doubt = JournalDoubt::ForeignStep;
    return found;
  }
  found.state = InterruptedCommit::Pending;
  return found;
}

IoCode finishInterruptedCommit(CommitFiles& files, CommitPlan* plan, const JournalScope& scope) {
  JournalFinding found = findInterruptedCommit(files, plan, scope);
  if (found.state == InterruptedCommit::None) return kIoOk;
  if (found.state == InterruptedCommit::Unreadable) return found.code;
  if (found.state != InterruptedCommit::Pending) return kAccessDenied;
  return carryOutCommit(files, *plan, CommitPass::Again);
}

void CommitFiles::addSpellings(const char* path, JournalScope& scope) { scope.add(path); }

std::size_t CommitFiles::takeFailureWords(char* /*out*/, std::size_t /*capacity*/) { return 0; }

}  // namespace lark
