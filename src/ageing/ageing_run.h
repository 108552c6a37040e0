// The LARK-AGE run: runAgeing reads the settings, merges the ages, prunes
// the database and reports the totals.
#pragma once

#include <cstdint>

#include "ageing/ageing_state.h"
#include "shared/formats/settings.h"
#include "shared/run/command_line.h"
#include "shared/run/dry_run_services.h"
#include "shared/text/run_context.h"

namespace lark {

inline constexpr ProgramIdentity kAgeingProgram = {
    "LARK-AGE",
    "LARK Hierarchial Address Lookup AGEING V1.0",
    "Turns the seen flags that LARK-UPD left into ages in months, and deletes from\n"
    "the address database the entries not seen for longer than the AGE= of\n"
    "LARK-AGE.CNF in the working directory.\n",
    false,
    kAgeConfigName,
};

// One run of LARK-AGE over the services given: the run and the program's
// state. main holds it in static storage, with the DryRunState apart; two
// runs share nothing.
struct AgeingRun {
  constexpr explicit AgeingRun(FileServices& services) : run(services) {}

  Run run;
  AgeingState state;
};

// The whole program: gives its end, status 0 at the normal end (also with
// nothing to age), 1 when a setting or a file is unusable, or the error stop.
Stop runAgeing(AgeingRun& ageing);

}  // namespace lark
