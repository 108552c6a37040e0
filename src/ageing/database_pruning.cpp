// Database pruning. Works line by line: each entry line of the backup is
// paired with the next new age by position, and no table is held.
#include "ageing/database_pruning.h"

#include "ageing/ageing_state.h"
#include "shared/formats/age_files.h"
#include "shared/formats/database_file.h"
#include "shared/platform/file_services.h"
#include "shared/text/checked_steps.h"
#include "shared/text/io_error.h"
#include "shared/text/text_file.h"

namespace lark {

namespace {

// The backup first, as every rewrite of the database begins, then the line
// that names the age limit of the entries deleted. The month of the limit
// is the one of the settings, as read.
Stop announce(Run& run, const AgeingState& state) {
  LARK_TRY(backUpDatabase(run, state.databasePath));
  TextFile& console = run.standardOutput;
  writeString(console, "*** Deleting BBS's not seen in ");
  writeInteger(console, static_cast<std::int32_t>(state.maxAgeMonths));
  writeString(console, " months.");
  writeLineEnd(console);
  return checkIo(run);
}

// The next entry line of the backup and its age: kept whole with its age,
// or named whole and dropped. The kept line and its age go out together,
// so the two stay paired by position.
Stop pruneEntry(Run& run, AgeingState& state, TextFile& backup, std::uint16_t age, TextFile& database, TextFile& ages,
                LineString& line) {
  ++state.examinedCount;
  if (age > state.maxAgeMonths) {
    writeString(run.standardOutput, "Deleting  ");
    LARK_TRY(copyWholeLine(backup, run.standardOutput, line));
    ++state.deletedCount;
    return {};
  }
  LARK_TRY(copyWholeLine(backup, database, line));
  ++state.keptCount;
  return writeAgeValue(ages, age);
}

}  // namespace

Stop pruneDatabase(Run& run, AgeingState& state) {
  LARK_TRY(announce(run, state));

  TextFile database(run);
  LARK_TRY(openForWritingChecked(database, state.databasePath));
  TextFile backup(run);
  LineString line;
  LARK_TRY(copyHeaderBlock(backup, database, line));
  TextFile newAges(run);
  LARK_TRY(openForReadingChecked(newAges, kNewAgesName));
  TextFile ages(run);
  LARK_TRY(openForWritingChecked(ages, kAgesName));
  LARK_TRY(writeAgeValue(ages, run.services().currentMonth()));

  state.examinedCount = 0;
  state.keptCount = 0;
  state.deletedCount = 0;
  // Without a backup there are no entry lines to read.
  while (backupAtEntries(backup) && !atEndChecked(backup)) {
    std::uint16_t age = readAgeValue(newAges);
    LARK_TRY(pruneEntry(run, state, backup, age, database, ages, line));
  }

  LARK_TRY(closeChecked(newAges));
  if (backupAtEntries(backup)) LARK_TRY(closeChecked(backup));
  // Entry lines and ages are paired by position across two files that
  // cannot be renamed as one: both are complete and durable before the
  // first replaces its old file, and the second follows it directly. The
  // seen flags they consumed go in the same step, right after the second:
  // left in place by a later stop, they would be merged again by the rerun
  // with ages that already hold them.
  TextFile flags(run);
  nameFile(flags, kSeenFlagsName);
  LARK_TRY(closeTogetherChecked(database, ages, state.seenFlags == SeenFlagsFile::Present ? &flags : nullptr));
  return eraseChecked(newAges);
}

}  // namespace lark
