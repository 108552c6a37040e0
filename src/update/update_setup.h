// The rules a setup of LARK-UPD must meet before a run may start. A run
// stops on the first that fails; a check reports every one.
#pragma once

#include "shared/formats/settings.h"
#include "shared/run/setup_problems.h"

namespace lark {

struct Run;

// Both paths given, the database path not empty, neither cut short by the
// settings rules. Gives every problem to the sink; true when there is none.
bool updateSettingsUsable(Run& run, const UpdateSettings& settings, ProblemSink sink);

// The files a run reads as lines, the database and "LARK-UPD.NXT", with
// DOS line ends. Gives every problem to the sink; true when there is none.
bool updateFilesReadable(Run& run, const UpdateSettings& settings, ProblemSink sink);

}  // namespace lark
