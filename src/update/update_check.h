// LARK-UPD --check: reads the settings and the files a run would read, and
// reports what is in force and what is wrong, touching nothing.
#pragma once

#include "shared/text/run_stop.h"
#include "update/update_run.h"

namespace lark {

struct Run;

// Writes the report and gives the end: status 0 when a run would work, 1
// otherwise, or the stop that writing it met. The walk of a check uses the
// run's state and message listing.
Stop checkUpdateSetup(UpdateRun& update);

}  // namespace lark
