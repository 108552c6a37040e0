// runAgeing: the steps of LARK-AGE in their fixed order, and its report.
#include "ageing/ageing_run.h"

#include "ageing/age_merge.h"
#include "ageing/database_pruning.h"
#include "shared/banner.h"
#include "shared/checked_steps.h"
#include "shared/commit_recovery.h"
#include "shared/io_error.h"
#include "shared/settings.h"
#include "shared/setup_lock.h"
#include "shared/text_file.h"

namespace lark {

namespace {

AgeingState state;

void writeBanner() {
  writeConsoleLine("");
  writeConsoleLine("LARK Hierarchial Address Lookup AGEING V1.0");
  writeConsoleLine(kCreditLine);
  writeConsoleLine("");
}

// Pruning with a missing path or an undefined limit would rewrite some
// other file or delete entries at random, so an incomplete configuration
// ends the run before any file is touched. So does an empty path, which
// would name the standard streams and back standard input up over
// "LARKP.OLD".
void takeSettings() {
  AgeSettings settings;
  readAgeSettings(settings);
  bool usable = settings.databasePathGiven && settings.maxAgeMonthsGiven;
  if (!settings.databasePathGiven) writeConsoleLine("*** LARKFILE= not found in LARK-AGE.CNF");
  if (settings.databasePathGiven && settings.databasePath.empty()) {
    writeConsoleLine("*** LARKFILE= in LARK-AGE.CNF is empty");
    usable = false;
  }
  if (!settings.maxAgeMonthsGiven) {
    writeConsoleLine("*** AGE= in LARK-AGE.CNF must be a whole number of months from 0 to 12");
  }
  if (!usable) endProgram(1);
  state.databasePath = settings.databasePath;
  state.maxAgeMonths = settings.maxAgeMonths;
}

void writeCountLine() {
  TextFile& out = standardOutput();
  writeString(out, "*** There were ");
  writeInteger(out, state.deletedCount);
  writeString(out, " BBS's Deleted & ");
  writeInteger(out, state.keptCount);
  writeString(out, " Stored. ");
  writeLineEnd(out);
  checkIo();
}

// Only with at least one entry examined, so there is no division by zero.
void writeReductionLine() {
  if (state.examinedCount <= 0) return;
  // The quotient first, then the product, both in extended precision.
  long double percentage =
      100.0L * (static_cast<long double>(state.deletedCount) / static_cast<long double>(state.examinedCount));
  TextFile& out = standardOutput();
  writeString(out, "*** Database reduced in size by ");
  writeReal(out, percentage, 3, 0);
  writeString(out, " %.");
  writeLineEnd(out);
  checkIo();
}

}  // namespace

AgeingState& ageingState() { return state; }

void runAgeing() {
  writeBanner();
  writeConsoleLine("*** Read Config File.");
  takeSettings();
  lockSetup();
  completeInterruptedCommit();
  writeConsoleLine("*** Update last time a BBS was Seen information");
  mergeAges();
  pruneDatabase();
  writeCountLine();
  writeReductionLine();
  writeConsoleLine("*** End of Processing");
  endProgram(0);
}

}  // namespace lark
