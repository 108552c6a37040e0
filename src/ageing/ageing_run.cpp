// runAgeing: the steps of LARK-AGE in their fixed order, and its report.
#include "ageing/ageing_run.h"

#include "ageing/age_merge.h"
#include "ageing/ageing_setup.h"
#include "ageing/ageing_state.h"
#include "ageing/database_pruning.h"
#include "shared/formats/age_files.h"
#include "shared/formats/settings.h"
#include "shared/platform/file_services.h"
#include "shared/run/banner.h"
#include "shared/run/commit_recovery.h"
#include "shared/run/setup_lock.h"
#include "shared/run/setup_problems.h"
#include "shared/text/checked_steps.h"
#include "shared/text/error_report.h"
#include "shared/text/io_error.h"
#include "shared/text/text_file.h"

namespace lark {

namespace {

// The steps below work on the state of the run that main holds (AgeingRun).

Stop writeBanner() {
  LARK_TRY(writeConsoleLine(""));
  LARK_TRY(writeConsoleLine(kAgeingProgram.title));
  LARK_TRY(writeConsoleLine(kCreditLine));
  return writeConsoleLine("");
}

// An incomplete configuration, or a settings file whose lines would be
// misread, ends the run before any file is touched. A settings file that
// would be misread as DOS text is said first, and alone.
Stop takeSettings(AgeingState& state) {
  if (!requireDosSettings(kAgeConfigName, kAgeKeys, reportSetupProblem)) return endForSetupProblems();
  AgeSettings settings;
  LARK_TRY(readAgeSettings(settings));
  state.databasePath = settings.databasePath;
  state.maxAgeMonths = settings.maxAgeMonths;
  notePathOrigin(settings.databasePath.view(), "LARKFILE= in LARK-AGE.CNF");
  return ageSettingsUsable(settings, reportSetupProblem) ? Stop() : endForSetupProblems();
}

Stop writeCountLine(const AgeingState& state) {
  TextFile& out = standardOutput();
  writeString(out, "*** There were ");
  writeString(out, numberText(state.deletedCount));
  writeString(out, " BBS's Deleted & ");
  writeString(out, numberText(state.keptCount));
  writeString(out, " Stored. ");
  writeLineEnd(out);
  return checkIo();
}

// Only with at least one entry examined, so there is no division by zero.
Stop writeReductionLine(const AgeingState& state) {
  if (state.examinedCount <= 0) return {};
  // The quotient first, then the product, both in extended precision.
  long double percentage =
      100.0L * (static_cast<long double>(state.deletedCount) / static_cast<long double>(state.examinedCount));
  TextFile& out = standardOutput();
  writeString(out, "*** Database reduced in size by ");
  writeReal(out, percentage, 3, 0);
  writeString(out, " %.");
  writeLineEnd(out);
  return checkIo();
}

// Past the run's stop no step removes a file: this goes to the services
// themselves, and a failure leaves the file for the next run to replace.
void forgetNewAges() { (void)currentRun().services().remove(kNewAgesName); }

// The run up to its report.
Stop ageAndPrune(AgeingState& state) {
  LARK_TRY(writeBanner());
  LARK_TRY(writeConsoleLine("*** Read Config File."));
  LARK_TRY(takeSettings(state));
  LARK_TRY(lockSetup(state.databasePath));
  LARK_TRY(completeInterruptedCommit(state.databasePath.view()));
  // A database with a line end of LF alone, or text after its Ctrl-Z,
  // would lose entries.
  if (!requireDosText(state.databasePath, reportSetupProblem)) return endForSetupProblems();
  // Ages pair with entry lines by position: without the database they
  // would be paired with the lines of an older backup.
  LARK_TRY(countDatabaseLines(state.databasePath, state.counts));
  if (!requireDatabase(state.databasePath, state.counts, reportSetupProblem)) return endForSetupProblems();
  LARK_TRY(writeConsoleLine("*** Update last time a BBS was Seen information"));
  LARK_TRY(mergeAges(state));
  state.newAgesWritten = true;
  return pruneDatabase(state);
}

}  // namespace

Stop runAgeing(AgeingRun& run) {
  AgeingState& state = (run.state = AgeingState{});  // nothing carried over from an earlier run
  const Stop stop = ageAndPrune(state);
  // The new ages live only within a run: a stop after they were written
  // takes them away, as the normal end does (the next run merges afresh
  // from the files the stop left).
  const bool normalEnd = stop.kind() == Stop::Kind::End && stop.status() == 0;
  if (stop && !normalEnd && state.newAgesWritten) forgetNewAges();
  if (stop) return stop;
  LARK_TRY(writeCountLine(state));
  LARK_TRY(writeReductionLine(state));
  LARK_TRY(writeConsoleLine("*** End of Processing"));
  return Stop::end(0);
}

}  // namespace lark
