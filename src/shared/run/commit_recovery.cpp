// Finishing an interrupted commit at the start of a run.
#include "shared/run/commit_recovery.h"

#include "shared/platform/commit_journal.h"
#include "shared/platform/file_services.h"
#include "shared/run/setup_problems.h"
#include "shared/text/checked_steps.h"
#include "shared/text/error_report.h"
#include "shared/text/io_error.h"

namespace lark {

namespace {

constexpr int kJournalNotUsable = 1;

// A journal that does not read back is left for the operator: it ends the
// run with status 1. One that cannot be read now (a refused open, a failing
// disk) ends it with the read's code, as any failing read does.
Stop refuseJournal(InterruptedCommit found, IoCode code) {
  if (found == InterruptedCommit::Damaged) {
    reportSetupProblem("LARK.JNL is damaged - no file was changed, see RECOVERY in the manual page");
    return endForSetupProblems(kJournalNotUsable);
  }
  LARK_TRY(writeConsoleLine("*** LARK.JNL cannot be read - no file was changed"));
  setIoError(code);
  noteFailedStep(FileStep::Read, kJournalName, code);
  LARK_TRY(checkIo());
  return endForSetupProblems(kJournalNotUsable);  // not reached: the code is not 0
}

}  // namespace

Stop completeInterruptedCommit() {
  FileServices& services = fileServices();
  IoCode code = kIoOk;
  InterruptedCommit found = services.findInterruptedCommit(&code);
  if (found == InterruptedCommit::None) return {};
  if (found != InterruptedCommit::Pending) return refuseJournal(found, code);
  if (!services.changesFiles()) {
    // What a run would do comes only after the commit: a dry run that
    // changes nothing cannot show it.
    reportSetupProblem("LARK.JNL holds an interrupted commit - a dry run does not complete it, a run does");
    return endForSetupProblems(kJournalNotUsable);
  }
  code = services.finishInterruptedCommit();
  if (code != kIoOk) {
    setIoError(code);
    noteFailedStep(FileStep::Complete, kJournalName, code);
  }
  LARK_TRY(checkIo());
  return writeConsoleLine("*** Completed the interrupted commit in LARK.JNL");
}

}  // namespace lark
