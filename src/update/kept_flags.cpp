// Reading the flags of "LARK-AGE.DAT" into the table's seen marks.
#include "update/kept_flags.h"

#include <cstdint>

#include "shared/formats/age_files.h"
#include "shared/formats/database_file.h"
#include "shared/text/checked_steps.h"
#include "shared/text/text_file.h"

namespace lark {

namespace {

// As the ageing run reads them: only exactly 1 means seen.
constexpr std::uint16_t kSeen = 1;

}  // namespace

bool flagsFitDatabase(Run& run, std::string_view databasePath, std::int32_t flags, std::int32_t entryLines,
                      ProblemSink sink) {
  // Fewer flags than lines pass: with 3 flags for 5 entry lines, slots 4 and 5 just keep the marks
  // they had.
  if (flags <= entryLines) return true;
  sink(run, concatStrings(kSeenFlagsName, " holds ", numberText(flags), " seen flags for the ", numberText(entryLines),
                          entryLines == 1 ? " entry line of " : " entry lines of ", databasePath,
                          ", so they cannot belong to it: restore ", databasePath, " from ", kBackupName,
                          " if it was cut short, or delete ", kSeenFlagsName, " to start the month's flags afresh"));
  return false;
}

Stop keepEarlierFlags(Run& run, AddressTable& table, std::string_view databasePath) {
  TextFile flags(run);
  flags.readLimit = kLargestValueFile + 1;
  if (!openIfPresentChecked(flags, kSeenFlagsName)) return {};
  // Overflowed lines count too, since the database writer gives each a flag: 1850 slots and 30
  // lines beyond them allow 1880 flags.
  const std::int32_t entryLines = table.entryCount + table.overflowCount;
  std::int32_t count = 0;
  while (!atEndChecked(flags)) {
    const bool seen = readAgeValue(flags) == kSeen;
    // count is zero-based and slots start at 1, so the first flag goes to slot 1. A flag other
    // than 1 clears nothing.
    if (count < table.entryCount && seen) table.slot(static_cast<std::int16_t>(count + 1)).seen = true;
    if (count < INT32_MAX) ++count;
  }
  LARK_TRY(closeChecked(flags));
  // Judged before the fit, as the count of an oversized file says nothing reliable about the
  // database.
  if (flags.readLimitMet) {
    reportOversizedFile(run, kSeenFlagsName, kSeenFlagsFileKind, reportSetupProblem);
    return endForSetupProblems(run);
  }
  // The marks are already set here, so on a misfit the caller must heed the returned stop and not
  // write the table.
  if (flagsFitDatabase(run, databasePath, count, entryLines, reportSetupProblem)) return {};
  return endForSetupProblems(run);
}

}  // namespace lark
