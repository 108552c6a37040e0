// runAgeing: the steps of LARK-AGE in their fixed order, and its report.
#include "ageing/ageing_run.h"

#include "ageing/age_merge.h"
#include "ageing/ageing_setup.h"
#include "ageing/ageing_state.h"
#include "ageing/database_pruning.h"
#include "shared/formats/settings.h"
#include "shared/run/banner.h"
#include "shared/run/commit_recovery.h"
#include "shared/run/setup_lock.h"
#include "shared/run/setup_problems.h"
#include "shared/text/checked_steps.h"
#include "shared/text/io_error.h"
#include "shared/text/text_file.h"

namespace lark {

namespace {

AgeingState state;

void writeBanner() {
  writeConsoleLine("");
  writeConsoleLine(kAgeingProgram.title);
  writeConsoleLine(kCreditLine);
  writeConsoleLine("");
}

// An incomplete configuration, or a settings file whose lines would be
// misread, ends the run before any file is touched. A settings file whose
// lines end with LF alone is said first, and alone.
void takeSettings() {
  if (!requireDosLineEnds(kAgeConfigName, reportSetupProblem)) endForSetupProblems();
  AgeSettings settings;
  readAgeSettings(settings);
  if (!ageSettingsUsable(settings, reportSetupProblem)) endForSetupProblems();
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

void runAgeing() {
  state = AgeingState{};  // nothing carried over from an earlier run in the same process
  writeBanner();
  writeConsoleLine("*** Read Config File.");
  takeSettings();
  lockSetup(state.databasePath);
  completeInterruptedCommit(state.databasePath.view());
  // A database whose lines end with LF alone would lose every entry.
  if (!requireDosLineEnds(state.databasePath, reportSetupProblem)) endForSetupProblems();
  writeConsoleLine("*** Update last time a BBS was Seen information");
  state.seenFlags = mergeAges();
  pruneDatabase(state);
  writeCountLine();
  writeReductionLine();
  writeConsoleLine("*** End of Processing");
  endProgram(0);
}

}  // namespace lark
