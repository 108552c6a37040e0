// LARK-AGE end to end with a file that is there but cannot be opened: only
// a missing file counts as absent. Any other refusal stops the run with its
// code before the database, the ages or the flags change.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "ageing/ageing_scenario.h"
#include "support/posix/refused_call.h"

namespace lark::testing {
namespace {

// How far the run got: the age merge, the copy to the backup, or the
// rewrite of the database (after the backup was made).
enum class Reached : std::uint8_t { Merge, Copy, Prune };

struct RefusedOpenCase {
  const char* label;
  CallRefusal refusal;
  int code;  // the mapped code: exit status and report
  Reached reached;
};

// Database, flags and ages as an update run with AGEOK=OK leaves them, and
// an older backup beside them.
const std::string kDatabase = kHeader + entries({1, 2, 3});
const std::string kOlderBackup = kHeader + entries({1, 2, 3, 4});
const std::string kFlags = valueLines({1, 0, 0});
const std::string kAges = agesFile(1, {0, 9, 2});

class AgeingRefusedOpen : public AgeingRun, public ::testing::WithParamInterface<RefusedOpenCase> {};

TEST_P(AgeingRefusedOpen, StopsWithTheCodeAndChangesNothing) {
  const RefusedOpenCase& c = GetParam();
  writeConfig(6);
  dir.write(kDatabaseName, kDatabase);
  dir.write("LARKP.OLD", kOlderBackup);
  dir.write("LARK-AGE.DAT", kFlags);
  dir.write("LARK-AGE.SYS", kAges);

  ProgramResult result = runRefusing(ageingProgram(), dir.path(), c.refusal);

  std::string before = mergeLines();
  if (c.reached == Reached::Copy) before += crlf({"*** Copy old ADDRESS.TXT file to LARKP.OLD"});
  if (c.reached == Reached::Prune) before += pruneLines(kDatabaseName, 6);
  expectStop(result, before, c.code);
  EXPECT_EQ(dir.read(kDatabaseName), kDatabase);
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), kFlags);
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), kAges);
  // The backup is either the older one, or, once copied, the database.
  EXPECT_EQ(dir.read("LARKP.OLD"), c.reached == Reached::Prune ? kDatabase : kOlderBackup);
  // The merged ages are a work file of the run: a run that stopped leaves
  // none, wherever it stopped.
  EXPECT_FALSE(dir.exists("LARK-AGE.NEW"));

  // Once the file can be opened again, the rerun gives what a run that
  // never failed gives: the unseen entry of age 9 + 1 goes.
  ProgramResult rerun = run();
  EXPECT_EQ(rerun.exitStatus, 0);
  EXPECT_EQ(rerun.output, fullReport(6, deletingLine(entry(2)), 1, 2, " 33"));
  EXPECT_EQ(dir.read(kDatabaseName), kHeader + entries({1, 3}));
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), storedAges({0, 3}));
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-AGE.CNF LARK-AGE.SYS LARKP.OLD");
}

// The database is opened for reading three times: for a look at its line
// ends and for its entry lines before the merge, then at the copy (its
// lock is a lock file beside it). The backup twice: before the merge, for
// what stands there, then for its header block and entry lines.
INSTANTIATE_TEST_SUITE_P(
    Refusals, AgeingRefusedOpen,
    ::testing::Values(
        RefusedOpenCase{"FlagsTooManyOpenFiles", {RefusedCall::Open, "LARK-AGE.DAT", EMFILE, 1}, 4, Reached::Merge},
        RefusedOpenCase{"FlagsDiskFailing", {RefusedCall::Open, "LARK-AGE.DAT", EIO, 1}, 162, Reached::Merge},
        RefusedOpenCase{"AgesAccessDenied", {RefusedCall::Open, "LARK-AGE.SYS", EACCES, 1}, 5, Reached::Merge},
        RefusedOpenCase{"DatabaseAccessDenied", {RefusedCall::Open, kDatabaseName, EACCES, 3}, 5, Reached::Copy},
        RefusedOpenCase{"BackupAccessDenied", {RefusedCall::Open, "LARKP.OLD", EACCES, 2}, 5, Reached::Prune}),
    [](const ::testing::TestParamInfo<RefusedOpenCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace lark::testing
