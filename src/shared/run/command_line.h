// The options both programs take. With none a program runs as the DOS
// program did: in the current directory, with no question and no argument.
#pragma once

#include <cstdint>
#include <string_view>

#include "shared/run/dry_run_services.h"
#include "shared/text/run_context.h"
#include "shared/text/run_stop.h"

namespace lark {

// How a program goes about its work once started.
enum class RunMode : std::uint8_t {
  Run,     // the whole run
  Check,   // reads the settings and files a run would read, and reports them
  DryRun,  // the whole run and its report, with no file created, changed or deleted
};

// What tells one program from the other on its command line.
struct ProgramIdentity {
  std::string_view name;     // "LARK-UPD"
  std::string_view title;    // the banner's title line, which carries the report's version
  std::string_view purpose;  // lines for --help, each ended by "\n"
};

// What the arguments ask for.
struct CommandLine {
  enum class Action : std::uint8_t { Run, Help, Version, UsageError };
  Action action = Action::Run;
  RunMode mode = RunMode::Run;
  const char* directory = nullptr;  // -C DIR: where to work; nullptr for here
  char problem[160] = {};           // a usage error in words
};

// Reads the arguments with getopt_long; argv[0] is the program's name.
CommandLine parseCommandLine(int argc, char** argv);

// Starts the program's run (startProgram) as its command line asks: usage
// errors, --help and --version are the run's end (the stop given), having
// read and written no file; -C changes the directory; --dry-run puts the
// dry run's file services (in dryRun) under the run. Sets the mode the
// program runs in.
Stop startFromCommandLine(Run& run, DryRunState& dryRun, int argc, char** argv, const ProgramIdentity& program,
                          RunMode& mode);

}  // namespace lark
