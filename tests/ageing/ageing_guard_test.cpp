// LARK-AGE end to end against a setup it would misread: a settings file or
// database with a line end of a line feed alone (two lines read as one) or
// text after its Ctrl-Z, a path cut short by the settings rules, a missing
// database, or more flags or ages than the database has entry lines. Each
// stops with status 1, touching nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ageing/ageing_scenario.h"
#include "support/test_platform.h"

namespace lark::testing {
namespace {

struct GuardCase {
  const char* label;
  std::string config;
  std::string database;
  std::string problem;
};

void PrintTo(const GuardCase& c, std::ostream* out) { *out << c.label; }

const std::string kConfig = crlf({"LARKFILE=ADDRESS.TXT", "AGE=6"});
const std::string kDatabase = kHeader + entries({1, 2, 3});

std::vector<GuardCase> guardCases() {
  return {
      {"SettingsWithLineFeedsAlone", lineFeedsAlone(kConfig), kDatabase,
       "LARK-AGE.CNF has line ends without CR, the first in line 1: convert it with unix2dos -f " +
           asOpened("LARK-AGE.CNF")},
      {"DatabaseWithLineFeedsAlone", kConfig, lineFeedsAlone(kDatabase),
       "ADDRESS.TXT has line ends without CR, the first in line 1: convert it with unix2dos -f " +
           asOpened("ADDRESS.TXT")},
      {"DatabaseWithALineFeedAppended", kConfig, kDatabase + entry(4) + "\n",
       "ADDRESS.TXT has line ends without CR, the first in line 6: convert it with unix2dos -f " +
           asOpened("ADDRESS.TXT")},
      {"DatabaseJoinedAfterItsCtrlZ", kConfig, kDatabase + "\x1a" + entries({4}),
       "ADDRESS.TXT has text after the Ctrl-Z in line 6, which a run never reads: delete that Ctrl-Z, or what "
       "follows it"},
      {"SettingsWithAKeyAfterItsCtrlZ", kConfig + "\x1a" + crlf({"AGE=3"}), kDatabase,
       "LARK-AGE.CNF has AGE= after the Ctrl-Z in line 3, which a run never reads: delete that Ctrl-Z, or what "
       "follows it"},
      {"PathLongerThanAValueHolds", crlf({"LARKFILE=" + std::string(51, 'D'), "AGE=6"}), kDatabase,
       "LARKFILE= in LARK-AGE.CNF is longer than the 50 characters a value holds: use a shorter path"},
      {"PathRunsPastColumn81", crlf({std::string(62, ' ') + "LARKFILE=ADDRESS.TXT", "AGE=6"}), kDatabase,
       "LARKFILE= in LARK-AGE.CNF runs past column 81 of its line: put it nearer the start"},
  };
}

class AgeingGuard : public AgeingRun, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(AgeingGuard, StopsWithStatusOneBeforeTouchingAnyFile) {
  const GuardCase& c = GetParam();
  dir.write("LARK-AGE.CNF", c.config);
  dir.write(kDatabaseName, c.database);
  dir.write("LARK-AGE.DAT", valueLines({1, 0, 0}));
  dir.write("LARK-AGE.SYS", agesFile(1, {0, 9, 2}));
  const auto before = dir.contents();

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, bannerLines() + "*** " + c.problem + "\r\n");
  EXPECT_EQ(result.errors, "LARK-AGE: " + c.problem + kErrorLineEnd);
  EXPECT_EQ(dir.contents(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, AgeingGuard, ::testing::ValuesIn(guardCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// Files the run pairs by position that cannot belong to the database: the
// run ends with status 1 and every file as it was, "LARK-AGE.NEW" never
// put in place. Fewer values than entry lines are the normal case.
struct PairingCase {
  const char* label;
  std::optional<std::string> database;
  std::optional<std::string> backup;  // "LARKP.OLD"
  std::optional<std::string> flags;   // "LARK-AGE.DAT"
  std::optional<std::string> ages;    // "LARK-AGE.SYS"
  bool merged;                        // the stop comes after the merge's line
  std::vector<std::string> problems;
};

void PrintTo(const PairingCase& c, std::ostream* out) { *out << c.label; }

const std::string kNoDatabase =
    "ADDRESS.TXT is not there: mend LARKFILE= in LARK-AGE.CNF, or run LARK-UPD first to make it";

std::vector<PairingCase> pairingCases() {
  const std::string threeEntries = kHeader + entries({1, 2, 3});
  return {
      // LARKFILE= misspelt: the older backup would become the database.
      {"DatabaseMissingWithABackup",
       std::nullopt,
       threeEntries,
       valueLines({1, 0, 0}),
       agesFile(1, {0, 9, 2}),
       false,
       {"ADDRESS.TXT is not there, but LARKP.OLD holds 3 entry lines: copy LARKP.OLD to ADDRESS.TXT (or mend "
        "LARKFILE= in LARK-AGE.CNF), or delete LARKP.OLD to start afresh"}},
      {"DatabaseMissingWithoutABackup",
       std::nullopt,
       std::nullopt,
       valueLines({1}),
       std::nullopt,
       false,
       {kNoDatabase}},
      {"DatabaseMissingWithAnEmptyBackup", std::nullopt, kHeader, std::nullopt, agesFile(1, {0}), false, {kNoDatabase}},
      // An entry deleted by hand: every later age would move onto another.
      {"MoreAgesThanEntryLines",
       kHeader + entries({1, 3}),
       std::nullopt,
       std::nullopt,
       agesFile(1, {0, 9, 2}),
       true,
       {"LARK-AGE.SYS holds 3 ages for the 2 entry lines of ADDRESS.TXT, so they cannot belong to it: delete it to "
        "start the ages afresh"}},
      {"MoreFlagsAndAgesThanEntryLines",
       kHeader + entries({1}),
       std::nullopt,
       valueLines({1, 0}),
       agesFile(1, {0, 9}),
       true,
       {"LARK-AGE.DAT holds 2 seen flags for the 1 entry line of ADDRESS.TXT, so they cannot belong to it: delete it "
        "and LARK-AGE.SYS to start the ages afresh",
        "LARK-AGE.SYS holds 2 ages for the 1 entry line of ADDRESS.TXT, so they cannot belong to it: delete it to "
        "start the ages afresh"}},
  };
}

class Pairing : public AgeingRun, public ::testing::WithParamInterface<PairingCase> {};

TEST_P(Pairing, StopsWithStatusOneAndTouchesNothing) {
  const PairingCase& c = GetParam();
  writeConfig(6);
  if (c.database) dir.write(kDatabaseName, *c.database);
  if (c.backup) dir.write("LARKP.OLD", *c.backup);
  if (c.flags) dir.write("LARK-AGE.DAT", *c.flags);
  if (c.ages) dir.write("LARK-AGE.SYS", *c.ages);
  const auto before = dir.contents();

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 1);
  std::string console = c.merged ? mergeLines() : bannerLines();
  std::string errors;
  for (const std::string& problem : c.problems) {
    console += "*** " + problem + "\r\n";
    errors += "LARK-AGE: " + problem + kErrorLineEnd;
  }
  EXPECT_EQ(result.output, console);
  EXPECT_EQ(result.errors, errors);
  EXPECT_EQ(dir.contents(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, Pairing, ::testing::ValuesIn(pairingCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// A run that stops after the merge leaves no "LARK-AGE.NEW" of its own, nor
// one an earlier run left; the files it would have replaced stay as they
// were, and the rerun is a whole run.
TEST_F(AgeingRun, AStopAfterTheMergeLeavesNoNewAges) {
  writeConfig(6);
  const std::string database = kHeader + entries({1, 2});
  dir.write(kDatabaseName, database);
  dir.write("LARK-AGE.DAT", valueLines({1, 0}));
  dir.write("LARK-AGE.SYS", agesFile(1, {4, 9}));
  dir.write("LARK-AGE.NEW", valueLines({3, 3}));  // left by a run that was killed
  // The backup cannot be written: code 5, once the new ages are written. (A
  // directory there would stop the run before the merge.)
  dir.write("LARKP.OLD", kHeader + entries({1}));
  std::filesystem::permissions(dir.file("LARKP.OLD"), std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::group_read |
                                                          std::filesystem::perms::others_read);
  const auto before = dir.contents();

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 5);
  auto after = before;
  after.erase("LARK-AGE.NEW");
  EXPECT_EQ(dir.contents(), after);
}

}  // namespace
}  // namespace lark::testing
