// Both programs end to end with the options they share: --help and
// --version, usage errors, and -C. None of these may read or write a file
// of the setup; -C runs as if started in its directory.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/scratch_dir.h"
#include "support/test_platform.h"

namespace lark::testing {
namespace {

// The table entry that drives the parameterized suites below. binary is a function to call, so
// filling kPrograms looks up no path: each test calls it when it starts the program. title must
// equal the report title character for character, as the --version test compares the whole output.
struct Program {
  const char* name;
  std::string (*binary)();
  const char* title;
};

// Failures name the program instead of dumping its bytes.
void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

const Program kPrograms[] = {
    {"LARK-UPD", updateProgram, "LARK Hierarchial Address Lookup UPDATE V1.2"},
    {"LARK-AGE", ageingProgram, "LARK Hierarchial Address Lookup AGEING V1.0"},
};

// A setup that both programs would work on, and change.
void layOutSetup(const ScratchDir& dir) {
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\", "AGEOK=OK"}));
  dir.write("LARK-AGE.CNF", crlf({"LARKFILE=ADDRESS.TXT", "AGE=0"}));
  dir.write("ADDRESS.TXT", crlf({"Our BBSs", "#***START", "@ QQ1AAA  QQ1AAA.#A"}));
  dir.write("LARK-AGE.DAT", crlf({"0"}));
  dir.write("LARK-AGE.SYS", crlf({"1", "7"}));
  // The loop runs over characters, so that + appends the digit itself: bbs/MAIL0 to bbs/MAIL9.
  for (char digit = '0'; digit <= '9'; ++digit) dir.makeDir(std::string("bbs/MAIL") + digit);
  // QQ2BBB is not in ADDRESS.TXT, which gives an update something to add. Without such pending
  // work, a test that finds the files unchanged would prove little.
  dir.write("bbs/MAIL0/M_000100.MES", crlf({"R:1 @QQ2BBB.#B", "Text"}));
}

// Each test gets its own directory, laid out anew by the constructor, so a run that changes files
// cannot affect another test.
class ProgramOptions : public ::testing::TestWithParam<Program> {
 protected:
  ProgramOptions() { layOutSetup(dir); }
  ProgramResult run(const std::vector<std::string>& arguments) {
    return runProgramWith(GetParam().binary(), dir.path(), {.arguments = arguments});
  }
  ScratchDir dir;
};

TEST_P(ProgramOptions, HelpListsTheOptionsAndTouchesNothing) {
  const std::string name = GetParam().name;
  // Taken after the setup is laid out and compared after the last run, so it covers the short form
  // of the option too.
  const auto before = dir.contents();

  ProgramResult result = run({"--help"});

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.errors, "");
  // With a start position of 0, rfind can match only at the beginning, so this checks a prefix
  // without searching the rest.
  EXPECT_EQ(result.output.rfind("Usage: " + name + " [OPTION]...\r\n", 0), 0U) << result.output;
  // The blanks around each option are part of the match: a mention of --check within a sentence
  // would not satisfy it.
  for (const char* option :
       {"  -C, --directory=DIR  ", "      --check  ", "  -n, --dry-run  ", "  -h, --help  ", "  -V, --version  "}) {
    EXPECT_NE(result.output.find(option), std::string::npos) << option;
  }
  // --start-at moves the walk's start: LARK-UPD's alone.
  EXPECT_EQ(result.output.find("      --start-at=N  ") != std::string::npos, name == "LARK-UPD") << result.output;
  const std::string last = "See " + name + "(1).\r\n";
  // Compares the tail of the same length as last, 18 characters for LARK-UPD, so nothing may
  // follow the pointer to the manual page.
  EXPECT_EQ(result.output.substr(result.output.size() - last.size()), last);
  EXPECT_EQ(run({"-h"}).output, result.output);
  EXPECT_EQ(dir.contents(), before);
}

TEST_P(ProgramOptions, VersionNamesProgramReportAndPackage) {
  const auto before = dir.contents();

  ProgramResult result = run({"--version"});

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.output, crlf({std::string(GetParam().name) + " (LARK) " + LARK_PACKAGE_VERSION,
                                 std::string("Report: ") + GetParam().title}));
  EXPECT_EQ(run({"-V"}).output, result.output);
  EXPECT_EQ(dir.contents(), before);
}

// Each usage error: status 1, one line on standard error, nothing on
// standard output, nothing read or written.
struct UsageCase {
  // Ends up in the test's name after Update or Ageing, so it must be unique in the table and hold
  // only letters and digits.
  const char* label;
  std::vector<std::string> arguments;
  // Only the middle of the expected line; the test puts the program's name before it and the hint
  // about --help after it.
  std::string problem;
};

