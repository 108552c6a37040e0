// The first step of every run, under the setup lock: a commit that a stop
// cut short (its journal still in the working directory) is finished before
// anything is read, so that no run ever works from half of one.
#pragma once

#include <string_view>

#include "shared/platform/commit_journal.h"
#include "shared/text/run_stop.h"

namespace lark {

struct Run;

// Finishes the commit of an earlier run that a stop cut short, saying so in
// one console line, and returns. A journal that is damaged, cannot be read
// or is not one a run of this setup could have written is left as it is
// with every file it names: one console line, and the run ends with
// status 1. A step that fails is an error stop with its code, the journal
// still in place for the next run. databasePath is the program's own
// setting.
Stop completeInterruptedCommit(Run& run, std::string_view databasePath);

// Finds the journal and judges it against the setup's own files: the
// database that databasePath names (and, should a step name another, the
// one that either program's settings name), "LARKP.OLD", "LARK-UPD.NXT",
// "LARK-AGE.DAT", "LARK-AGE.SYS" and "LARK-AGE.NEW". Changes nothing.
JournalFinding judgeInterruptedCommit(Run& run, std::string_view databasePath);

// Whether the step lies within the setup's files, as the last
// judgeInterruptedCommit found them.
bool isStepOfSetup(const CommitStep& step);

// Why a journal is not ours, in words that follow "LARK.JNL ".
std::string_view journalDoubtText(JournalDoubt doubt);

}  // namespace lark
