// Both programs, end to end, with the journal of an interrupted commit in
// their directory: a whole one is finished first, whichever program runs,
// with one line to say so; a damaged or unreadable one stops the run with
// every file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shared/platform/commit_journal.h"
#include "shared/run/banner.h"
#include "support/months.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace lark::testing {
namespace {

const std::string kOldDatabase = crlf({"#***START", "@ QQ1AAA  QQ1AAA.#R", "@ QQ2BBB  QQ2BBB.#R"});
const std::string kNewDatabase = crlf({"#***START", "@ QQ1AAA  QQ1AAA.#R"});
const std::string kOldAges = crlf({std::to_string(monthsAgo(1)), "0", "7"});
const std::string kNewAges = crlf({std::to_string(thisMonth()), "0"});
const std::string kFlags = crlf({"1", "0"});

std::string journalOf(const CommitPlan& plan) {
  static char text[kJournalCapacity];
  return {text, encodeJournal(plan, text, sizeof text)};
}

// What LARK-AGE leaves when it is killed right after its journal is in
// place: both new files complete beside the old ones, the flags not yet
// deleted.
class InterruptedCommit : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\"}));
    dir.write("LARK-AGE.CNF", crlf({"LARKFILE=ADDRESS.TXT", "AGE=6"}));
    dir.write("LARK-UPD.NXT", crlf({"bbs\\MAIL0\\M_000100.MES"}));
    for (int d = 0; d < 10; ++d) dir.makeDir("bbs/MAIL" + std::to_string(d));
    dir.write("ADDRESS.TXT", kOldDatabase);
    dir.write("LARK-AGE.SYS", kOldAges);
    dir.write("LARK-AGE.DAT", kFlags);
    dir.write("ADDRESS.TXT.LARK-TMP.42", kNewDatabase);
    dir.write("LARK-AGE.SYS.LARK-TMP.42", kNewAges);
    CommitPlan plan;
    plan.add(CommitStepKind::Move, "ADDRESS.TXT.LARK-TMP.42", "ADDRESS.TXT");
    plan.add(CommitStepKind::Move, "LARK-AGE.SYS.LARK-TMP.42", "LARK-AGE.SYS");
    plan.add(CommitStepKind::Delete, "", "LARK-AGE.DAT");
    dir.write("LARK.JNL", journalOf(plan));
  }
  [[nodiscard]] static std::string program() { return GetParam() ? updateProgram() : ageingProgram(); }
  [[nodiscard]] static std::string banner() {
    return crlf(
        {"", GetParam() ? "LARK Hierarchial Address Lookup UPDATE V1.2" : "LARK Hierarchial Address Lookup AGEING V1.0",
         kCreditLine, "", "*** Read Config File."});
  }
  void expectUntouched() const {
    EXPECT_EQ(dir.read("ADDRESS.TXT"), kOldDatabase);
    EXPECT_EQ(dir.read("LARK-AGE.SYS"), kOldAges);
    EXPECT_EQ(dir.read("LARK-AGE.DAT"), kFlags);
    EXPECT_EQ(dir.read("ADDRESS.TXT.LARK-TMP.42"), kNewDatabase);
    EXPECT_EQ(dir.listing(),
              "ADDRESS.TXT ADDRESS.TXT.LARK-TMP.42 LARK-AGE.CNF LARK-AGE.DAT LARK-AGE.SYS LARK-AGE.SYS.LARK-TMP.42 "
              "LARK-UPD.CNF LARK-UPD.NXT LARK.JNL bbs");
    EXPECT_EQ(dir.read("LARK-AGE.SYS.LARK-TMP.42"), kNewAges);
  }

  ScratchDir dir;
};

TEST_P(InterruptedCommit, IsFinishedFirstByEitherProgram) {
  ProgramResult result = runProgram(program(), dir.path());
  ASSERT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_EQ(result.output.substr(0, banner().size()), banner());
  EXPECT_EQ(result.output.substr(banner().size()).rfind("*** Completed the interrupted commit in LARK.JNL\r\n", 0), 0U)
      << result.output;
  // The commit's files are in place before the run reads them: the run
  // that follows works from the pruned database and its ages.
  EXPECT_EQ(dir.read("ADDRESS.TXT"), kNewDatabase);
  EXPECT_EQ(dir.read("LARKP.OLD"), kNewDatabase);
  EXPECT_FALSE(dir.exists("LARK-AGE.DAT"));
  EXPECT_FALSE(dir.exists("LARK.JNL"));
  EXPECT_FALSE(dir.exists("ADDRESS.TXT.LARK-TMP.42"));
  EXPECT_FALSE(dir.exists("LARK-AGE.SYS.LARK-TMP.42"));
}

