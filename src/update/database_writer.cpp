// Backing up and rewriting the database file, and writing the seen flags.
#include "update/database_writer.h"

#include "shared/formats/age_files.h"
#include "shared/formats/database_file.h"
#include "shared/text/checked_steps.h"
#include "shared/text/text_file.h"
#include "update/message_sequence.h"

namespace lark {

namespace {

enum class AgeTracking : bool { Off, On };

// The files written together while the entry lines go out.
struct Rewrite {
  explicit Rewrite(Run& run) : database(run), seenFlags(run) {}
  TextFile database;
  TextFile seenFlags;  // open only when age tracking is on
  AgeTracking tracking = AgeTracking::Off;
};

Stop writeEntryLine(Rewrite& out, const AddressEntry& entry) {
  LARK_TRY(writeLineChecked(out.database, concatStrings("@ ", entry.call, "  ", entry.call, ".", entry.route)));
  return out.tracking == AgeTracking::On ? writeAgeValue(out.seenFlags, entry.seen ? 1 : 0) : Stop();
}

// Carries the entry lines that the table could not hold from the backup,
// which stands right after its marker line: the first tableCapacity entry
// lines are the table's own and are passed over, every later one is copied
// as read. (A table that overflowed at load was full, so nothing was added.)
Stop carryOverflowLines(Run& run, Rewrite& out, TextFile& backup) {
  LineString line;
  for (std::int16_t passed = 0; passed < tableCapacity && !atEndChecked(backup); ++passed) {
    LARK_TRY(readLineChecked(backup, line));
  }
  while (!atEndChecked(backup)) {
    LARK_TRY(copyWholeLine(backup, out.database, line));
    if (out.tracking == AgeTracking::On) LARK_TRY(writeAgeValue(out.seenFlags, 0));
  }
  return runStop(run);
}

}  // namespace

Stop writeDatabase(Run& run, const UpdateSettings& settings, const AddressTable& table, std::string_view nextMessage) {
  const std::string_view path = settings.databasePath;
  LARK_TRY(backUpDatabase(run, path));
  Rewrite out(run);
  out.tracking = settings.ageTracking ? AgeTracking::On : AgeTracking::Off;
  if (out.tracking == AgeTracking::On) LARK_TRY(openForWritingChecked(out.seenFlags, kSeenFlagsName));
  LARK_TRY(openForWritingChecked(out.database, path));

  TextFile backup(run);
  LineString line;
  LARK_TRY(copyHeaderBlock(backup, out.database, line));
  for (std::int16_t i = 1; i <= table.entryCount; ++i) LARK_TRY(writeEntryLine(out, table.slot(i)));
  // Lines beyond the table exist only when the database was there at load,
  // and then its backup was made above.
  if (backupAtEntries(backup) && table.overflowCount > 0) LARK_TRY(carryOverflowLines(run, out, backup));
  if (backupAtEntries(backup)) LARK_TRY(closeChecked(backup));

  // The seen flags pair with the entry lines by position: the two are
  // committed as one, so that no stop leaves one without the other, and
  // the start message with them, which costs the commit no sync of its own.
  if (out.tracking == AgeTracking::On) {
    TextFile next(run);
    LARK_TRY(startNextMessageFile(next, nextMessage));
    TextFile* const files[] = {&out.database, &out.seenFlags, &next};
    LARK_TRY(closeTogetherChecked(files, nullptr));
    return {};
  }
  LARK_TRY(closeChecked(out.database));
  return saveNextMessage(run, nextMessage);
}

}  // namespace lark
