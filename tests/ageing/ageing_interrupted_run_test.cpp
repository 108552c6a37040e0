// LARK-AGE end to end: the seen flags survive a run that stops while the
// database is being pruned, so the rerun ages the entries as a complete
// run would have.
#include <gtest/gtest.h>

#include <string>

#include "ageing/ageing_scenario.h"

namespace lark::testing {
namespace {

TEST_F(AgeingRun, StopWhilePruningKeepsTheSeenFlagsForTheRerun) {
  // The database lies in a directory that does not exist yet, so the
  // database file cannot be created and the run stops with code 3.
  dir.write("LARK-AGE.CNF", crlf({"LARKFILE=SUB\\ADDRESS.TXT", "AGE=6"}));
  const std::string flags = valueLines({1, 0, 1});
  const std::string ages = agesFile(2, {5, 5, 5});
  dir.write("LARK-AGE.DAT", flags);
  dir.write("LARK-AGE.SYS", ages);

  ProgramResult stopped = run();

  expectStop(stopped, mergeLines() + pruneLines("SUB\\ADDRESS.TXT", 6), 3);
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), flags);
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), ages);
  EXPECT_EQ(dir.read("LARK-AGE.NEW"), valueLines({0, 7, 0}));
  EXPECT_EQ(dir.listing(), "LARK-AGE.CNF LARK-AGE.DAT LARK-AGE.NEW LARK-AGE.SYS");

  // The operator puts the database in place and runs again: the entries
  // seen before the stop are still at age 0, and the one not seen is 7,
  // above the limit.
  const std::string database = kHeader + entries({1, 2, 3});
  dir.write("SUB/ADDRESS.TXT", database);
  ProgramResult rerun = run();

  EXPECT_EQ(rerun.exitStatus, 0);
  EXPECT_EQ(rerun.output,
            mergeLines() + pruneLines("SUB\\ADDRESS.TXT", 6) + deletingLine(entry(2)) + closingLines(1, 2, " 33"));
  EXPECT_EQ(dir.read("SUB/ADDRESS.TXT"), kHeader + entries({1, 3}));
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), storedAges({0, 0}));
  EXPECT_EQ(dir.read("LARKP.OLD"), database);
  EXPECT_EQ(dir.listing(), "LARK-AGE.CNF LARK-AGE.SYS LARKP.OLD SUB");
}

// The flags go only after the new database and the new ages are in place;
// an ages file that cannot be rewritten stops the run before that.
TEST_F(AgeingRun, StopWritingTheAgesKeepsTheSeenFlags) {
  writeConfig(6);
  const std::string database = kHeader + entries({1, 2});
  const std::string flags = valueLines({1, 0});
  dir.write(kDatabaseName, database);
  dir.write("LARK-AGE.DAT", flags);
  dir.makeDir("LARK-AGE.SYS");  // a directory of that name cannot be created as a file

  ProgramResult result = run();

  expectStop(result, mergeLines() + pruneLines(kDatabaseName, 6), 5);
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), flags);
  EXPECT_EQ(dir.read("LARKP.OLD"), database);
  EXPECT_EQ(dir.read(kDatabaseName), database);
}

}  // namespace
}  // namespace lark::testing
