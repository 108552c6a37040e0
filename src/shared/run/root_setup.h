// A run as root follows only settings that root alone may change: in a
// setup another user may write, a run as root stops before it reads them.
#pragma once

#include "shared/run/command_line.h"
#include "shared/text/run_context.h"
#include "shared/text/run_stop.h"

namespace lark {

// A run with effective user root works in the working directory only when
// that directory and the program's settings file are root's alone: owned
// by root, and writable by no other user (no group or other write bit,
// which also bounds every write an access list grants). Settings that
// another user may edit would send root to make, rewrite or read any file
// on the system (LARKFILE=, BBSMAILDIR= take any path). Otherwise one line
// names the reason and the command to use instead: on standard error for a
// run, a dry run or --start-at, status 1; as the one problem of --check's
// report. Nothing is read or touched before. No stop for another user, for
// services that cannot tell, and where the settings file is missing (the
// run reports that) or is something the run's open refuses (it refuses it).
Stop refuseRootInSharedSetup(Run& run, const ProgramIdentity& program, const CommandLine& line);

}  // namespace lark
