// The order of an update run: banner, settings, loading, the walk, writing
// the database and the start message, totals.
#include "update/update_run.h"

#include "shared/banner.h"
#include "shared/checked_steps.h"
#include "shared/commit_recovery.h"
#include "shared/io_error.h"
#include "shared/setup_lock.h"
#include "update/database_writer.h"
#include "update/kept_flags.h"
#include "update/message_sequence.h"
#include "update/message_walk.h"
#include "update/update_state.h"

namespace lark {

namespace {

constexpr int kUnusableInput = 1;

void writeBanner() {
  writeConsoleLine("");
  writeConsoleLine("LARK Hierarchial Address Lookup UPDATE V1.2");
  writeConsoleLine(kCreditLine);
  writeConsoleLine("");
}

// Without a database path or a mail directory the run cannot go on; it
// ends before any file is opened, naming every missing key. An empty
// database path would name the standard streams: the backup would be
// overwritten with whatever standard input holds.
void requirePathSettings(const UpdateSettings& settings) {
  bool usable = settings.databasePathGiven && settings.mailDirGiven;
  if (!settings.databasePathGiven) writeConsoleLine("*** LARKFILE= not found in LARK-UPD.CNF");
  if (settings.databasePathGiven && settings.databasePath.empty()) {
    writeConsoleLine("*** LARKFILE= in LARK-UPD.CNF is empty");
    usable = false;
  }
  if (!settings.mailDirGiven) writeConsoleLine("*** BBSMAILDIR= not found in LARK-UPD.CNF");
  if (!usable) endProgram(kUnusableInput);
}

// A start path that cannot be counted up names no message file; the run
// ends before any message is opened.
void requireMessagePath(const UpdateState& state) {
  if (holdsMessageNumber(state.currentMessage, state.settings.mailDir)) return;
  writeConsoleLine("*** LARK-UPD.NXT does not hold a message path");
  endProgram(kUnusableInput);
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
  writeBanner();
  writeConsoleLine("*** Read Config File.");
  readUpdateSettings(state.settings);
  requirePathSettings(state.settings);
  lockSetup();
  completeInterruptedCommit();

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
