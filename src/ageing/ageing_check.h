// LARK-AGE --check: reads the settings and the files a run would read, and
// reports what is in force and what is wrong, touching nothing.
#pragma once

#include "shared/text/run_stop.h"

namespace lark {

struct Run;

// Writes the report and gives the end: status 0 when a run would work, 1
// otherwise, or the stop that writing it met.
Stop checkAgeingSetup(Run& run);

}  // namespace lark
