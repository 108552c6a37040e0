// The first step of every run, under the setup lock: a commit that a stop
// cut short (its journal still in the working directory) is finished before
// anything is read, so that no run ever works from half of one.
#pragma once

#include "shared/text/run_stop.h"

namespace lark {

// Finishes the commit of an earlier run that a stop cut short, saying so in
// one console line, and returns. A journal that is damaged or cannot be read
// is left as it is with every file it names: one console line, and the
// run ends with status 1. A step that fails is an error stop with its
// code, the journal still in place for the next run.
Stop completeInterruptedCommit();

}  // namespace lark
