// Database pruning. Works line by line: each entry line of the backup is
// paired with the next new age by position, and no table is held.
#include "ageing/database_pruning.h"

#include "ageing/ageing_run.h"
#include "ageing/console_line.h"
#include "shared/age_files.h"
#include "shared/database_file.h"
#include "shared/io_error.h"
#include "shared/text_file.h"

namespace lark {

namespace {

// The backup made by copyTextFile, and whether copyHeaderBlock opened it.
enum class Backup : std::uint8_t { Missing, OpenAtFirstEntry };

void announce(const AgeingState& state) {
  writeConsoleLine(concatStrings("*** Copy old ", state.databasePath, " file to LARKP.OLD"));
  copyTextFile(state.databasePath, kBackupName);
  writeConsoleLine(concatStrings("*** Writing New ", state.databasePath, " File."));
  writeString(standardOutput(), "*** Deleting BBS's not seen in ");
  writeInteger(standardOutput(), static_cast<std::int32_t>(state.maxAgeMonths));
  writeString(standardOutput(), " months.");
  writeLineEnd(standardOutput());
  checkIo();
}

void openToRead(TextFile& file, std::string_view name) {
  nameFile(file, name);
  openForReading(file);
  checkIo();
}

// Creates the file, or empties the one of that name.
void openToWrite(TextFile& file, std::string_view name) {
  nameFile(file, name);
  openForWriting(file);
  checkIo();
}

void closeChecked(TextFile& file) {
  closeFile(file);
  checkIo();
}

void eraseChecked(TextFile& file) {
  eraseFile(file);
  checkIo();
}

bool atEnd(TextFile& file) {
  bool end = atEndOfFile(file);
  checkIo();
  return end;
}

void writeLine(TextFile& file, std::string_view text) {
  writeString(file, text);
  writeLineEnd(file);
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
  writeLine(database, entry);
  ++state.keptCount;
  writeAgeValue(ages, age);
}

}  // namespace

void pruneDatabase() {
  AgeingState& state = ageingState();
  announce(state);

  TextFile database;
  openToWrite(database, state.databasePath);
  TextFile backup;
  BoundedString<81> line;
  Backup source = copyHeaderBlock(backup, database, line) ? Backup::OpenAtFirstEntry : Backup::Missing;
  TextFile newAges;
  openToRead(newAges, kNewAgesName);
  TextFile ages;
  openToWrite(ages, kAgesName);
  writeAgeValue(ages, currentMonth());

  state.examinedCount = 0;
  state.keptCount = 0;
  state.deletedCount = 0;
  // Without a backup there are no entry lines to read.
  while (source == Backup::OpenAtFirstEntry && !atEnd(backup)) {
    readString(backup, line);
    skipLineEnd(backup);
    checkIo();
    std::uint16_t age = readAgeValue(newAges);
    pruneEntry(state, line, age, database, ages);
  }

  closeChecked(database);
  closeChecked(ages);
  closeChecked(newAges);
  if (source == Backup::OpenAtFirstEntry) closeChecked(backup);
  eraseChecked(newAges);
  if (state.seenFlags == SeenFlagsFile::Present) {
    TextFile flags;
    nameFile(flags, kSeenFlagsName);
    eraseChecked(flags);
  }
}

}  // namespace lark
