// A run as root follows only settings that root alone may change: in a
// setup another user may write, a run as root stops before it reads them.
#pragma once

#include <span>
#include <string_view>

#include "shared/run/command_line.h"
#include "shared/text/run_context.h"
#include "shared/text/run_stop.h"

namespace lark {

// A run with effective user root works in the working directory only when
// that directory and the program's settings file are root's alone: owned
// by root, and writable by no other user (no group or other write bit,
// which also bounds every write an access list grants), and the settings
// file not a symbolic link (judged here, read by a later open, what a link
// leads to could be swapped between the two). Settings that
// another user may edit would send root to make, rewrite or read any file
// on the system (LARKFILE=, BBSMAILDIR= take any path). Otherwise one line
// names the reason and the command to use instead: on standard error for a
// run, a dry run or --start-at, status 1; as the one problem of --check's
// report. Nothing is read or touched before. No stop for another user, for
// services that cannot tell, and where the settings file is missing (the
// run reports that) or is something the run's open refuses (it refuses it).
Stop refuseRootInSharedSetup(Run& run, const ProgramIdentity& program, const CommandLine& line);

// A path a setting names, for the judging below.
struct SettingPath {
  std::string_view key;    // "LARKFILE=", "BBSMAILDIR="
  std::string_view value;  // as the settings give it
  std::string_view below;  // a name the run looks up below the value ("MAIL0"), or empty
};

// For a run as root in root's own setup, once the settings are read and
// before a file is opened or made: the database's directory and the mail
// folders, and every directory a lookup of them passes through up to /,
// must be root's alone too. A user who may rename names in one of them
// swaps a folder with a link between root's look and root's use, and root
// reads, makes or replaces files where the link leads. Otherwise one line
// names the setting, the directory and the command to use instead, as
// refuseRootInSharedSetup does: on standard error, status 1, for a run; as
// a problem of the check (which then ends) for --check. The command line
// is the one refuseRootInSharedSetup saw.
Stop refuseRootOnOpenPaths(Run& run, std::span<const SettingPath> paths);

}  // namespace lark
