// LARK-AGE end to end: the seen flags survive a run that stops while the
// database is being pruned, so the rerun ages the entries as a complete
// run would have.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ageing/ageing_scenario.h"

namespace lark::testing {
namespace {

namespace fs = std::filesystem;

void makeReadOnly(const ScratchDir& dir, const std::string& name) {
  fs::permissions(dir.file(name), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

void makeWritable(const ScratchDir& dir, const std::string& name) {
  fs::permissions(dir.file(name), fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(AgeingRun, StopWhilePruningKeepsTheSeenFlagsForTheRerun) {
  // A read-only database cannot be rewritten: the run stops with code 5
  // once the backup is made.
  writeConfig(6);
  const std::string database = kHeader + entries({1, 2, 3});
  const std::string flags = valueLines({1, 0, 1});
  const std::string ages = agesFile(2, {5, 5, 5});
  dir.write(kDatabaseName, database);
  dir.write("LARK-AGE.DAT", flags);
  dir.write("LARK-AGE.SYS", ages);
  makeReadOnly(dir, kDatabaseName);

  ProgramResult stopped = run();

  expectStop(stopped, mergeLines() + pruneLines(kDatabaseName, 6), 5);
  EXPECT_EQ(dir.read(kDatabaseName), database);
  EXPECT_EQ(dir.read("LARKP.OLD"), database);
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), flags);
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), ages);
  // The new ages were the stopped run's own: it leaves none behind.
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-AGE.CNF LARK-AGE.DAT LARK-AGE.SYS LARKP.OLD");

  // The operator makes the database writable and runs again: the entries
  // seen before the stop are still at age 0, and the one not seen is 7,
  // above the limit.
  makeWritable(dir, kDatabaseName);
  ProgramResult rerun = run();

  EXPECT_EQ(rerun.exitStatus, 0);
  EXPECT_EQ(rerun.output, fullReport(6, deletingLine(entry(2)), 1, 2, " 33"));
  EXPECT_EQ(dir.read(kDatabaseName), kHeader + entries({1, 3}));
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), storedAges({0, 0}));
  EXPECT_EQ(dir.read("LARKP.OLD"), database);
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-AGE.CNF LARK-AGE.SYS LARKP.OLD");
}

// The flags go only after the new database and the new ages are in place;
// an ages file that can be read but not rewritten stops the run before
// that, with neither file replaced.
TEST_F(AgeingRun, StopWritingTheAgesKeepsTheSeenFlags) {
  writeConfig(6);
  const std::string database = kHeader + entries({1, 2});
  const std::string flags = valueLines({1, 0});
  const std::string ages = agesFile(1, {2, 2});
  dir.write(kDatabaseName, database);
  dir.write("LARK-AGE.DAT", flags);
  dir.write("LARK-AGE.SYS", ages);
  makeReadOnly(dir, "LARK-AGE.SYS");

  ProgramResult result = run();

  expectStop(result, mergeLines() + pruneLines(kDatabaseName, 6), 5);
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), flags);
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), ages);
  EXPECT_EQ(dir.read("LARKP.OLD"), database);
  EXPECT_EQ(dir.read(kDatabaseName), database);
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-AGE.CNF LARK-AGE.DAT LARK-AGE.SYS LARKP.OLD");
}

}  // namespace
}  // namespace lark::testing
