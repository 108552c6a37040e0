// The end of an update run with age tracking as one commit: the database,
// its seen flags and the start message for the next run. As strace
// records it: the three new files and the journal are synced and closed
// before the journal is in place, the backup's rename is made durable by
// the directory sync that follows the journal, the three renames follow
// each other with nothing between them, and the run makes seven syncs in
// all (skipped where strace cannot run); without age tracking, four. With the last rename refused, the
// journal stays and the next run finishes the commit, start message
// included: the message is not scanned twice.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/posix/refused_call.h"
#include "support/posix/trace_lines.h"
#include "update/update_scenario.h"

namespace lark::testing {
namespace {

// The line of the first sync of the working directory from `from` on: its
// open as a directory, then an fsync of that descriptor.
std::size_t directorySync(const std::vector<std::string>& trace, std::size_t from) {
  const std::regex opened(R"re(^openat\(AT_FDCWD, "\.", .*O_DIRECTORY.*\) = ([0-9]+)$)re");
  std::smatch match;
  for (std::size_t i = from; i < trace.size(); ++i) {
    if (!std::regex_search(trace[i], match, opened)) continue;
    const std::regex synced("^fsync\\(" + match[1].str() + "\\) += 0");
    const std::regex closed("^close\\(" + match[1].str() + "\\) += 0");
    for (std::size_t j = i + 1; j < trace.size() && !std::regex_search(trace[j], closed); ++j) {
      if (std::regex_search(trace[j], synced)) return j;
    }
  }
  return trace.size();
}

std::string renameOf(const std::string& target) {
  return "^rename\\(\"" + target + "\\.LARK-TMP\\.[0-9]+\", \"" + target + "\"\\) = 0";
}

class UpdateCommit : public UpdateProgramTest {
 protected:
  void SetUp() override {
    configure(AgeOk::On);
    database(kDatabase);
    startAt(100);
    message(100, crlf({"R:1 @QQ1AAA.#NEW", "Text"}));
  }

  const std::string kDatabase = crlf({"Our routes", "#***START", "@ QQ1AAA  QQ1AAA.#OLD"});
  const std::string kNewDatabase = crlf({"Our routes", "#***START", "@ QQ1AAA  QQ1AAA.#NEW"});
};

int syncsIn(const std::vector<std::string>& calls) {
  int syncs = 0;
  for (const std::string& call : calls) syncs += std::regex_search(call, std::regex("^fsync\\(")) ? 1 : 0;
  return syncs;
}

bool straceRuns() {
  // NOLINTNEXTLINE(cert-env33-c): the test drives strace through the shell
  return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0;
}

// The calls of one run of LARK-UPD in dir, as strace records them.
std::vector<std::string> tracedRun(const ScratchDir& dir) {
  const std::string trace = dir.file("trace");
  const std::string command =
      "cd '" + dir.path() + "' && strace -o '" + trace + "' '" + updateProgram() + "' >/dev/null </dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);  // NOLINT(cert-env33-c)
  return linesOf(trace);
}

TEST_F(UpdateCommit, TheThreeFilesAreOneCommitOfSevenSyncs) {
  if (!straceRuns()) GTEST_SKIP() << "strace cannot run here";
  const std::vector<std::string> calls = tracedRun(dir);

  const std::size_t backupInPlace = firstLine(calls, std::regex(renameOf("LARKP\\.OLD")));
  const std::size_t journalInPlace = firstLine(calls, std::regex(renameOf("LARK\\.JNL")));
  const std::size_t firstRename = firstLine(calls, std::regex(renameOf("ADDRESS\\.TXT")));
  ASSERT_LT(firstRename + 2, calls.size());
  EXPECT_LT(backupInPlace, journalInPlace);
  // One directory sync between the journal and the first step covers the
  // backup's entry and the journal's.
  EXPECT_EQ(directorySync(calls, backupInPlace), directorySync(calls, journalInPlace));
  EXPECT_LT(directorySync(calls, journalInPlace), firstRename);
  EXPECT_TRUE(std::regex_search(calls[firstRename + 1], std::regex(renameOf("LARK-AGE\\.DAT"))))
      << "after the rename of the database came: " << calls[firstRename + 1];
  EXPECT_TRUE(std::regex_search(calls[firstRename + 2], std::regex(renameOf("LARK-UPD\\.NXT"))))
      << "after the rename of the flags came: " << calls[firstRename + 2];
  const std::size_t journalGone = firstLine(calls, std::regex("^unlink\\(\"LARK\\.JNL\"\\) += 0"), firstRename);
  EXPECT_LT(directorySync(calls, firstRename), journalGone);

  for (const char* target : {"ADDRESS\\.TXT", "LARK-AGE\\.DAT", "LARK-UPD\\.NXT", "LARK\\.JNL"}) {
    const std::regex created(std::string("openat\\(.*\"") + target + "\\.LARK-TMP\\.[0-9]+\".*O_CREAT.* = ([0-9]+)$");
    std::smatch match;
    std::size_t line = 0;
    while (line < calls.size() && !std::regex_search(calls[line], match, created)) ++line;
    ASSERT_LT(line, calls.size()) << target;
    EXPECT_LT(firstLine(calls, std::regex("^fsync\\(" + match[1].str() + "\\) += 0"), line), journalInPlace) << target;
    EXPECT_LT(firstLine(calls, std::regex("^close\\(" + match[1].str() + "\\) += 0"), line), journalInPlace) << target;
  }
  // The backup's content, the three new files' and the journal's, and the
  // directory after the journal and after the renames.
  EXPECT_EQ(syncsIn(calls), 7);

  EXPECT_EQ(dir.read("ADDRESS.TXT"), kNewDatabase);
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), crlf({"1"}));
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({shownPath(101)}));
}

