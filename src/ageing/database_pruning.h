// Database pruning: the database is rewritten from its backup without the
// entries older than maxAgeMonths, and the ages of the rest are stored.
#pragma once

#include "ageing/ageing_state.h"
#include "shared/text/run_stop.h"

namespace lark {

struct Run;

// Backs the database up to "LARKP.OLD", writes it anew from that backup
// beside the ages of "LARK-AGE.NEW", names every deleted entry on the
// console, writes the new "LARK-AGE.SYS" (current month first) and counts
// into state. Deletes "LARK-AGE.NEW" and then, when the merge found it
// (state.seenFlags), "LARK-AGE.DAT".
Stop pruneDatabase(Run& run, AgeingState& state);

}  // namespace lark
