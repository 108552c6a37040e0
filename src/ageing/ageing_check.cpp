// The check of a LARK-AGE setup: the settings as read, the database, the
// age-tracking files and what the run would make of them.
#include "ageing/ageing_check.h"

#include "ageing/age_merge.h"
#include "ageing/ageing_run.h"
#include "ageing/ageing_setup.h"
#include "shared/formats/age_files.h"
#include "shared/formats/database_file.h"
#include "shared/formats/settings.h"
#include "shared/platform/file_services.h"
#include "shared/run/setup_check.h"
#include "shared/text/io_error.h"

namespace lark {

namespace {

constexpr int kKeyWidth = 10;  // "LARKFILE=" and a blank

void showSettings(Run& run, const AgeSettings& settings) {
  checkLine(run, shownSetting("LARKFILE=", kKeyWidth, settings.databasePathGiven, settings.databasePath));
  TempString age = shownSetting("AGE=", kKeyWidth, settings.ageTextGiven, settings.ageText);
  if (settings.maxAgeMonthsGiven) {
    age = concatStrings(age, ": entries not seen for more than ", settings.ageText, " months are deleted");
  }
  checkLine(run, age);
}

// A value file: what it holds, or why a run could not read it.
ValueFile showValueFile(Run& run, std::string_view name) {
  ValueFile file = inspectValueFile(run, name);
  if (!checkValueFile(run, name, file)) return file;
  if (file.openCode == kFileNotFound) {
    checkLine(run, concatStrings(name, ": not there"));
  } else if (name == kAgesName) {
    // The month of the ageing run that wrote it comes before the ages.
    const std::int32_t ages = file.values > 0 ? file.values - 1 : 0;
    checkLine(run, concatStrings(name, ": month ", numberText(file.first), ", ", counted(ages, "age")));
  } else {
    checkLine(run, concatStrings(name, ": ", counted(file.values, "seen flag")));
  }
  return file;
}

// Which of the four cases of the merge the files make, and the pairing of
// their values with the entry lines.
void showMerge(Run& run, std::string_view databasePath, const ValueFile& flags, const ValueFile& ages,
               const DatabaseShape& database) {
  const bool flagsThere = flags.openCode == kIoOk;
  const bool agesThere = ages.openCode == kIoOk;
  const MergeCase merge = mergeCaseOf(flagsThere, agesThere);
  if (merge == MergeCase::NothingToAge) {
    checkLine(run, "Nothing to age: the run ends without changing anything");
    return;
  }
  std::uint16_t elapsed = 0;
  if (agesThere) monthsBetween(ages.first, run.services().currentMonth(), elapsed);
  const TempString months = counted(elapsed, "month");
  if (merge == MergeCase::FlagsAndAges) {
    checkLine(run, concatStrings("The run merges the seen flags into the ages, ", months, " on"));
  } else if (merge == MergeCase::FlagsOnly) {
    checkLine(run, "The run starts every entry at age 0");
  } else {
    checkLine(run, concatStrings("The run adds ", months, " to every age"));
  }
  if (database.openCode != kIoOk) return;
  // The month line comes before the ages. More of either than entry lines
  // stop the run, as they stop it here.
  const AgeingCounts counts = {.entryLines = database.entryLines,
                               .seenFlags = flagsThere ? flags.values : -1,
                               .ages = agesThere && ages.values > 0 ? ages.values - 1 : -1};
  if (!agesBelongToDatabase(run, databasePath, counts, checkProblem)) return;
  if (flagsThere && flags.values < database.entryLines) {
    checkWarning(run, concatStrings(kSeenFlagsName, " holds ", counted(flags.values, "seen flag"), " for ",
                                    counted(database.entryLines, "entry line")));
  }
}

// The ageing run ages what the update runs flagged: LARK-UPD.CNF's switches
// decide whether that covers the month, when that file is here.
void showFlagKeeping(Run& run) {
  LineString unused;
  if (!readDatabaseSetting(run, kUpdateConfigName, unused)) return;
  UpdateSettings update;
  // Read by the run's reader; a file that would stop it is LARK-UPD's finding.
  (void)readUpdateSettings(run, update);
  if (takeErrorStop(run) == kIoOk) checkFlagKeeping(run, update);
}

}  // namespace

Stop checkAgeingSetup(Run& run) {
  startCheck(run, kAgeingProgram.name);
  if (!checkSettingsFile(run, kAgeConfigName, kAgeKeys)) return endCheck(run);
  AgeSettings settings;
  LARK_TRY(readAgeSettings(run, settings));
  showSettings(run, settings);
  // Nothing a root run would not touch is read past a path it refuses.
  LARK_TRY(refuseRootOnOpenAgeingPath(run, settings.databasePath.view()));
  DatabaseShape database;
  database.openCode = kFileNotFound;
  const bool usable = ageSettingsUsable(run, settings, checkProblem);
  checkRunState(run, usable ? settings.databasePath.view() : std::string_view());
  if (usable) {
    const std::string_view written[] = {kBackupName, settings.databasePath, kAgesName, kNewAgesName};
    checkWriteAccess(run, written);
    (void)checkWholeFile(run, kBackupName);
    checkSameDatabase(run, kUpdateConfigName, kAgeConfigName, settings.databasePath);
    checkDatabase(run, settings.databasePath, database, DatabaseUse::Pruning);
  }
  showFlagKeeping(run);
  const ValueFile flags = showValueFile(run, kSeenFlagsName);
  const ValueFile ages = showValueFile(run, kAgesName);
  ValueFile scratch = inspectValueFile(run, kNewAgesName);
  if (scratch.notAFile) (void)checkValueFile(run, kNewAgesName, scratch);
  if (scratch.openCode == kIoOk)
    checkLine(run, concatStrings(kNewAgesName, ": left by a run that stopped; the run replaces it"));
  if (!checkFoundProblems(run)) showMerge(run, settings.databasePath, flags, ages, database);
  return endCheck(run);
}

}  // namespace lark
