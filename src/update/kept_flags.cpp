// Reading the flags of "LARK-AGE.DAT" into the table's seen marks.
#include "update/kept_flags.h"

#include <cstdint>

#include "shared/formats/age_files.h"
#include "shared/text/checked_steps.h"
#include "shared/text/text_file.h"

namespace lark {

namespace {

// As the ageing run reads them: only exactly 1 means seen.
constexpr std::uint16_t kSeen = 1;

Stop writeMismatch(Run& run, std::int32_t flags, std::int32_t entryLines) {
  TextFile& console = run.standardOutput;
  LARK_TRY(writePieceChecked(console, "*** LARK-AGE.DAT does not match the database ("));
  LARK_TRY(writeNumberPieceChecked(console, flags));
  LARK_TRY(writePieceChecked(console, " flags, "));
  LARK_TRY(writeNumberPieceChecked(console, entryLines));
  return writeLineChecked(console, " entries): starting the month's flags afresh");
}

}  // namespace

Stop keepEarlierFlags(Run& run, AddressTable& table) {
  TextFile flags(run);
  if (!openIfPresentChecked(flags, kSeenFlagsName)) return {};
  const std::int32_t entryLines = table.entryCount + table.overflowCount;
  std::int32_t count = 0;
  while (!atEndChecked(flags)) {
    const bool seen = readAgeValue(flags) == kSeen;
    if (count < table.entryCount && seen) table.slot(static_cast<std::int16_t>(count + 1)).seen = true;
    if (count < INT32_MAX) ++count;
  }
  LARK_TRY(closeChecked(flags));
  if (count <= entryLines) return {};
  // Loading left every mark clear; what was set above came from the file.
  for (std::int16_t i = 1; i <= table.entryCount; ++i) table.slot(i).seen = false;
  return writeMismatch(run, count, entryLines);
}

}  // namespace lark
