// Reading the options with getopt_long, and what --help, --version, -C and
// a usage error do before the program's own work begins.
#include "shared/run/command_line.h"

#include <getopt.h>

#include <cstring>

#include "shared/platform/file_services.h"
#include "shared/platform/process_events.h"
#include "shared/run/dry_run_services.h"
#include "shared/run/root_setup.h"
#include "shared/text/bounded_string.h"
#include "shared/text/checked_steps.h"
#include "shared/text/error_report.h"
#include "shared/text/io_error.h"

#ifndef LARK_PACKAGE_VERSION
#define LARK_PACKAGE_VERSION "unknown"
#endif

namespace lark {

namespace {

// The same status as for a setting that cannot be used: nothing was done.
constexpr int kUnusableArgument = 1;
constexpr int kCheckOption = 256;    // --check has no short form
constexpr int kStartAtOption = 257;  // nor has --start-at

constexpr const char* kShortOptions = ":hVnC:";
constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"dry-run", no_argument, nullptr, 'n'},
    {"check", no_argument, nullptr, kCheckOption},
    {"directory", required_argument, nullptr, 'C'},
    {nullptr, 0, nullptr, 0},
};
// The same with --start-at, for the program that walks the messages.
constexpr option kLongOptionsWithStartAt[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"dry-run", no_argument, nullptr, 'n'},
    {"check", no_argument, nullptr, kCheckOption},
    {"directory", required_argument, nullptr, 'C'},
    {"start-at", required_argument, nullptr, kStartAtOption},
    {nullptr, 0, nullptr, 0},
};

constexpr std::string_view kOptionsUpToHelp =
    "\n"
    "  -C, --directory=DIR  work in DIR instead of the current directory\n"
    "      --check          read the settings and the files a run would read, report\n"
    "                       what is in force and what is wrong; change nothing\n"
    "  -n, --dry-run        the whole run and its report, but no file is created,\n"
    "                       changed or deleted\n"
    "  -h, --help           show this help and end\n";
constexpr std::string_view kStartAtLines =
    "      --start-at=N     make the next run start at message number N (0 to\n"
    "                       999999): write LARK-UPD.NXT for it and end; for a setup\n"
    "                       that moved, or to get past a gap\n";
constexpr std::string_view kOptionsFromVersion =
    "  -V, --version        show the version and end\n"
    "\n"
    "With no option the run is the DOS program's, in the current directory.\n"
    "Exit status: 0 at the normal end; 1 when a setting, a file or an argument\n"
    "cannot be used and nothing was changed, or when --check finds that a run\n"
    "would not work; 2 to 181 an I/O error stop with that code; 75 when another\n"
    "run kept the setup busy and nothing was changed (try again later); 255\n"
    "after Ctrl-C or a termination request.\n";

void setProblem(CommandLine& line, std::string_view first, std::string_view second = {}, std::string_view third = {}) {
  BoundedString<159> text(concatStrings(first, second, third));
  std::memcpy(line.problem, text.data(), static_cast<std::size_t>(text.length()));
  line.problem[text.length()] = '\0';
}

bool startsWithDashes(const char* argument) { return std::strncmp(argument, "--", 2) == 0; }

// The long options that "--NAME" (or "--NAME=...") abbreviates, when it is
// more than one and none is NAME itself: getopt_long refuses such an
// argument as it refuses an unknown one. Gives their number and their names
// in `names` (" or " between them).
int ambiguousCandidates(const option* longOptions, const char* argument, TempString& names) {
  std::string_view name(argument + 2);
  name = name.substr(0, name.find('='));
  int count = 0;
  for (const option* candidate = longOptions; candidate->name != nullptr; ++candidate) {
    std::string_view full(candidate->name);
    if (full == name) return 0;
    if (name.empty() || !full.starts_with(name)) continue;
    names = count == 0 ? concatStrings("--", full) : concatStrings(names, " or --", full);
    ++count;
  }
  return count > 1 ? count : 0;
}

// The option getopt_long refused: the argument itself for a long one, the
// letter for a short one (which may stand in a group such as "-nx").
void refuseOption(CommandLine& line, const option* longOptions, char** argv, int argumentIndex, bool missingArgument) {
  const char* argument = argv[argumentIndex];
  char shortForm[3] = {'-', static_cast<char>(optopt), '\0'};
  std::string_view shown = startsWithDashes(argument) ? std::string_view(argument) : std::string_view(shortForm);
  TempString candidates;
  if (missingArgument) {
    setProblem(line, "option '", shown, optopt == 'C' ? "' needs a directory" : "' needs a message number");
  } else if (startsWithDashes(argument) && ambiguousCandidates(longOptions, argument, candidates) > 0) {
    setProblem(line, concatStrings("ambiguous option '", shown, "': it may be "), candidates);
  } else {
    setProblem(line, "invalid option '", shown, "'");
  }
  line.action = CommandLine::Action::UsageError;
}

// A message number as --start-at takes it: one to six decimal digits, and
// nothing else (no sign, no blank), so that a slip is refused, not read as
// another number.
bool readMessageNumber(const char* text, std::int32_t& number) {
  const std::size_t length = std::strlen(text);
  if (length == 0 || length > 6) return false;
  number = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    number = number * 10 + (text[i] - '0');
  }
  return true;
}

bool takeStartAt(CommandLine& line) {
  if (line.startAt != kNoStartAt) {
    setProblem(line, "--start-at is given twice");
  } else if (!readMessageNumber(optarg, line.startAt)) {
    line.startAt = kNoStartAt;
    setProblem(line, "--start-at needs a message number from 0 to 999999, not '", optarg, "'");
  } else {
    return true;
  }
  line.action = CommandLine::Action::UsageError;
  return false;
}

