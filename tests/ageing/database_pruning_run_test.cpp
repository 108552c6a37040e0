// LARK-AGE end to end: which entry lines stay in the rewritten database,
// what the console names, and what the backup and the stored ages hold.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ageing/ageing_scenario.h"

namespace lark::testing {
namespace {

// The ages file is from this month, so no months elapse and the stored ages
// are the ages compared with the limit.
class LimitRun : public AgeingRun, public ::testing::WithParamInterface<int> {};

TEST_P(LimitRun, KeepsAnAgeEqualToTheLimitAndDeletesOneMore) {
  const int limit = GetParam();
  writeConfig(limit);
  dir.write(kDatabaseName, kHeader + entries({1, 2, 3, 4}));
  // 65535 is above every limit: the comparison is unsigned.
  dir.write("LARK-AGE.SYS", agesFile(0, {0, limit, limit + 1, 65535}));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, fullReport(limit, deletingLine(entry(3)) + deletingLine(entry(4)), 2, 2, " 50"));
  EXPECT_EQ(dir.read(kDatabaseName), kHeader + entries({1, 2}));
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), storedAges({0, limit}));
  EXPECT_EQ(dir.read("LARKP.OLD"), kHeader + entries({1, 2, 3, 4}));
}

INSTANTIATE_TEST_SUITE_P(Limits, LimitRun, ::testing::Values(0, 3, 12));

// Entry lines are neither parsed nor changed: blank lines take an age like
// any other, and lines beyond 81 characters are cut when read.
TEST_F(AgeingRun, BlankAndOverLongEntryLinesArePrunedLikeAnyOther) {
  const std::string longKept = "@ QQ1AA  QQ1AA.#RGN " + std::string(80, 'k');
  const std::string longDeleted = "@ QQ2BB  QQ2BB.#RGN " + std::string(80, 'd');
  writeConfig(5);
  dir.write(kDatabaseName, "#***START\r\n\r\n\r\n" + longKept + "\r\n" + longDeleted + "\r\n   \r\n;\tnote\r\n");
  dir.write("LARK-AGE.SYS", agesFile(0, {0, 9, 5, 6, 0, 1}));

  ProgramResult result = run();

  // Long lines are written back, and named, whole.
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, fullReport(5, "Deleting  \r\n" + deletingLine(longDeleted), 2, 4, " 33"));
  EXPECT_EQ(dir.read(kDatabaseName), "#***START\r\n\r\n" + longKept + "\r\n   \r\n;\tnote\r\n");
  EXPECT_EQ(dir.read("LARKP.OLD"),
            "#***START\r\n\r\n\r\n" + longKept + "\r\n" + longDeleted + "\r\n   \r\n;\tnote\r\n");
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), storedAges({0, 5, 0, 1}));
}

// Every row runs with ages 0 and 20 for the first two entry lines and a
// limit of 12: the first entry stays, the second goes.
struct ShapeCase {
  const char* name;
  std::optional<std::string> database;   // nullopt: no database file
  std::optional<std::string> oldBackup;  // "LARKP.OLD" before the run
  std::string newDatabase;
  std::optional<std::string> backup;  // "LARKP.OLD" after the run
  int examined;                       // 0, 1 or 2 entry lines
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }

std::vector<ShapeCase> shapeCases() {
  const std::string longLine = std::string(100, 'H');
  return {
      {"NoMarkerKeepsEverythingAsHeaderAndAddsIt", "H1\r\nH2 #***start\r\n" + entries({1}), std::nullopt,
       "H1\r\nH2 #***start\r\n" + entries({1}) + "#***START\r\n", "H1\r\nH2 #***start\r\n" + entries({1}), 0},
      {"MarkerAsLastLineIsWrittenOnce", "H1\r\nH2 #***START here\r\n", std::nullopt, "H1\r\nH2 #***START here\r\n",
       "H1\r\nH2 #***START here\r\n", 0},
      {"MarkerInsideALongerLine", "h\r\nx #***STARTy\r\n" + entries({1, 2}), std::nullopt,
       "h\r\nx #***STARTy\r\n" + entries({1}), "h\r\nx #***STARTy\r\n" + entries({1, 2}), 2},
      {"MarkerAsFirstLine", "#***START\r\n" + entries({1, 2}), std::nullopt, "#***START\r\n" + entries({1}),
       "#***START\r\n" + entries({1, 2}), 2},
      {"LongHeaderLineIsKeptWhole", longLine + "\r\n#***START\r\n" + entries({1}), std::nullopt,
       longLine + "\r\n#***START\r\n" + entries({1}), longLine + "\r\n#***START\r\n" + entries({1}), 1},
      {"EmptyDatabaseGivesOneEmptyLineAndTheMarker", std::string(), std::nullopt, "\r\n#***START\r\n", std::string(),
       0},
      {"PaddingAfterCtrlZAndLastLineEndAdded", "H\r\n#***START\r\n" + entry(1) + "\r\n" + entry(2) + "\x1a \r\n\x1a",
       std::nullopt, "H\r\n#***START\r\n" + entries({1}),
       "H\r\n#***START\r\n" + entry(1) + "\r\n" + entry(2) + "\x1a \r\n\x1a", 2},
      {"OlderBackupIsReplacedWhenTheDatabaseExists", "#***START\r\n" + entries({1}),
       "OLD\r\n#***START\r\n" + entries({1, 2}), "#***START\r\n" + entries({1}), "#***START\r\n" + entries({1}), 1},
  };
}