// The journal's bytes as a run of LARK-AGE killed right after putting it in
// place wrote them (process 8857), not as this build's encoder would: a
// journal that an earlier build left is read and finished the same way.
TEST_P(InterruptedCommit, AJournalInTheBytesARunWroteIsFinished) {
  std::filesystem::rename(dir.file("ADDRESS.TXT.LARK-TMP.42"), dir.file("ADDRESS.TXT.LARK-TMP.8857"));
  std::filesystem::rename(dir.file("LARK-AGE.SYS.LARK-TMP.42"), dir.file("LARK-AGE.SYS.LARK-TMP.8857"));
  dir.write("LARK.JNL",
            "LARK-JNL 1\n"
            "MOVE 25:ADDRESS.TXT.LARK-TMP.8857 11:ADDRESS.TXT\n"
            "MOVE 26:LARK-AGE.SYS.LARK-TMP.8857 12:LARK-AGE.SYS\n"
            "DELETE 12:LARK-AGE.DAT\n"
            "END 842898bd\n");
  ProgramResult result = runProgram(program(), dir.path());
  ASSERT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_EQ(result.output.substr(banner().size()).rfind("*** Completed the interrupted commit in LARK.JNL\r\n", 0), 0U)
      << result.output;
  EXPECT_EQ(dir.read("ADDRESS.TXT"), kNewDatabase);
  EXPECT_EQ(dir.read("LARKP.OLD"), kNewDatabase);
  EXPECT_FALSE(dir.exists("LARK-AGE.DAT"));
  EXPECT_FALSE(dir.exists("LARK.JNL"));
  EXPECT_FALSE(dir.exists("ADDRESS.TXT.LARK-TMP.8857"));
  EXPECT_FALSE(dir.exists("LARK-AGE.SYS.LARK-TMP.8857"));
}

// A database that must keep its identity (another hard link to it, an
// owner a new file cannot take) is copied into where it stands; a stop
// halfway through that copy leaves it cut short, and the journal that says
// where its whole new content is.
TEST_P(InterruptedCommit, ACopyCutShortIsDoneAgainBeforeTheDatabaseIsRead) {
  dir.write("ADDRESS.TXT", kNewDatabase.substr(0, 14));
  dir.write("ADDRESS.TXT.LARK-TMP.42.1", kNewDatabase);  // the second name tried
  // The ages and flags that go with the new database, one entry line.
  dir.write("LARK-AGE.SYS", kNewAges);
  dir.write("LARK-AGE.DAT", crlf({"1"}));
  CommitPlan plan;
  plan.add(CommitStepKind::Copy, "ADDRESS.TXT.LARK-TMP.42.1", "ADDRESS.TXT");
  dir.write("LARK.JNL", journalOf(plan));
  ProgramResult result = runProgram(program(), dir.path());
  ASSERT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_NE(result.output.find("*** Completed the interrupted commit in LARK.JNL\r\n"), std::string::npos);
  EXPECT_EQ(dir.read("LARKP.OLD"), kNewDatabase);
  EXPECT_FALSE(dir.exists("ADDRESS.TXT.LARK-TMP.42.1"));
  EXPECT_FALSE(dir.exists("LARK.JNL"));
}

TEST_P(InterruptedCommit, ADamagedJournalStopsTheRunAndTouchesNothing) {
  std::string damaged = dir.read("LARK.JNL");
  damaged[damaged.size() / 2] = '#';
  dir.write("LARK.JNL", damaged);
  ProgramResult result = runProgram(program(), dir.path());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output,
            banner() + crlf({"*** LARK.JNL is damaged - no file was changed, see RECOVERY in the manual page"}));
  expectUntouched();
  EXPECT_EQ(dir.read("LARK.JNL"), damaged);
}

TEST_P(InterruptedCommit, AJournalThatCannotBeReadStopsTheRunWithItsCode) {
  std::filesystem::remove(dir.file("LARK.JNL"));
  dir.makeDir("LARK.JNL");  // a directory where the journal should be
  ProgramResult result = runProgram(program(), dir.path());
  EXPECT_EQ(result.exitStatus, 5);
  const std::string stopped = banner() + crlf({"*** LARK.JNL cannot be read - no file was changed"});
  EXPECT_EQ(result.output.substr(0, stopped.size()), stopped);
  EXPECT_EQ(result.output.substr(stopped.size()).rfind("Runtime error 005 at ", 0), 0U) << result.output;
  expectUntouched();
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, InterruptedCommit, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Update" : "Ageing");
                         });

}  // namespace
}  // namespace lark::testing
