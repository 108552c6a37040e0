// --start-at=N: makes the next walk start at message number N, the way to
// move a setup to another mail directory and to get past a gap.
#pragma once

#include <cstdint>

#include "shared/text/run_stop.h"
#include "update/update_run.h"

namespace lark {

// Reads the settings as a run does and, under the setup lock (after an
// interrupted commit is finished), writes "LARK-UPD.NXT" holding the path
// the walk builds for the number under BBSMAILDIR=, as the end of a run
// writes it. Reports whether that message is there; walks nothing and
// writes no other file. Status 0, or the run's own stops.
// REQUIRES: 0 <= number < kMessageNumbers.
Stop startAtMessage(UpdateRun& update, std::int32_t number);

}  // namespace lark