// Takes one option; false once the line is known to be a usage error.
bool takeOption(CommandLine& line, int option) {
  switch (option) {
    case kStartAtOption:
      return takeStartAt(line);
    case 'h':
      if (line.action == CommandLine::Action::Run) line.action = CommandLine::Action::Help;
      return true;
    case 'V':
      if (line.action == CommandLine::Action::Run) line.action = CommandLine::Action::Version;
      return true;
    case 'C':
      if (line.directory != nullptr) {
        setProblem(line, "-C or --directory is given twice");
        line.action = CommandLine::Action::UsageError;
        return false;
      }
      line.directory = optarg;
      return true;
    case 'n':
    case kCheckOption: {
      RunMode mode = option == 'n' ? RunMode::DryRun : RunMode::Check;
      if (line.mode != RunMode::Run && line.mode != mode) {
        setProblem(line, "--check and --dry-run cannot be given together");
        line.action = CommandLine::Action::UsageError;
        return false;
      }
      line.mode = mode;
      return true;
    }
    default:
      return true;
  }
}

// Lines of text, each ended by "\n", as console lines.
Stop writeLines(Run& run, std::string_view text) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos) end = text.size();
    LARK_TRY(writeConsoleLine(run, text.substr(0, end)));
    text.remove_prefix(end < text.size() ? end + 1 : end);
  }
  return {};
}
Stop showHelp(Run& run, const ProgramIdentity& program) {
  LARK_TRY(writeConsoleLine(run, concatStrings("Usage: ", program.name, " [OPTION]...")));
  LARK_TRY(writeLines(run, program.purpose));
  LARK_TRY(writeLines(run, kOptionsUpToHelp));
  if (program.takesStartAt) LARK_TRY(writeLines(run, kStartAtLines));
  LARK_TRY(writeLines(run, kOptionsFromVersion));
  LARK_TRY(writeConsoleLine(run, concatStrings("See ", program.name, "(1).")));
  return Stop::end(0);
}

Stop showVersion(Run& run, const ProgramIdentity& program) {
  LARK_TRY(writeConsoleLine(run, concatStrings(program.name, " (LARK) ", LARK_PACKAGE_VERSION)));
  LARK_TRY(writeConsoleLine(run, concatStrings("Report: ", program.title)));
  return Stop::end(0);
}

Stop enterDirectory(Run& run, const char* directory) {
  IoCode code = run.services().changeWorkingDirectory(directory);
  if (code == kIoOk) return {};
  writeErrorLine(run, concatStrings(reasonForCode(code), ": cannot change to directory ", directory, " (code ",
                                    numberText(code), ")"));
  return Stop::end(kUnusableArgument);
}

}  // namespace

CommandLine parseCommandLine(int argc, char** argv, bool takesStartAt) {
  CommandLine line;
  const option* longOptions = takesStartAt ? kLongOptionsWithStartAt : kLongOptions;
  opterr = 0;  // the messages are ours
  optind = 0;  // a fresh start, also for a second parse in one process
  for (;;) {
    int before = optind < 1 ? 1 : optind;
    int option = getopt_long(argc, argv, kShortOptions, longOptions, nullptr);
    if (option == -1) break;
    if (option == '?' || option == ':') {
      // The argument worked on: the one just passed, or a group still being read.
      // Only -C and --start-at take an argument; some getopt_long give ':'
      // also for an argument given to an option that takes none.
      refuseOption(line, longOptions, argv, optind > before ? optind - 1 : before,
                   option == ':' && (optopt == 'C' || optopt == kStartAtOption));
      return line;
    }
    if (!takeOption(line, option)) return line;
  }
  if (optind < argc) {
    setProblem(line, "unexpected argument '", argv[optind], "'");
    line.action = CommandLine::Action::UsageError;
  } else if (line.startAt != kNoStartAt && line.mode == RunMode::Check) {
    // A check changes nothing; --dry-run shows what --start-at would write.
    setProblem(line, "--start-at and --check cannot be given together");
    line.action = CommandLine::Action::UsageError;
  }
  return line;
}

Stop startFromCommandLine(Run& run, DryRunState& dryRun, int argc, char** argv, const ProgramIdentity& program,
                          RunRequest& request) {
  setProgramName(run, program.name);
  startProgram(run);
  if (runsUnderBorrowedIdentity()) {
    writeErrorLine(run, "a set-user-ID or set-group-ID install is not supported: run it as the user it is for");
    return Stop::end(kUnusableArgument);
  }
  CommandLine line = parseCommandLine(argc, argv, program.takesStartAt);
  switch (line.action) {
    case CommandLine::Action::UsageError:
      writeErrorLine(run, concatStrings(line.problem, " (", program.name, " --help lists the options)"));
      return Stop::end(kUnusableArgument);
    case CommandLine::Action::Help:
      return showHelp(run, program);
    case CommandLine::Action::Version:
      return showVersion(run, program);
    case CommandLine::Action::Run:
      break;
  }
  if (line.directory != nullptr) LARK_TRY(enterDirectory(run, line.directory));
  LARK_TRY(refuseRootInSharedSetup(run, program, line));
  if (line.mode == RunMode::DryRun) startDryRun(run, dryRun);
  request.mode = line.mode;
  request.startAt = line.startAt;
  return {};
}

}  // namespace lark
