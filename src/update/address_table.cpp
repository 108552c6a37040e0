// Splitting entry lines into call and route, and loading the database file
// into the address table.
#include "update/address_table.h"

#include "shared/formats/database_file.h"
#include "shared/formats/settings.h"
#include "shared/run/setup_problems.h"
#include "shared/text/checked_steps.h"
#include "shared/text/io_error.h"
#include "shared/text/text_file.h"

namespace lark {

namespace {

bool isBlankAt(std::int16_t position, std::string_view text) {
  return position >= 1 && position <= static_cast<int>(text.size()) && text[position - 1] == ' ';
}

Stop skipHeaderBlock(TextFile& database, LineString& line) {
  bool last = false;
  while (!last) LARK_TRY(readHeaderLine(database, line, last));
  return {};
}

void holdEntryLine(AddressTable& table, const LineString& line) {
  appendEntry(table, entryCallOf(line), entryRouteOf(line), false);
}

Stop writeLoadComplete(Run& run, std::int16_t entryCount) {
  TextFile& console = run.standardOutput;
  LARK_TRY(writePieceChecked(console, "*** Database Load Complete - "));
  LARK_TRY(writeNumberPieceChecked(console, entryCount));
  return writeLineChecked(console, " entries Loaded");
}

// A missing database with entry lines in its backup was moved away or
// misnamed: a new one made from nothing would replace that backup, the
// last copy, at the next run.
Stop requireFirstRun(Run& run, std::string_view path) {
  std::int32_t backupEntries = 0;
  LARK_TRY(countEntryLines(run, kBackupName, backupEntries));
  if (backupEntries <= 0) return {};
  reportSetupProblem(run, missingDatabaseProblem(path, kUpdateConfigName, backupEntries));
  return endForSetupProblems(run);
}

}  // namespace

void clearTable(AddressTable& table) {
  table.entryCount = 0;
  table.overflowCount = 0;
  table.callIndex.clear();
}

AddressEntry& appendEntry(AddressTable& table, std::string_view call, std::string_view route, bool seen) {
  table.entryCount = static_cast<std::int16_t>(table.entryCount + 1);
  AddressEntry& entry = table.slot(table.entryCount);
  entry.call = call;
  entry.route = route;
  entry.seen = seen;
  table.callIndex.add(entry.call, table.entryCount);  // the call as the slot holds it
  return entry;
}

std::int16_t skipBlanks(std::int16_t start, std::string_view text) {
  // A start before the text reads its first character, as substring does.
  while (isBlankAt(start < 1 ? std::int16_t{1} : start, text)) start = static_cast<std::int16_t>(start + 1);
  return start;
}

TempString wordAt(std::int16_t start, std::string_view text) {
  TempString word;
  for (int at = start < 1 ? 1 : start; at <= static_cast<int>(text.size()) && text[at - 1] != ' '; ++at) {
    word.push(text[at - 1]);
  }
  return word;
}

TempString entryCallOf(std::string_view line) {
  auto start = static_cast<std::int16_t>(findSubstring("@", line) + 1);
  return wordAt(skipBlanks(start, line), line);
}

TempString entryRouteOf(std::string_view line) {
  return wordAt(static_cast<std::int16_t>(findSubstring(".", line) + 1), line);
}

Stop loadDatabase(Run& run, AddressTable& table, std::string_view path) {
  TextFile database(run);
  LineString line;
  // A missing database is the first run's case; any other refusal stops the
  // run at the first read, with code 104.
  if (openForReadingUnchecked(database, path) == kFileNotFound) return requireFirstRun(run, path);

  LARK_TRY(skipHeaderBlock(database, line));
  LARK_TRY(writeConsoleLine(run, "*** Loading Database"));
  clearTable(table);
  while (readEntryLine(database, line)) {
    if (table.entryCount < tableCapacity) {
      holdEntryLine(table, line);
    } else {
      LARK_TRY(writeConsoleLine(run, "*** Database FULL. Updates will only be processed. No new additions possible."));
      ++table.overflowCount;
    }
  }
  LARK_TRY(writeLoadComplete(run, table.entryCount));
  return closeChecked(database);
}

std::int16_t findEntry(AddressTable& table, std::string_view call) {
  // The index gives what a search from slot 1 upwards would find first.
  const std::int16_t slot = table.callIndex.find(call);
  if (slot != 0) table.slot(slot).seen = true;
  return slot;
}

}  // namespace lark
