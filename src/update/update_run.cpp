// The order of an update run: banner, settings, loading, the walk, writing
// the database and the start message, totals.
#include "update/update_run.h"

#include "shared/run/banner.h"
#include "shared/run/commit_recovery.h"
#include "shared/run/setup_lock.h"
#include "shared/run/setup_problems.h"
#include "shared/text/checked_steps.h"
#include "shared/text/io_error.h"
#include "update/database_writer.h"
#include "update/kept_flags.h"
#include "update/message_sequence.h"
#include "update/message_walk.h"
#include "update/update_setup.h"
#include "update/update_state.h"

namespace lark {

namespace {

void writeBanner() {
  writeConsoleLine("");
  writeConsoleLine(kUpdateProgram.title);
  writeConsoleLine(kCreditLine);
  writeConsoleLine("");
}

// A settings file whose lines end with LF alone reads as one line, and its
// keys past column 81 as missing: that is said first, and alone.
void readSettings(UpdateSettings& settings) {
  if (!requireDosLineEnds(kUpdateConfigName, reportSetupProblem)) endForSetupProblems();
  readUpdateSettings(settings);
  // Without a usable database path or mail directory the run cannot go on;
  // it ends before any other file is opened, naming every problem.
  if (!updateSettingsUsable(settings, reportSetupProblem)) endForSetupProblems();
}

// A start path that cannot be counted up names no message file; the run
// ends before any message is opened.
void requireMessagePath(const UpdateState& state) {
  if (holdsMessageNumber(state.currentMessage, state.settings.mailDir)) return;
  reportSetupProblem("LARK-UPD.NXT does not hold a message path");
  endForSetupProblems();
}

void writeTotals(const UpdateState& state) {
  TextFile& console = standardOutput();
  writePieceChecked(console, "*** Total No. in Database: ");
  writeNumberPieceChecked(console, state.table.entryCount);
  writePieceChecked(console, "  No. Updated: ");
  writeNumberPieceChecked(console, state.counts.updatedCount);
  writePieceChecked(console, "  No. Added: ");
  writeNumberLineChecked(console, state.counts.addedCount);
}

// The program-wide state, in static storage for the whole run.
UpdateState& updateState() {
  static UpdateState state;
  return state;
}

// A bit per message number, apart from the state: all zero, it stays in
// storage the process never touches but for the numbers a listing shows.
MessageListing& messageListing() {
  static MessageListing listing;
  return listing;
}

}  // namespace

void runUpdate() {
  UpdateState& state = updateState();
  // Nothing is carried over from an earlier run in the same process: the
  // settings are read into empty ones, the table is cleared at its load.
  state.settings = UpdateSettings{};
  state.currentMessage.clear();
  state.messageFound = false;
  state.laterMessage.clear();
  writeBanner();
  writeConsoleLine("*** Read Config File.");
  readSettings(state.settings);
  lockSetup(state.settings.databasePath);
  completeInterruptedCommit(state.settings.databasePath.view());
  // Files whose lines end with LF alone would be misread: the database
  // would lose its entries, the start message would be no path.
  if (!updateFilesReadable(state.settings, reportSetupProblem)) endForSetupProblems();

  clearTable(state.table);
  state.counts = UpdateCounts{};
  loadDatabase(state.table, state.settings.databasePath);
  // Before anything is written: a flag file that cannot be read stops the
  // run with every file as it was.
  if (state.settings.ageTracking && state.settings.keepSeenFlags) keepEarlierFlags(state.table);

  readStartMessage(state.settings.mailDir, state.currentMessage);
  requireMessagePath(state);
  writeConsoleLine(concatStrings("*** Starting at Message ", state.currentMessage));
  writeConsoleLine("*** Scanning Headers and Updating Database");
  walkMessages(state, messageListing());
  writeConsoleLine(concatStrings("*** Last Message Processed - ", state.currentMessage));
  if (!state.laterMessage.empty()) {
    writeConsoleLine(
        concatStrings("*** Gap: ", state.currentMessage, " is missing but ", state.laterMessage, " exists"));
  }

  // The start message is advanced only once the database holds what this
  // run's messages taught; a stop before that makes the next run rescan.
  writeDatabase(state.settings, state.table);
  saveNextMessage(state.currentMessage);

  writeTotals(state);
  writeConsoleLine("*** End of Processing");
  endProgram(0);
}

}  // namespace lark
