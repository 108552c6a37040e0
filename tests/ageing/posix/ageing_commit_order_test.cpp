// The joint commit of the pruned database and the new ages, which are
// paired by position, and of the deletion of the seen flags they consumed.
// As strace records it: both new files are written, synced and closed, then
// the journal "LARK.JNL" is made durable, then the two renames follow each
// other with nothing between them, then the flags go and the journal is
// removed (skipped where strace cannot run). With a rename refused, the
// journal stays and the next run finishes the commit: no operator step.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ageing/ageing_scenario.h"
#include "support/posix/refused_call.h"
#include "support/posix/trace_lines.h"

namespace lark::testing {
namespace {

// Where the temporary that will replace `target` was created, and its
// descriptor ("" when it never was). Descriptors are reused, so later
// calls on it count only from that line on.
struct Temporary {
  std::size_t line = 0;
  std::string fd;
};

Temporary temporaryOf(const std::vector<std::string>& trace, const std::string& target) {
  const std::regex created("openat\\(.*\"" + target + "\\.LARK-TMP\\.[0-9]+\".*O_CREAT.* = ([0-9]+)$");
  std::smatch match;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    if (std::regex_search(trace[i], match, created)) return {i, match[1]};
  }
  return {};
}

TEST_F(AgeingRun, BothFilesAreDurableBeforeTheFirstRenameAndTheRenamesAreAdjacent) {
  // NOLINTNEXTLINE(cert-env33-c): the test drives strace through the shell
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot run here";
  writeConfig(6);
  dir.write(kDatabaseName, kHeader + entries({1, 2, 3}));
  dir.write("LARK-AGE.DAT", valueLines({1, 0, 1}));
  dir.write("LARK-AGE.SYS", agesFile(1, {0, 9, 0}));
  const std::string trace = dir.file("trace");
  const std::string command =
      "cd '" + dir.path() + "' && strace -o '" + trace + "' '" + ageingProgram() + "' >/dev/null </dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);  // NOLINT(cert-env33-c)
  const std::vector<std::string> calls = linesOf(trace);

  const std::size_t journalInPlace =
      firstLine(calls, std::regex("^rename.*\"LARK\\.JNL\\.LARK-TMP\\.[0-9]+\", \"LARK\\.JNL\"\\) = 0"));
  const std::size_t firstRename = firstLine(calls, std::regex("^rename.*\"ADDRESS\\.TXT\\.LARK-TMP\\.[0-9]+\""));
  ASSERT_LT(firstRename + 1, calls.size());
  EXPECT_LT(journalInPlace, firstRename);
  EXPECT_TRUE(std::regex_search(
      calls[firstRename + 1], std::regex("^rename.*\"LARK-AGE\\.SYS\\.LARK-TMP\\.[0-9]+\", \"LARK-AGE\\.SYS\"\\) = 0")))
      << "after the rename of the database came: " << calls[firstRename + 1];
  const std::size_t flagsGone = firstLine(calls, std::regex("^unlink\\(\"LARK-AGE\\.DAT\"\\) += 0"), firstRename);
  const std::size_t journalGone = firstLine(calls, std::regex("^unlink\\(\"LARK\\.JNL\"\\) += 0"), firstRename);
  EXPECT_LT(flagsGone, journalGone);
  EXPECT_LT(journalGone, calls.size());
  for (const char* target : {"ADDRESS\\.TXT", "LARK-AGE\\.SYS", "LARK\\.JNL"}) {
    const Temporary temporary = temporaryOf(calls, target);
    ASSERT_FALSE(temporary.fd.empty()) << target;
    const std::regex synced("^fsync\\(" + temporary.fd + "\\) += 0");
    const std::regex closed("^close\\(" + temporary.fd + "\\) += 0");
    EXPECT_LT(firstLine(calls, synced, temporary.line), journalInPlace) << target;
    EXPECT_LT(firstLine(calls, closed, temporary.line), journalInPlace) << target;
  }
}

// Database, flags and ages before the run, and what an unbroken run leaves.
class JointCommit : public AgeingRun, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    writeConfig(6);
    dir.write(kDatabaseName, database);
    dir.write("LARK-AGE.DAT", flags);
    dir.write("LARK-AGE.SYS", ages);
  }
  void expectTheUnbrokenResult() {
    EXPECT_EQ(dir.read(kDatabaseName), kHeader + entries({1, 3}));
    EXPECT_EQ(dir.read("LARK-AGE.SYS"), storedAges({0, 0}));
    EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-AGE.CNF LARK-AGE.SYS LARKP.OLD");
  }

  const std::string database = kHeader + entries({1, 2, 3});
  const std::string flags = valueLines({1, 0, 1});
  const std::string ages = agesFile(1, {0, 9, 0});
  const std::string stopLines = mergeLines() + pruneLines(kDatabaseName, 6) + deletingLine(entry(2));
};

// Once the journal is in place the commit is decided: whichever of its
// steps fails, the stop leaves the journal, and a plain rerun finishes the
// commit first (one line says so), then runs as usual, on files that are
// already pruned and aged: nothing more is deleted, and the seen flags are
// never merged a second time.
TEST_P(JointCommit, AFailedStepIsFinishedByThePlainRerun) {
  const std::string refused = GetParam();
  const RefusedCall call = refused == "LARK-AGE.DAT" ? RefusedCall::Unlink : RefusedCall::Rename;
  ProgramResult stopped = runRefusing(ageingProgram(), dir.path(), {call, refused, EIO, 1});
  expectStop(stopped, stopLines, 162);
  EXPECT_TRUE(dir.exists("LARK.JNL"));
  EXPECT_EQ(dir.read("LARKP.OLD"), database);

  ProgramResult rerun = run();
  EXPECT_EQ(rerun.exitStatus, 0);
  const std::string completed = "*** Completed the interrupted commit in LARK.JNL\r\n";
  const std::string unbroken = fullReport(6, "", 0, 2, "  0");
  EXPECT_EQ(rerun.output, unbroken.substr(0, bannerLines().size()) + completed + unbroken.substr(bannerLines().size()));
  expectTheUnbrokenResult();
}

INSTANTIATE_TEST_SUITE_P(EachStep, JointCommit, ::testing::Values("ADDRESS.TXT", "LARK-AGE.SYS", "LARK-AGE.DAT"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return name == "ADDRESS.TXT"    ? std::string("FirstRename")
                                  : name == "LARK-AGE.SYS" ? std::string("SecondRename")
                                                           : std::string("DeletionOfTheSeenFlags");
                         });

}  // namespace
}  // namespace lark::testing
