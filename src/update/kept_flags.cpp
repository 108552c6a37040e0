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

void writeMismatch(std::int32_t flags, std::int32_t entryLines) {
  TextFile& console = standardOutput();
  writePieceChecked(console, "*** LARK-AGE.DAT does not match the database (");
  writeNumberPieceChecked(console, flags);
  writePieceChecked(console, " flags, ");
  writeNumberPieceChecked(console, entryLines);
  writeLineChecked(console, " entries): starting the month's flags afresh");
}

}  // namespace

void keepEarlierFlags(AddressTable& table) {
  TextFile flags;
  if (!openIfPresentChecked(flags, kSeenFlagsName)) return;
  const std::int32_t entryLines = table.entryCount + table.overflowCount;
  std::int32_t count = 0;
  while (!atEndChecked(flags)) {
    const bool seen = readAgeValue(flags) == kSeen;
    if (count < table.entryCount && seen) table.slot(static_cast<std::int16_t>(count + 1)).seen = true;
    if (count < INT32_MAX) ++count;
  }
  closeChecked(flags);
  if (count <= entryLines) return;
  // Loading left every mark clear; what was set above came from the file.
  for (std::int16_t i = 1; i <= table.entryCount; ++i) table.slot(i).seen = false;
  writeMismatch(count, entryLines);
}

}  // namespace lark
