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

// The backup made by backUpDatabase, and whether copyHeaderBlock opened it.
enum class Backup : std::uint8_t { Missing, OpenAtFirstEntry };

void announce(const AgeingState& state) {
  backUpDatabase(state.databasePath);
  TextFile& console = standardOutput();
  writeString(console, "*** Deleting BBS's not seen in ");
  writeInteger(console, static_cast<std::int32_t>(state.maxAgeMonths));
  writeString(console, " months.");
  writeLineEnd(console);
  checkIo();
}

// One entry line and its age: kept with its age, or named and dropped.
void pruneEntry(AgeingState& state, const BoundedString<81>& entry, std::uint16_t age, TextFile& database,
                TextFile& ages) {
  ++state.examinedCount;
  if (age > state.maxAgeMonths) {
    writeConsoleLine(concatStrings("Deleting  ", entry));
    ++state.deletedCount;
    return;
  }
  writeLineChecked(database, entry);
  ++state.keptCount;
  writeAgeValue(ages, age);
}

}  // namespace

void pruneDatabase(AgeingState& state) {
  announce(state);

  TextFile database;
  openForWritingChecked(database, state.databasePath);
  TextFile backup;
  BoundedString<81> line;
  Backup source = copyHeaderBlock(backup, database, line) ? Backup::OpenAtFirstEntry : Backup::Missing;
  TextFile newAges;
  openForReadingChecked(newAges, kNewAgesName);
  TextFile ages;
  openForWritingChecked(ages, kAgesName);
  writeAgeValue(ages, currentMonth());

  state.examinedCount = 0;
  state.keptCount = 0;
  state.deletedCount = 0;
  // Without a backup there are no entry lines to read.
  while (source == Backup::OpenAtFirstEntry && !atEndChecked(backup)) {
    readLineChecked(backup, line);
    std::uint16_t age = readAgeValue(newAges);
    pruneEntry(state, line, age, database, ages);
  }

  closeChecked(newAges);
  if (source == Backup::OpenAtFirstEntry) closeChecked(backup);
  // Entry lines and ages are paired by position across two files that
  // cannot be renamed as one: both are complete and durable before the
  // first replaces its old file, and the second follows it directly. The
  // seen flags they consumed go in the same step, right after the second:
  // left in place by a later stop, they would be merged again by the rerun
  // with ages that already hold them.
  TextFile flags;
  nameFile(flags, kSeenFlagsName);
  closeTogetherChecked(database, ages, state.seenFlags == SeenFlagsFile::Present ? &flags : nullptr);
  eraseChecked(newAges);
}

}  // namespace lark
