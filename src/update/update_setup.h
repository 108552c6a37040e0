// The rules a setup of LARK-UPD must meet before a run may start. A run
// stops on the first that fails; a check reports every one.
#pragma once

#include "shared/formats/settings.h"
#include "shared/run/setup_problems.h"
#include "shared/text/run_stop.h"

namespace lark {

struct Run;

// Both paths given, the database path not empty, neither cut short by the
// settings rules. Gives every problem to the sink; true when there is none.
bool updateSettingsUsable(Run& run, const UpdateSettings& settings, ProblemSink sink);

// Reads LARK-UPD.CNF as a run does: a settings file with a line end of LF
// alone or a key after its Ctrl-Z is said first, and alone (two lines read
// as one, a key past column 81 as missing, a key after the Ctrl-Z is not
// read at all); settings that cannot be used end the run before
// any other file is opened, naming every problem.
Stop readUsableUpdateSettings(Run& run, UpdateSettings& settings);

// The files a run reads as lines, the database and "LARK-UPD.NXT", with
// DOS line ends. Gives every problem to the sink; true when there is none.
bool updateFilesReadable(Run& run, const UpdateSettings& settings, ProblemSink sink);

// For a run as root: the database's path and BBSMAILDIR= pass through no
// directory another user may change (refuseRootOnOpenPaths). The MAILn
// folders below are the BBS's to write: a name planted there is the
// message open's to refuse, and none of them can be swapped for a link
// while BBSMAILDIR= is root's alone.
Stop refuseRootOnOpenUpdatePaths(Run& run, const UpdateSettings& settings);

}  // namespace lark