// Without age tracking the database and the start message are renamed in
// turn, and one directory sync, owed since the backup's rename, makes all
// three entries durable before the lock is given back.
TEST_F(UpdateCommit, WithoutAgeTrackingOneDirectorySyncFollowsTheLastRename) {
  if (!straceRuns()) GTEST_SKIP() << "strace cannot run here";
  configure(AgeOk::Off);
  const std::vector<std::string> calls = tracedRun(dir);

  const std::size_t backupInPlace = firstLine(calls, std::regex(renameOf("LARKP\\.OLD")));
  const std::size_t databaseInPlace = firstLine(calls, std::regex(renameOf("ADDRESS\\.TXT")));
  const std::size_t counterInPlace = firstLine(calls, std::regex(renameOf("LARK-UPD\\.NXT")));
  const std::size_t lockGone = firstLine(calls, std::regex("^unlink\\(\"LARK-RUN\\.LCK\"\\) += 0"));
  ASSERT_LT(backupInPlace, databaseInPlace);
  ASSERT_LT(databaseInPlace, counterInPlace);
  EXPECT_GT(directorySync(calls, backupInPlace), counterInPlace);
  EXPECT_LT(directorySync(calls, counterInPlace), lockGone);
  EXPECT_EQ(syncsIn(calls), 4);  // three contents and the directory
  EXPECT_EQ(dir.read("ADDRESS.TXT"), kNewDatabase);
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({shownPath(101)}));
}

TEST_F(UpdateCommit, ARefusedRenameOfTheStartMessageIsFinishedByTheRerun) {
  ProgramResult stopped = runRefusing(updateProgram(), dir.path(), {RefusedCall::Rename, "LARK-UPD.NXT", EIO, 1});

  const std::string scanned =
      joinLines(loadingLines(1)) +
      crlf({"*** Starting at Message " + shownPath(100), "*** Scanning Headers and Updating Database",
            "QQ1AAA.#OLD  Updated to: QQ1AAA.#NEW", "*** Last Message Processed - " + shownPath(101),
            "*** Copy old ADDRESS.TXT file to LARKP.OLD", "*** Writing New ADDRESS.TXT File."});
  EXPECT_TRUE(endsWithErrorStop(stopped.output, bannerLines() + scanned, 162));
  EXPECT_TRUE(dir.exists("LARK.JNL"));
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({shownPath(100)}));

  // The rerun finishes the commit first and so starts after message 100.
  ProgramResult rerun = run();
  EXPECT_EQ(rerun.exitStatus, 0);
  const std::string unbroken =
      completeReport({.loading = loadingLines(1), .start = shownPath(101), .last = shownPath(101), .total = 1});
  const std::string completed = "*** Completed the interrupted commit in LARK.JNL\r\n";
  EXPECT_EQ(rerun.output, unbroken.substr(0, bannerLines().size()) + completed + unbroken.substr(bannerLines().size()));
  EXPECT_EQ(dir.read("ADDRESS.TXT"), kNewDatabase);
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), crlf({"0"}));  // the rerun's own: it saw no message
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({shownPath(101)}));
  EXPECT_FALSE(dir.exists("LARK.JNL"));
}

}  // namespace
}  // namespace lark::testing
