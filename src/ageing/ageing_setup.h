// The rules a setup of LARK-AGE must meet before a run may start. A run
// stops on the first that fails; a check reports every one.
#pragma once

#include "shared/formats/settings.h"
#include "shared/run/setup_problems.h"

namespace lark {

struct Run;

// A database path given, not empty and not cut short, and an age limit
// from 0 to 12. Pruning with a missing path or an undefined limit would
// rewrite some other file or delete entries at random. Gives every problem
// to the sink; true when there is none.
bool ageSettingsUsable(Run& run, const AgeSettings& settings, ProblemSink sink);

}  // namespace lark
