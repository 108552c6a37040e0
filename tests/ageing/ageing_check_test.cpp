// LARK-AGE --check end to end: the report of what is in force, which case
// of the age merge the files make and what is wrong; status 0 exactly when
// a run would work (a real run on a twin of the directory says whether it
// does), and no file touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ageing/ageing_scenario.h"
#include "support/test_platform.h"

namespace lark::testing {
namespace {

// Runs the ageing program with --check over a table of directory layouts and compares its whole
// output, exit status and effect on the files with what each case expects. A case supplies only
// the middle of the report; the fixture adds the opening, the settings and a verdict worked out
// from the problem lines. The layout function of a case is called twice, for the checked directory
// and for a twin that gets a real run, so it must produce the same files each time. Unusable
// settings have a test of their own, because their settings lines differ.
const std::string kConfig = crlf({"LARKFILE=ADDRESS.TXT", "AGE=6"});
// These are the lines expected for the values in kConfig, so the two must change together: another
// AGE= there alters both numbers in the second line.
const std::string kSettings[] = {"LARKFILE= \"ADDRESS.TXT\"",
                                 "AGE=      \"6\": entries not seen for more than 6 months are deleted"};

std::string databaseLine(const std::string& what) {
  return "Database ADDRESS.TXT (" + asOpened("ADDRESS.TXT") + "): " + what;
}

// Holds only for the layout that database() writes: the header, then entries 1 to 3.
const std::string kThreeEntries = databaseLine("2 lines up to the start marker, then 3 entry lines");

// Takes the same count of months back as agesFile, so a case passes one number to both:
// agesFile(1, {0, 9, 2}) pairs with agesLine(1, 3), which ends in "3 ages".
std::string agesLine(int back, int ages) {
  return "LARK-AGE.SYS: month " + std::to_string(monthsAgo(back)) + ", " + std::to_string(ages) +
         (ages == 1 ? " age" : " ages");
}

struct CheckCase {
  const char* label;
  std::function<void(const ScratchDir&)> layOut;
  std::vector<std::string> report;  // after the settings, before the last line
  int status;
  // Cases are filled in by position, so one that sets hazards must also spell out kConfig before
  // it.
  std::string config = kConfig;
  // Kept in step by hand with the "*** Warning: " lines of the report. It changes the wording of
  // the last line but not the status, which stays 0 in the cases with one warning.
  int hazards = 0;  // warnings of later failures or losses among the report's
};

void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.label; }

// Has the signature of layOut, so a case that needs nothing but the database can name it directly.
void database(const ScratchDir& dir) { dir.write(kDatabaseName, kHeader + entries({1, 2, 3})); }

std::vector<CheckCase> checkCases() {
  return {
      {"FlagsAndAges",
       [](const ScratchDir& dir) {
         database(dir);
         // Three flags and three ages for three entries: the counts pair, so no problem line is
         // expected, and ages stored one month back give "1 month on".
         dir.write("LARK-AGE.DAT", valueLines({1, 0, 0}));
         dir.write("LARK-AGE.SYS", agesFile(1, {0, 9, 2}));
       },
       {kThreeEntries, "LARK-AGE.DAT: 3 seen flags", agesLine(1, 3),
        "The run merges the seen flags into the ages, 1 month on"},
       0},
      {"FlagsOnly",
       [](const ScratchDir& dir) {
         database(dir);
         dir.write("LARK-AGE.DAT", valueLines({1, 0, 0}));
       },
       {kThreeEntries, "LARK-AGE.DAT: 3 seen flags", "LARK-AGE.SYS: not there", "The run starts every entry at age 0"},
       0},
      {"AgesOnlyWithALeftOverScratchFile",
       [](const ScratchDir& dir) {
         database(dir);
         dir.write("LARK-AGE.SYS", agesFile(3, {0, 9, 2}));
         // The leftover is reported without a leading "*** ", so it counts as neither problem nor
         // warning and the status stays 0.
         dir.write("LARK-AGE.NEW", valueLines({4}));
       },
       {kThreeEntries, "LARK-AGE.DAT: not there", agesLine(3, 3),
        "LARK-AGE.NEW: left by a run that stopped; the run replaces it", "The run adds 3 months to every age"},
       0},
      {"NothingToAge",
       database,
       {kThreeEntries, "LARK-AGE.DAT: not there", "LARK-AGE.SYS: not there",
        "Nothing to age: the run ends without changing anything"},
       0},
      // Counts that do not pair are handled by position, but worth a look.
      {"MoreFlagsThanEntryLines",
       [](const ScratchDir& dir) {
         database(dir);
         // Four flags and five ages against three entries give one problem line each, so the
         // verdict becomes "2 problems."
         dir.write("LARK-AGE.DAT", valueLines({1, 0, 0, 1}));
         dir.write("LARK-AGE.SYS", agesFile(0, {0, 9, 2, 4, 5}));
       },
       {kThreeEntries, "LARK-AGE.DAT: 4 seen flags", agesLine(0, 5),
        "The run merges the seen flags into the ages, 0 months on",
        ("*** LARK-AGE.DAT holds 4 seen flags for the 3 entry lines of ADDRESS.TXT, so they cannot belong to it: "
         "delete it and LARK-AGE.SYS to start the ages afresh"),
        ("*** LARK-AGE.SYS holds 5 ages for the 3 entry lines of ADDRESS.TXT, so they cannot belong to it: delete it "
         "to start the ages afresh")},
       1},
      {"FlagThatIsNoNumber",
       [](const ScratchDir& dir) {
         database(dir);
         // The blanks around the bad value are there on purpose: the report quotes it as "x1"
         // without them. No line on what the run would do with the ages is expected after such a
         // value.
         dir.write("LARK-AGE.DAT", crlf({"1", " x1 ", "0"}));
       },
       {kThreeEntries, "*** LARK-AGE.DAT holds \"x1\", which is not a number: the run would stop with code 106",
        "LARK-AGE.SYS: not there"},
       1},
      {"DatabaseWithLineFeedsAlone",
       [](const ScratchDir& dir) {
         dir.write(kDatabaseName, "#***START\n" + entry(1) + "\n");
         dir.write("LARK-AGE.DAT", valueLines({1}));
       },
       {"*** ADDRESS.TXT has line ends without CR, the first in line 1: convert it with unix2dos -f " +
            asOpened("ADDRESS.TXT"),
        "LARK-AGE.DAT: 1 seen flag", "LARK-AGE.SYS: not there"},
       1},
      // LARK-UPD.CNF beside it decides what the flags cover, and which
      // database they pair with.
      {"UpdateRunsKeepNoFlags",
       [](const ScratchDir& dir) {
         database(dir);
         // Leaves out only AGEKEEP=OK, which is enough for a warning, though the ageing run itself
         // still works and the status is 0.
         dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\", "AGEOK=OK"}));
         dir.write("LARK-AGE.DAT", valueLines({1, 0, 0}));
       },
       {kThreeEntries,
        ("*** Warning: AGEOK=OK without AGEKEEP=OK: each update run replaces the seen flags of the runs before it, so "
         "the ageing run ages the BBSs heard earlier in the month - add AGEKEEP=OK to LARK-UPD.CNF"),
        "LARK-AGE.DAT: 3 seen flags", "LARK-AGE.SYS: not there", "The run starts every entry at age 0"},
       0,
       kConfig,
       1},
      {"UpdateRunsKeepFlagsForAnotherDatabase",
       [](const ScratchDir& dir) {
         database(dir);
         // AGEKEEP=OK is set here, so the one warning comes from the differing database names
         // alone; it is expected ahead of the database line.
         dir.write("LARK-UPD.CNF",
                   crlf({"LARKFILE=C:\\BBS\\ADDRESS.TXT", "BBSMAILDIR=bbs\\", "AGEOK=OK", "AGEKEEP=OK"}));
         dir.write("LARK-AGE.DAT", valueLines({1, 0, 0}));
       },
       {("*** Warning: LARK-UPD.CNF names the database C:\\BBS\\ADDRESS.TXT, LARK-AGE.CNF names ADDRESS.TXT: the seen "
         "flags and the ages would pair with the entries of another file"),
        kThreeEntries, "LARK-AGE.DAT: 3 seen flags", "LARK-AGE.SYS: not there", "The run starts every entry at age 0"},
       0,
       kConfig,
       1},
      {"UpdateRunsKeepFlagsForThisDatabase",
       [](const ScratchDir& dir) {
         database(dir);
         // The counterpart of the two cases above: flags kept and the same database named, so
         // LARK-UPD.CNF adds no line to the report.
         dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\", "AGEOK=OK", "AGEKEEP=OK"}));
         dir.write("LARK-AGE.DAT", valueLines({1, 0, 0}));
       },
       {kThreeEntries, "LARK-AGE.DAT: 3 seen flags", "LARK-AGE.SYS: not there", "The run starts every entry at age 0"},
       0},
      {"NoDatabase",
       [](const ScratchDir& dir) { dir.write("LARK-AGE.DAT", valueLines({1})); },
       {databaseLine("not there"),
        "*** ADDRESS.TXT is not there: mend LARKFILE= in LARK-AGE.CNF, or run LARK-UPD first to make it",
        "LARK-AGE.DAT: 1 seen flag", "LARK-AGE.SYS: not there"},
       1},
      {"NoDatabaseButABackup",
       [](const ScratchDir& dir) {
         // Two entries rather than the usual three, so the count in the expected advice can only
         // have come from the backup.
         dir.write("LARKP.OLD", kHeader + entries({1, 2}));
         dir.write("LARK-AGE.DAT", valueLines({1}));
       },
       {databaseLine("not there"),
        "*** ADDRESS.TXT is not there, but LARKP.OLD holds 2 entry lines: copy LARKP.OLD to ADDRESS.TXT (or mend "
        "LARKFILE= in LARK-AGE.CNF), or delete LARKP.OLD to start afresh",
        "LARK-AGE.DAT: 1 seen flag", "LARK-AGE.SYS: not there"},
       1},
  };
}

// Has no directory of its own, so each test creates a ScratchDir. The test declared with TEST_F
// has no parameter and must not call GetParam().
class AgeingCheck : public ::testing::TestWithParam<CheckCase> {
 protected:
  static std::string expectedReport(const std::vector<std::string>& report, bool withSettings, int hazards = 0) {
    std::vector<std::string> lines{"*** Checking the setup of LARK-AGE"};
    if (withSettings) lines.insert(lines.end(), std::begin(kSettings), std::end(kSettings));
    lines.insert(lines.end(), report.begin(), report.end());
    // rfind with position 0 tests for a prefix. A warning also begins with "*** ", so it has to be
    // excluded, or a case with one warning and status 0 would be expected to end in "1 problem."
    const auto problems = std::count_if(report.begin(), report.end(), [](const std::string& line) {
      return line.rfind("*** ", 0) == 0 && line.rfind("*** Warning: ", 0) != 0;
    });
    // Used only when there are no problems; otherwise the hazards go unmentioned in the last line.
    // One hazard reads "the warning above", two would read "the 2 warnings above".
    const std::string works =
        hazards == 0 ? "*** A run would work."
                     : "*** This run would work, but the " +
                           (hazards == 1 ? std::string("warning") : std::to_string(hazards) + " warnings") +
                           " above would make later runs fail or lose entries.";
    lines.push_back(problems == 0 ? works
                                  : "*** A run would not work: " + std::to_string(problems) +
                                        (problems == 1 ? " problem." : " problems."));
    return joinLines(lines);
  }
};

TEST_P(AgeingCheck, ReportsWhatIsInForceAndTouchesNothing) {
  const CheckCase& c = GetParam();
  ScratchDir dir;
  dir.write("LARK-AGE.CNF", c.config);
  c.layOut(dir);
  // Taken after the layout and before the program starts, so the comparison below shows any file
  // that the check added, removed or altered.
  const auto before = dir.contents();

  ProgramResult result = runProgramWith(ageingProgram(), dir.path(), {.arguments = {"--check"}});

  EXPECT_EQ(result.output, expectedReport(c.report, true, c.hazards));
  EXPECT_EQ(result.exitStatus, c.status);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(dir.contents(), before);

  // The real run gets a fresh directory because it may rewrite its files, which would spoil the
  // comparison of the first one.
  ScratchDir twin;
  twin.write("LARK-AGE.CNF", c.config);
  c.layOut(twin);
  ProgramResult real = runProgram(ageingProgram(), twin.path());
  // Only success or failure is compared, as the codes themselves differ: a flag that is no number
  // gives status 1 from the check but stops a run with code 106.
  EXPECT_EQ(real.exitStatus == 0, c.status == 0) << real.output;
}

// The labels become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, AgeingCheck, ::testing::ValuesIn(checkCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// Settings that keep a run from starting: the values as read, each problem.
TEST_F(AgeingCheck, UnusableSettingsAreProblems) {
  ScratchDir dir;
  dir.write("LARK-AGE.CNF", crlf({"LARKFILE=", "AGE=13"}));
  // The database is present, yet the report has no line for it, since the empty LARKFILE= does not
  // lead to it.
  database(dir);

  ProgramResult result = runProgramWith(ageingProgram(), dir.path(), {.arguments = {"--check"}});

  // Spelled out in full because expectedReport would insert the settings lines for kConfig. Here
  // 13 lies just past the upper limit of 12, and its line lacks the explanation that a usable age
  // gets.
  EXPECT_EQ(result.output,
            joinLines({"*** Checking the setup of LARK-AGE", "LARKFILE= \"\"", "AGE=      \"13\"",
                       "*** LARKFILE= in LARK-AGE.CNF is empty",
                       "*** AGE= in LARK-AGE.CNF is \"13\": it must be a whole number of months from 0 to 12",
                       "LARK-AGE.DAT: not there", "LARK-AGE.SYS: not there", "*** A run would not work: 2 problems."}));
  EXPECT_EQ(result.exitStatus, 1);
}

}  // namespace
}  // namespace lark::testing
