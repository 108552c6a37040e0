// The rules a setup of LARK-AGE must meet before a run may start. A run
// stops on the first that fails; a check reports every one.
#pragma once

#include <cstdint>
#include <string_view>

#include "shared/formats/settings.h"
#include "shared/run/setup_problems.h"
#include "shared/text/run_stop.h"

namespace lark {

struct Run;

// A database path given, not empty and not cut short, and an age limit
// from 0 to 12. Pruning with a missing path or an undefined limit would
// rewrite some other file or delete entries at random. Gives every problem
// to the sink; true when there is none.
bool ageSettingsUsable(Run& run, const AgeSettings& settings, ProblemSink sink);

// For a run as root: the database's path, beside which the age files are
// read and written, passes through no directory another user may change
// (refuseRootOnOpenPaths).
Stop refuseRootOnOpenAgeingPath(Run& run, std::string_view databasePath);

// What the run pairs by position: the entry lines of the database, the
// seen flags of "LARK-AGE.DAT" and the ages of "LARK-AGE.SYS" (after its
// month line), each counted as the run reads them; -1 for a file that is
// not there.
struct AgeingCounts {
  std::int32_t entryLines = -1;
  std::int32_t backupEntryLines = -1;  // of "LARKP.OLD", counted only without a database
  std::int32_t seenFlags = -1;
  std::int32_t ages = -1;
};

// Counts the entry lines of the database and, when it is not there, of
// "LARKP.OLD". Every step is checked.
Stop countDatabaseLines(Run& run, std::string_view databasePath, AgeingCounts& counts);

// The database must be there: LARK-AGE never makes one, least of all from
// "LARKP.OLD" alone. Gives the problem to the sink; true when there is none.
bool requireDatabase(Run& run, std::string_view databasePath, const AgeingCounts& counts, ProblemSink sink);

// More flags or more ages than the database has entry lines cannot belong
// to it (fewer are the entries added since). Gives every problem to the
// sink; true when there is none.
bool agesBelongToDatabase(Run& run, std::string_view databasePath, const AgeingCounts& counts, ProblemSink sink);

}  // namespace lark
