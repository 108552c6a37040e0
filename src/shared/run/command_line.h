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

// What tells one program from the other on its command line. The empty
// braces keep g++'s -Wmissing-field-initializers quiet where an identity
// leaves the settings file out.
// NOLINTBEGIN(readability-redundant-member-init)
struct ProgramIdentity {
  std::string_view name;               // "LARK-UPD"
  std::string_view title;              // the banner's title line, which carries the report's version
  std::string_view purpose;            // lines for --help, each ended by "\n"
  bool takesStartAt = false;           // --start-at=N: LARK-UPD alone walks the messages
  std::string_view settingsName = {};  // "LARK-UPD.CNF": the settings file it reads
};
// NOLINTEND(readability-redundant-member-init)

// No --start-at given.
inline constexpr std::int32_t kNoStartAt = -1;
// The highest message number; --start-at takes 0 to it.
inline constexpr std::int32_t kHighestMessageNumber = 999999;

// What the program is asked to do once started: how it runs, and for
// LARK-UPD the message number --start-at names (kNoStartAt without it).
struct RunRequest {
  RunMode mode = RunMode::Run;
  std::int32_t startAt = kNoStartAt;
};

// What the arguments ask for.
struct CommandLine {
  enum class Action : std::uint8_t { Run, Help, Version, UsageError };
  Action action = Action::Run;
  RunMode mode = RunMode::Run;
  const char* directory = nullptr;    // -C DIR: where to work; nullptr for here
  std::int32_t startAt = kNoStartAt;  // --start-at=N
  char problem[160] = {};             // a usage error in words
};

// Reads the arguments with getopt_long; argv[0] is the program's name.
// --start-at is an option only where takesStartAt says so.
CommandLine parseCommandLine(int argc, char** argv, bool takesStartAt = false);

// Starts the program's run (startProgram) as its command line asks: usage
// errors, --help and --version are the run's end (the stop given), having
// read and written no file; -C changes the directory; --dry-run puts the
// dry run's file services (in dryRun) under the run. Sets what the program
// is asked to do.
Stop startFromCommandLine(Run& run, DryRunState& dryRun, int argc, char** argv, const ProgramIdentity& program,
                          RunRequest& request);

}  // namespace lark
