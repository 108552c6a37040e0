// LARK-AGE's commit: the pruned database, the new ages and the deletion of
// the seen flags they consumed form one step. Seen flags left beside the
// new ages would be merged a second time by the rerun, ageing entries that
// were seen and shifting the ages of entries that were deleted.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "ageing/ageing_scenario.h"
#include "support/posix/refused_call.h"

namespace lark::testing {
namespace {

// An update run with AGEOK=OK left these: entry 2 unseen and old enough to
// go at AGE=6 once a month is added; entries 1 and 3 stay.
const std::string kDatabase = kHeader + entries({1, 2, 3});
const std::string kFlags = valueLines({1, 0, 0});
const std::string kAges = agesFile(1, {0, 9, 2});

class AgeingCommit : public AgeingRun {
 protected:
  void SetUp() override {
    writeConfig(6);
    dir.write(kDatabaseName, kDatabase);
    dir.write("LARK-AGE.DAT", kFlags);
    dir.write("LARK-AGE.SYS", kAges);
  }

  // What a run that never failed leaves.
  void expectCompleteRun() {
    EXPECT_EQ(dir.read(kDatabaseName), kHeader + entries({1, 3}));
    EXPECT_EQ(dir.read("LARK-AGE.SYS"), storedAges({0, 3}));
    EXPECT_FALSE(dir.exists("LARK-AGE.DAT"));
  }
};

TEST_F(AgeingCommit, AStopAfterTheCommitLeavesNoSeenFlagsToMergeAgain) {
  // The scratch file's deletion, the step after the commit, fails.
  ProgramResult result = runRefusing(ageingProgram(), dir.path(), {RefusedCall::Unlink, "LARK-AGE.NEW", EIO, 1});
  expectStop(result, mergeLines() + pruneLines(kDatabaseName, 6) + deletingLine(entry(2)), 162);
  expectCompleteRun();

  // The rerun finds the new ages alone, in the same month: nothing changes.
  ProgramResult rerun = run();
  EXPECT_EQ(rerun.exitStatus, 0) << rerun.output;
  expectCompleteRun();
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-AGE.CNF LARK-AGE.SYS LARKP.OLD");
}

TEST_F(AgeingCommit, SeenFlagsThatCannotBeDeletedStopTheRunBeforeAnyReplacement) {
  // Read-only, as the DOS attribute: erasing would fail after the renames,
  // so the run refuses before them.
  ASSERT_EQ(chmod(dir.file("LARK-AGE.DAT").c_str(), 0444), 0);
  ProgramResult result = run();
  expectStop(result, mergeLines() + pruneLines(kDatabaseName, 6) + deletingLine(entry(2)), 5);
  EXPECT_EQ(dir.read(kDatabaseName), kDatabase);
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), kAges);
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), kFlags);

  ASSERT_EQ(chmod(dir.file("LARK-AGE.DAT").c_str(), 0644), 0);
  ProgramResult rerun = run();
  EXPECT_EQ(rerun.exitStatus, 0) << rerun.output;
  expectCompleteRun();
}

TEST_F(AgeingCommit, AFailedDeletionOfTheSeenFlagsIsFinishedBeforeTheRerunMergesAnything) {
  // The new database and ages are in place and the flags are left, with the
  // journal that names their deletion as the commit's last step.
  ProgramResult result = runRefusing(ageingProgram(), dir.path(), {RefusedCall::Unlink, "LARK-AGE.DAT", EIO, 1});
  expectStop(result, mergeLines() + pruneLines(kDatabaseName, 6) + deletingLine(entry(2)), 162);
  EXPECT_EQ(dir.read(kDatabaseName), kHeader + entries({1, 3}));
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), storedAges({0, 3}));
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), kFlags);
  EXPECT_TRUE(dir.exists("LARK.JNL"));

  // The rerun deletes the flags first: entry 3 keeps its age of 3 months
  // instead of being reset by flags that belonged to entries 1 to 3.
  ProgramResult rerun = run();
  EXPECT_EQ(rerun.exitStatus, 0) << rerun.output;
  expectCompleteRun();
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-AGE.CNF LARK-AGE.SYS LARKP.OLD");
}

}  // namespace
}  // namespace lark::testing
