// The settings rules of a LARK-AGE setup.
#include "ageing/ageing_setup.h"

#include "shared/formats/age_files.h"
#include "shared/formats/database_file.h"
#include "shared/run/root_setup.h"

namespace lark {

// The path and the age limit are both judged before returning, so one call can send two problems
// to the sink.
bool ageSettingsUsable(Run& run, const AgeSettings& settings, ProblemSink sink) {
  // An oversized file is reported alone: its settings are not judged.
  if (settings.overLargest) {
    reportOversizedFile(run, kAgeConfigName, kSettingsFileKind, sink);
    return false;
  }
  bool usable = requireDatabasePath(run, settings.databasePathGiven, settings.databasePath, settings.databasePathCut,
                                    kAgeConfigName, sink);
  // This is false both when no age text was read and when the text gave no usable limit;
  // ageTextGiven tells the two apart.
  if (!settings.maxAgeMonthsGiven) {
    // The value as read, quoted: "06" and " 6" look right at a glance.
    if (settings.ageTextGiven) {
      sink(run, concatStrings("AGE= in LARK-AGE.CNF is \"", settings.ageText,
                              "\": it must be a whole number of months from 0 to 12"));
    } else {
      sink(run, "AGE= in LARK-AGE.CNF must be a whole number of months from 0 to 12");
    }
    usable = false;
  }
  return usable;
}

Stop countDatabaseLines(Run& run, std::string_view databasePath, AgeingCounts& counts) {
  LARK_TRY(countEntryLines(run, databasePath, counts.entryLines));
  // A count still at -1 means no database; the backup's count then serves only the message of
  // requireDatabase.
  if (counts.entryLines < 0) return countEntryLines(run, kBackupName, counts.backupEntryLines);
  return {};
}

bool requireDatabase(Run& run, std::string_view databasePath, const AgeingCounts& counts, ProblemSink sink) {
  // Zero entry lines pass here: an empty database is still there.
  if (counts.entryLines >= 0) return true;
  sink(run, missingDatabaseProblem(databasePath, kAgeConfigName, counts.backupEntryLines));
  return false;
}

namespace {

void reportSurplus(Run& run, std::string_view name, std::int32_t values, std::string_view things,
                   std::string_view databasePath, std::int32_t entryLines, std::string_view remedy, ProblemSink sink) {
  sink(run, concatStrings(name, " holds ", numberText(values), " ", things, " for the ", numberText(entryLines),
                          entryLines == 1 ? " entry line of " : " entry lines of ", databasePath,
                          ", so they cannot belong to it: ", remedy));
}

}  // namespace

// Needs entryLines of 0 or more, so requireDatabase comes first in a run. An absent file's -1
// never exceeds that. With 3 entry lines, 4 flags and 3 ages, only the flags are reported.
bool agesBelongToDatabase(Run& run, std::string_view databasePath, const AgeingCounts& counts, ProblemSink sink) {
  bool belong = true;
  if (counts.seenFlags > counts.entryLines) {
    // Deleting the flags alone would leave the ages to the ages-only merge, which adds the elapsed
    // months to every one.
    reportSurplus(run, kSeenFlagsName, counts.seenFlags, "seen flags", databasePath, counts.entryLines,
                  "delete it and LARK-AGE.SYS to start the ages afresh", sink);
    belong = false;
  }
  if (counts.ages > counts.entryLines) {
    reportSurplus(run, kAgesName, counts.ages, "ages", databasePath, counts.entryLines,
                  "delete it to start the ages afresh", sink);
    belong = false;
  }
  return belong;
}

Stop refuseRootOnOpenAgeingPath(Run& run, std::string_view databasePath) {
  const SettingPath path{.key = "LARKFILE=", .value = databasePath, .below = {}};
  // The span views the local path as a list of one.
  return refuseRootOnOpenPaths(run, std::span(&path, 1));
}

}  // namespace lark
