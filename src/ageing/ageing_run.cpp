// runAgeing: the steps of LARK-AGE in their fixed order, and its report.
#include "ageing/ageing_run.h"

#include "ageing/age_merge.h"
#include "ageing/ageing_setup.h"
#include "ageing/ageing_state.h"
#include "ageing/database_pruning.h"
#include "shared/formats/age_files.h"
#include "shared/formats/database_file.h"
#include "shared/formats/settings.h"
#include "shared/platform/file_services.h"
#include "shared/run/banner.h"
#include "shared/run/commit_recovery.h"
#include "shared/run/setup_lock.h"
#include "shared/run/setup_problems.h"
#include "shared/run/whole_files.h"
#include "shared/text/checked_steps.h"
#include "shared/text/error_report.h"
#include "shared/text/io_error.h"
#include "shared/text/text_file.h"

namespace lark {

namespace {

// The steps below work on the state of the run that main holds (AgeingRun).

Stop writeBanner(Run& run) {
  LARK_TRY(writeConsoleLine(run, ""));
  LARK_TRY(writeConsoleLine(run, kAgeingProgram.title));
  LARK_TRY(writeConsoleLine(run, kCreditLine));
  return writeConsoleLine(run, "");
}

// An incomplete configuration, or a settings file whose lines would be
// misread, ends the run before any file is touched. A settings file that
// would be misread as DOS text is said first, and alone.
Stop takeSettings(Run& run, AgeingState& state) {
  if (!requireDosSettings(run, kAgeConfigName, kAgeKeys, reportSetupProblem)) return endForSetupProblems(run);
  AgeSettings settings;
  LARK_TRY(readAgeSettings(run, settings));
  state.databasePath = settings.databasePath;
  state.maxAgeMonths = settings.maxAgeMonths;
  notePathOrigin(run, settings.databasePath.view(), "LARKFILE= in LARK-AGE.CNF");
  return ageSettingsUsable(run, settings, reportSetupProblem) ? Stop() : endForSetupProblems(run);
}

Stop writeCountLine(Run& run, const AgeingState& state) {
  TextFile& out = run.standardOutput;
  writeString(out, "*** There were ");
  writeString(out, numberText(state.deletedCount));
  writeString(out, " BBS's Deleted & ");
  writeString(out, numberText(state.keptCount));
  writeString(out, " Stored. ");
  writeLineEnd(out);
  return checkIo(run);
}

// Only with at least one entry examined, so there is no division by zero.
Stop writeReductionLine(Run& run, const AgeingState& state) {
  if (state.examinedCount <= 0) return {};
  // The quotient first, then the product, both in extended precision.
  long double percentage =
      100.0L * (static_cast<long double>(state.deletedCount) / static_cast<long double>(state.examinedCount));
  TextFile& out = run.standardOutput;
  writeString(out, "*** Database reduced in size by ");
  writeReal(out, percentage, 3, 0);
  writeString(out, " %.");
  writeLineEnd(out);
  return checkIo(run);
}

// Past the run's stop no step removes a file: this goes to the services
// themselves, and a failure leaves the file for the next run to replace.
void forgetNewAges(Run& run) { (void)run.services().remove(kNewAgesName); }

// The run up to its report.
Stop ageAndPrune(Run& run, AgeingState& state) {
  LARK_TRY(writeBanner(run));
  LARK_TRY(writeConsoleLine(run, "*** Read Config File."));
  LARK_TRY(takeSettings(run, state));
  LARK_TRY(refuseRootOnOpenAgeingPath(run, state.databasePath.view()));
  LARK_TRY(lockSetup(run, state.databasePath));
  LARK_TRY(completeInterruptedCommit(run, state.databasePath.view()));
  // A database with a line end of LF alone, or text after its Ctrl-Z,
  // would lose entries.
  if (!requireDosText(run, state.databasePath, reportSetupProblem)) return endForSetupProblems(run);
  // Written before they are read back whole: a pipe or device there would
  // take the new ages or the copy, and the run would stop with the month's
  // flags merged into nothing.
  LARK_TRY(requireWholeFileOrNothing(run, kBackupName));
  LARK_TRY(requireWholeFileOrNothing(run, kNewAgesName));
  // Ages pair with entry lines by position: without the database they
  // would be paired with the lines of an older backup.
  LARK_TRY(countDatabaseLines(run, state.databasePath, state.counts));
  if (!requireDatabase(run, state.databasePath, state.counts, reportSetupProblem)) return endForSetupProblems(run);
  LARK_TRY(writeConsoleLine(run, "*** Update last time a BBS was Seen information"));
  LARK_TRY(mergeAges(run, state));
  state.newAgesWritten = true;
  return pruneDatabase(run, state);
}

}  // namespace

Stop runAgeing(AgeingRun& ageing) {
  Run& run = ageing.run;
  AgeingState& state = (ageing.state = AgeingState{});  // nothing carried over from an earlier run
  const Stop stop = ageAndPrune(run, state);
  // The new ages live only within a run: a stop after they were written
  // takes them away, as the normal end does (the next run merges afresh
  // from the files the stop left).
  const bool normalEnd = stop.kind() == Stop::Kind::End && stop.status() == 0;
  if (stop && !normalEnd && state.newAgesWritten) forgetNewAges(run);
  if (stop) return stop;
  LARK_TRY(writeCountLine(run, state));
  LARK_TRY(writeReductionLine(run, state));
  LARK_TRY(writeConsoleLine(run, "*** End of Processing"));
  return Stop::end(0);
}

}  // namespace lark