// An unknown letter is quoted alone, even from a group: -nx is refused as '-x', since -n is valid.
// A long option is quoted as given, with its value, as in '--help=yes'.
const UsageCase kUsageCases[] = {
    {"UnknownLongOption", {"--bogus"}, "invalid option '--bogus'"},
    {"UnknownShortOption", {"-x"}, "invalid option '-x'"},
    {"UnknownLetterInAGroup", {"-nx"}, "invalid option '-x'"},
    {"ArgumentToAnOptionWithout", {"--help=yes"}, "invalid option '--help=yes'"},
    // Both --dry-run and --directory begin so: the line names them.
    {"AmbiguousAbbreviation", {"--d"}, "ambiguous option '--d': it may be --dry-run or --directory"},
    {"AmbiguousAbbreviationWithAValue", {"--d=x"}, "ambiguous option '--d=x': it may be --dry-run or --directory"},
    {"Operand", {"ADDRESS.TXT"}, "unexpected argument 'ADDRESS.TXT'"},
    {"OperandAfterTheEndOfOptions", {"--", "-n"}, "unexpected argument '-n'"},
    {"DirectoryMissing", {"-C"}, "option '-C' needs a directory"},
    {"LongDirectoryMissing", {"--directory"}, "option '--directory' needs a directory"},
    {"CheckAndDryRun", {"--check", "--dry-run"}, "--check and --dry-run cannot be given together"},
    {"DirectoryTwice", {"-C", ".", "--directory=."}, "-C or --directory is given twice"},
};

// Takes its parameter as a pair of program and case. It has no setup of its own, so the test lays
// out the directory itself.
class UsageError : public ::testing::TestWithParam<std::tuple<Program, UsageCase>> {};

TEST_P(UsageError, EndsWithStatusOneAndOneLineOnStandardError) {
  const auto& [program, c] = GetParam();
  ScratchDir dir;
  layOutSetup(dir);
  const auto before = dir.contents();

  ProgramResult result = runProgramWith(program.binary(), dir.path(), {.arguments = c.arguments});

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, "");
  // For the Operand case and LARK-AGE this gives "LARK-AGE: unexpected argument 'ADDRESS.TXT'
  // (LARK-AGE --help lists the options)" and the line end.
  EXPECT_EQ(result.errors, std::string(program.name) + ": " + c.problem + " (" + program.name +
                               " --help lists the options)" + kErrorLineEnd);
  EXPECT_EQ(dir.contents(), before);
}

// Combine crosses the 2 programs with the 12 cases, which makes 24 tests.
INSTANTIATE_TEST_SUITE_P(Cases, UsageError,
                         ::testing::Combine(::testing::ValuesIn(kPrograms), ::testing::ValuesIn(kUsageCases)),
                         [](const auto& info) {
                           // Test names may not contain the hyphen of LARK-UPD, so the sixth
                           // character, U or A, picks a word instead: UpdateOperand,
                           // AgeingOperand.
                           return std::string(std::get<0>(info.param).name[5] == 'U' ? "Update" : "Ageing") +
                                  std::get<1>(info.param).label;
                         });

// -C and --directory: the same console and the same files as a run started
// in that directory; the directory it was started in stays empty.
TEST_P(ProgramOptions, DirectoryOptionRunsAsIfStartedThere) {
  // The reference run, started in the fixture's directory. It changes the files there, and both
  // its console and the resulting files are what each pass below must reproduce.
  ProgramResult there = runProgram(GetParam().binary(), dir.path());
  ASSERT_EQ(there.exitStatus, 0);
  ScratchDir elsewhere;

  for (bool longForm : {false, true}) {
    // A new setup for each pass, because the run changes it: a second pass over the same files
    // would not start where the reference run did.
    ScratchDir setup;
    layOutSetup(setup);
    std::vector<std::string> arguments{"-C", setup.path()};
    // The long form is a single argument joined by =, while -C takes the directory as a separate
    // one.
    if (longForm) arguments = {"--directory=" + setup.path()};
    ProgramResult result = runProgramWith(GetParam().binary(), elsewhere.path(), {.arguments = arguments});
    EXPECT_EQ(result.exitStatus, 0) << arguments[0];
    // The two setups lie in different directories, so this also requires that the console does not
    // show the directory's path.
    EXPECT_EQ(result.output, there.output) << arguments[0];
    EXPECT_EQ(result.errors, "") << arguments[0];
    EXPECT_EQ(setup.contents(), dir.contents()) << arguments[0];
    EXPECT_EQ(elsewhere.listing(), "");
  }
}

TEST_P(ProgramOptions, DirectoryThatIsNotThereEndsWithStatusOne) {
  const std::string missing = dir.file("nowhere");

  ProgramResult result = run({"-C", missing});

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, "");
  // The code in the line and the exit status differ here: the line says code 3, but the program
  // ends with 1.
  EXPECT_EQ(result.errors, std::string(GetParam().name) + ": path not found: cannot change to directory " + missing +
                               " (code 3)" + kErrorLineEnd);
}

// Runs the four ProgramOptions tests once for each program.
INSTANTIATE_TEST_SUITE_P(Programs, ProgramOptions, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name[5] == 'U' ? "Update" : "Ageing"); });

}  // namespace
}  // namespace lark::testing
