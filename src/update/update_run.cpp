// The order of an update run: banner, settings, loading, the walk, writing
// the database and the start message, totals.
#include "update/update_run.h"

#include "shared/formats/database_file.h"
#include "shared/run/banner.h"
#include "shared/run/commit_recovery.h"
#include "shared/run/setup_lock.h"
#include "shared/run/setup_problems.h"
#include "shared/run/whole_files.h"
#include "shared/text/checked_steps.h"
#include "shared/text/error_report.h"
#include "shared/text/io_error.h"
#include "update/database_writer.h"
#include "update/kept_flags.h"
#include "update/message_sequence.h"
#include "update/message_walk.h"
#include "update/update_setup.h"
#include "update/update_state.h"

namespace lark {

namespace {

Stop writeBanner(Run& run) {
  LARK_TRY(writeConsoleLine(run, ""));
  LARK_TRY(writeConsoleLine(run, kUpdateProgram.title));
  LARK_TRY(writeConsoleLine(run, kCreditLine));
  return writeConsoleLine(run, "");
}

// A start path of another form than this setup's messages (written by
// another user, or by hand) would open a file outside the walk, or walk
// nowhere; the run ends before any message is opened.
Stop requireMessagePath(Run& run, const UpdateState& state) {
  if (isSetupMessagePath(state.currentMessage, state.settings.mailDir)) return {};
  reportSetupProblem(run, startPathProblem(state.currentMessage, state.settings.mailDir));
  return endForSetupProblems(run);
}

Stop writeTotals(Run& run, const UpdateState& state) {
  TextFile& console = run.standardOutput;
  LARK_TRY(writePieceChecked(console, "*** Total No. in Database: "));
  LARK_TRY(writeNumberPieceChecked(console, state.table.entryCount));
  LARK_TRY(writePieceChecked(console, "  No. Updated: "));
  LARK_TRY(writePieceChecked(console, numberText(state.counts.updatedCount)));
  LARK_TRY(writePieceChecked(console, "  No. Added: "));
  return writeLineChecked(console, numberText(state.counts.addedCount));
}

// The program's state and the bits of the message listing are the run's,
// in the static storage of main: the listing apart from the state, so that
// all zero it stays in storage the process never touches but for the
// numbers a listing shows. A run in the same process as an earlier one (the
// cycle fuzzer's) clears what it reads afresh, as runUpdate does below, and
// finds the storage as the earlier run left it.

// What runUpdate hands to the steps is the state; the listing goes to the
// walk alone, which clears it at its start. Nothing of either is kept
// between two runs but the storage: the table is cleared at its load, the
// settings are read into empty ones, the start message is read again, and
// the counts start at 0, so that two runs in one process share nothing.

}  // namespace

Stop runUpdate(UpdateRun& update) {
  Run& run = update.run;
  UpdateState& state = update.state;
  // Nothing is carried over from an earlier run in the same process: the
  // settings are read into empty ones, the table is cleared at its load.
  state.settings = UpdateSettings{};
  state.currentMessage.clear();
  state.messageFound = false;
  state.laterMessage.clear();
  LARK_TRY(writeBanner(run));
  LARK_TRY(writeConsoleLine(run, "*** Read Config File."));
  LARK_TRY(readUsableUpdateSettings(run, state.settings));
  LARK_TRY(refuseRootOnOpenUpdatePaths(run, state.settings));
  LARK_TRY(lockSetup(run, state.settings.databasePath));
  LARK_TRY(completeInterruptedCommit(run, state.settings.databasePath.view()));
  // Files with a line end of LF alone, or text after their Ctrl-Z, would be
  // misread: the database would lose entries, the start message would be
  // no path.
  if (!updateFilesReadable(run, state.settings, reportSetupProblem)) return endForSetupProblems(run);
  // The backup is written before it is read back whole: a pipe or device
  // there would take the copy and then stop the run.
  LARK_TRY(requireWholeFileOrNothing(run, kBackupName));

  clearTable(state.table);
  state.counts = UpdateCounts{};
  LARK_TRY(loadDatabase(run, state.table, state.settings.databasePath));
  // Before anything is written: a flag file that cannot be read, or that
  // holds more flags than the database has entry lines, stops the run with
  // every file as it was.
  if (state.settings.ageTracking && state.settings.keepSeenFlags) {
    LARK_TRY(keepEarlierFlags(run, state.table, state.settings.databasePath.view()));
  }

  LARK_TRY(readStartMessage(run, state.settings.mailDir, state.currentMessage));
  notePathOrigin(run, state.currentMessage.view(), "LARK-UPD.NXT");
  LARK_TRY(requireMessagePath(run, state));
  LARK_TRY(writeConsoleLine(run, concatStrings("*** Starting at Message ", state.currentMessage)));
  LARK_TRY(writeConsoleLine(run, "*** Scanning Headers and Updating Database"));
  LARK_TRY(walkMessages(run, state, update.listing));
  LARK_TRY(writeConsoleLine(run, concatStrings("*** Last Message Processed - ", state.currentMessage)));
  if (!state.laterMessage.empty()) {
    LARK_TRY(writeConsoleLine(run, gapLine(state)));
  }

  // The start message is advanced only once the database holds what this
  // run's messages taught; a stop before that makes the next run rescan.
  LARK_TRY(writeDatabase(run, state.settings, state.table, state.currentMessage));

  LARK_TRY(writeTotals(run, state));
  LARK_TRY(writeConsoleLine(run, "*** End of Processing"));
  return Stop::end(0);
}

}  // namespace lark
