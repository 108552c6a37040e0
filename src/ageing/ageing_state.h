// The state of one ageing run: the settings in force and the counts of the
// pruning, kept by runAgeing and handed to the steps that use them.
#pragma once

#include <cstdint>

#include "ageing/ageing_setup.h"
#include "shared/text/bounded_string.h"

namespace lark {

// Whether "LARK-AGE.DAT" was there when the ages were merged. The seen
// flags are deleted only once the pruned database and the new ages are in
// place, so that a stop in between leaves them for the rerun.
enum class SeenFlagsFile : std::uint8_t { Absent, Present };

struct AgeingState {
  LineString databasePath;         // "LARKFILE=" of "LARK-AGE.CNF"
  std::uint16_t maxAgeMonths = 0;  // "AGE=": older entries are deleted
  // As many as the database has entry lines, which nothing bounds.
  std::int64_t examinedCount = 0;  // entry lines read from the old database
  std::int64_t keptCount = 0;      // entry lines written back
  std::int64_t deletedCount = 0;   // entry lines dropped
  SeenFlagsFile seenFlags = SeenFlagsFile::Absent;
  // The entry lines of the database (checked before the merge) and the
  // values the merge read.
  AgeingCounts counts;
  bool newAgesWritten = false;  // "LARK-AGE.NEW" made by this run, and to go with it
};

}  // namespace lark
