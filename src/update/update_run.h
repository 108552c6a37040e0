// runUpdate: the update program from its banner to its totals line.
#pragma once

#include "shared/formats/settings.h"
#include "shared/run/command_line.h"
#include "shared/run/dry_run_services.h"
#include "shared/text/run_context.h"
#include "update/message_gaps.h"
#include "update/update_state.h"

namespace lark {

inline constexpr ProgramIdentity kUpdateProgram = {
    "LARK-UPD",
    "LARK Hierarchial Address Lookup UPDATE V1.2",
    "Learns the hierarchical addresses of BBSs from the routing lines (R:) at the\n"
    "head of the message files that arrived since the last run, and keeps the\n"
    "address database up to date, as LARK-UPD.CNF in the working directory says.\n",
    true,
    kUpdateConfigName,
};

// One run of LARK-UPD over the services given: the run, the program's
// state and the bits of its message listing. main holds it in static
// storage, with the DryRunState apart; two runs share nothing.
struct UpdateRun {
  constexpr explicit UpdateRun(FileServices& services) : run(services), state(run) {}

  Run run;
  UpdateState state;
  MessageListing listing;
};

// Runs the whole update and gives its end: status 0 at the normal end, 1
// when a setting or the start message is unusable, the error stop with its
// I/O code and place.
Stop runUpdate(UpdateRun& update);

}  // namespace lark
