// The seen flags that earlier update runs of the month left in
// "LARK-AGE.DAT", kept with AGEKEEP=OK so that the file the ageing run
// consumes covers every update run since the last ageing run, not the
// latest one alone.
#pragma once

#include <cstdint>
#include <string_view>

#include "shared/run/setup_problems.h"
#include "update/address_table.h"

namespace lark {

struct Run;

// Marks as seen each table entry whose flag in the "LARK-AGE.DAT" in place
// is 1, by position (entry i, flag i). Called right after loading, before
// any file is written. A missing file is the first run of the month and
// keeps nothing. A file with more flags than the database has entry lines
// is the setup problem of flagsFitDatabase: the run stops with status 1
// before any file is written. Any other failure to open or read the file
// is the error stop with its code. Flags beyond the table's slots belong
// to the entry lines it could not hold, which no run can see; they are
// counted, not kept.
Stop keepEarlierFlags(Run& run, AddressTable& table, std::string_view databasePath);

// The rule the run and the check share: more kept flags than the database
// has entry lines cannot belong to it. Mostly the database was emptied or
// cut short; writing it then would make "LARKP.OLD" the short file and
// lose the entries for good. Gives the problem to the sink; true when the
// flags fit.
bool flagsFitDatabase(Run& run, std::string_view databasePath, std::int32_t flags, std::int32_t entryLines,
                      ProblemSink sink);

}  // namespace lark
