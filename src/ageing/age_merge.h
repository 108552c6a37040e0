// The age merge: seen flags from "LARK-AGE.DAT" and the previous ages from
// "LARK-AGE.SYS" become one new age per database entry in "LARK-AGE.NEW".
#pragma once

#include <cstdint>

#include "ageing/ageing_state.h"
#include "shared/text/run_stop.h"

namespace lark {

struct Run;

// Months passed from fromMonth to toMonth counted by month number alone,
// 0 to 11 for months 1 to 12; other values follow the same unsigned 16-bit
// arithmetic (a stored month of 0 gives toMonth).
void monthsBetween(std::uint16_t fromMonth, std::uint16_t toMonth, std::uint16_t& elapsed);

// The four cases of the merge, by which of the two files are there.
enum class MergeCase : std::uint8_t { FlagsAndAges, FlagsOnly, AgesOnly, NothingToAge };
MergeCase mergeCaseOf(bool flagsPresent, bool agesPresent);

// Writes "LARK-AGE.NEW" and sets whether the flag file was present;
// "LARK-AGE.DAT" itself is closed but left for pruneDatabase to delete.
// When neither input file exists it says so on the console and the run
// ends with status 0 (the stop given). More flags or ages than the
// database's entry lines (state.counts) end the run with status 1 before
// "LARK-AGE.NEW" is put in place.
Stop mergeAges(Run& run, AgeingState& state);

}  // namespace lark
