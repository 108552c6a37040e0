// The joint replacement of the pruned database and the new ages, which are
// paired by position. As strace records it: both are written, synced and
// closed before the first rename, and the second rename follows the first
// with nothing between them (skipped where strace cannot run). And with a
// rename refused: before the first, nothing changes; at the second, the
// state that the backup recovers from.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ageing/ageing_scenario.h"
#include "support/refused_call.h"

namespace lark::testing {
namespace {

std::vector<std::string> linesOf(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::size_t firstLine(const std::vector<std::string>& trace, const std::regex& pattern, std::size_t from = 0) {
  for (std::size_t i = from; i < trace.size(); ++i) {
    if (std::regex_search(trace[i], pattern)) return i;
  }
  return trace.size();
}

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

  const std::size_t firstRename = firstLine(calls, std::regex("^rename.*\"ADDRESS\\.TXT\\.LARK-TMP\\.[0-9]+\""));
  ASSERT_LT(firstRename + 1, calls.size());
  EXPECT_TRUE(std::regex_search(calls[firstRename + 1],
                                std::regex("^rename.*\"LARK-AGE\\.SYS\\.LARK-TMP\\.[0-9]+\", \"LARK-AGE\\.SYS\"\\) = 0")))
      << "after the rename of the database came: " << calls[firstRename + 1];
  for (const char* target : {"ADDRESS\\.TXT", "LARK-AGE\\.SYS"}) {
    const Temporary temporary = temporaryOf(calls, target);
    ASSERT_FALSE(temporary.fd.empty()) << target;
    const std::regex synced("^fsync\\(" + temporary.fd + "\\) += 0");
    const std::regex closed("^close\\(" + temporary.fd + "\\) += 0");
    EXPECT_LT(firstLine(calls, synced, temporary.line), firstRename) << target;
    EXPECT_LT(firstLine(calls, closed, temporary.line), firstRename) << target;
  }
}

// Database, flags and ages before the run, and what an unbroken run leaves.
class JointReplacement : public AgeingRun {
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
    EXPECT_EQ(dir.read("LARKP.OLD"), database);
    EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-AGE.CNF LARK-AGE.SYS LARKP.OLD");
  }
  [[nodiscard]] bool newer(const std::string& first, const std::string& second) const {
    return std::filesystem::last_write_time(dir.file(first)) > std::filesystem::last_write_time(dir.file(second));
  }

  const std::string database = kHeader + entries({1, 2, 3});
  const std::string flags = valueLines({1, 0, 1});
  const std::string ages = agesFile(1, {0, 9, 0});
  const std::string stopLines = mergeLines() + pruneLines(kDatabaseName, 6) + deletingLine(entry(2));
};

TEST_F(JointReplacement, FirstRenameRefusedChangesNeitherFile) {
  ProgramResult stopped = runRefusing(ageingProgram(), dir.path(), {RefusedCall::Rename, kDatabaseName, EIO, 1});

  expectStop(stopped, stopLines, 162);
  EXPECT_EQ(dir.read(kDatabaseName), database);
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), ages);
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), flags);
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-AGE.CNF LARK-AGE.DAT LARK-AGE.NEW LARK-AGE.SYS LARKP.OLD");

  ASSERT_EQ(run().exitStatus, 0);
  expectTheUnbrokenResult();
}

TEST_F(JointReplacement, SecondRenameRefusedIsRecoveredFromTheBackup) {
  ProgramResult stopped = runRefusing(ageingProgram(), dir.path(), {RefusedCall::Rename, "LARK-AGE.SYS", EIO, 1});

  // The pruned database beside the old ages; the backup, the merged ages
  // and the flags still there, and the times that tell this state apart.
  expectStop(stopped, stopLines, 162);
  EXPECT_EQ(dir.read(kDatabaseName), kHeader + entries({1, 3}));
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), ages);
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), flags);
  EXPECT_EQ(dir.read("LARKP.OLD"), database);
  EXPECT_EQ(dir.read("LARK-AGE.NEW"), valueLines({0, 10, 0}));
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-AGE.CNF LARK-AGE.DAT LARK-AGE.NEW LARK-AGE.SYS LARKP.OLD");
  EXPECT_TRUE(newer(kDatabaseName, "LARKP.OLD"));
  EXPECT_TRUE(newer("LARKP.OLD", "LARK-AGE.SYS"));

  // The recovery: the old database back from the backup, then a rerun.
  std::filesystem::copy_file(dir.file("LARKP.OLD"), dir.file(kDatabaseName),
                             std::filesystem::copy_options::overwrite_existing);
  ProgramResult rerun = run();
  EXPECT_EQ(rerun.exitStatus, 0);
  EXPECT_EQ(rerun.output, fullReport(6, deletingLine(entry(2)), 1, 2, " 33"));
  expectTheUnbrokenResult();
}

}  // namespace
}  // namespace lark::testing