class ShapeRun : public AgeingRun, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ShapeRun, RewritesTheDatabaseFromItsBackup) {
  const ShapeCase& c = GetParam();
  writeConfig(12);
  if (c.database) dir.write(kDatabaseName, *c.database);
  if (c.oldBackup) dir.write("LARKP.OLD", *c.oldBackup);
  // One age per entry line: more would not belong to the database.
  dir.write("LARK-AGE.SYS", c.examined == 2   ? agesFile(0, {0, 20})
                            : c.examined == 1 ? agesFile(0, {0})
                                              : agesFile(0, {}));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  std::string deleting = c.examined == 2 ? deletingLine(entry(2)) : "";
  int deleted = c.examined == 2 ? 1 : 0;
  std::optional<std::string> percentage;
  if (c.examined == 1) percentage = "  0";
  if (c.examined == 2) percentage = " 50";
  EXPECT_EQ(result.output, fullReport(12, deleting, deleted, c.examined - deleted, percentage));
  EXPECT_EQ(dir.read(kDatabaseName), c.newDatabase);
  if (c.backup) {
    EXPECT_EQ(dir.read("LARKP.OLD"), *c.backup);
  } else {
    EXPECT_FALSE(dir.exists("LARKP.OLD"));
  }
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), c.examined == 0 ? storedAges({}) : storedAges({0}));
  EXPECT_FALSE(dir.exists("LARK-AGE.NEW"));
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShapeRun, ::testing::ValuesIn(shapeCases()),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

// The percentage is 100 times deleted over examined, rounded to a whole
// number (a half rounds up) and right-aligned in three characters.
struct PercentageCase {
  int deleted;
  int examined;
  const char* shown;
};

void PrintTo(const PercentageCase& c, std::ostream* out) { *out << c.deleted << " of " << c.examined; }

class PercentageRun : public AgeingRun, public ::testing::WithParamInterface<PercentageCase> {};

TEST_P(PercentageRun, ReportsTheReductionRounded) {
  const PercentageCase& c = GetParam();
  writeConfig(12);
  std::string database = kHeader;
  std::string ages = std::to_string(thisMonth()) + "\r\n";
  std::string deleting;
  std::string kept;
  for (int i = 1; i <= c.examined; ++i) {
    database += entry(i) + "\r\n";
    bool goes = i <= c.deleted;
    ages += goes ? "13\r\n" : "12\r\n";
    if (goes) deleting += deletingLine(entry(i));
    if (!goes) kept += "12\r\n";
  }
  dir.write(kDatabaseName, database);
  dir.write("LARK-AGE.SYS", ages);

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, fullReport(12, deleting, c.deleted, c.examined - c.deleted, c.shown));
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), std::to_string(thisMonth()) + "\r\n" + kept);
}

INSTANTIATE_TEST_SUITE_P(Roundings, PercentageRun,
                         ::testing::Values(PercentageCase{1, 8, " 13"}, PercentageCase{1, 3, " 33"},
                                           PercentageCase{2, 3, " 67"}, PercentageCase{8, 8, "100"},
                                           PercentageCase{0, 5, "  0"}, PercentageCase{1, 200, "  1"},
                                           PercentageCase{199, 200, "100"}, PercentageCase{1, 1000, "  0"}),
                         [](const ::testing::TestParamInfo<PercentageCase>& info) {
                           return std::to_string(info.param.deleted) + "Of" + std::to_string(info.param.examined);
                         });

// A DOS path from the configuration reaches an existing file whatever the
// case of its name, and the console shows the path as configured.
TEST_F(AgeingRun, DosPathNamesTheDatabaseInASubdirectory) {
  dir.write("LARK-AGE.CNF", crlf({"LARKFILE=Data\\ADDRESS.TXT", "AGE=3"}));
  dir.write("data/address.txt", kHeader + entries({1, 2}));
  dir.write("LARK-AGE.DAT", valueLines({1, 0}));
  dir.write("LARK-AGE.SYS", agesFile(3, {2, 1}));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output,
            mergeLines() + pruneLines("Data\\ADDRESS.TXT", 3) + deletingLine(entry(2)) + closingLines(1, 1, " 50"));
  EXPECT_EQ(dir.read("data/address.txt"), kHeader + entries({1}));
  EXPECT_EQ(dir.read("LARKP.OLD"), kHeader + entries({1, 2}));
  EXPECT_EQ(dir.listing("data"), "address.txt");
}

}  // namespace
}  // namespace lark::testing
