// Both programs while another run holds the lock of the setup, or with a
// commit journal that an earlier run left. A run waits for the lock and
// gives up with status 75, a temporary failure; --check and --dry-run
// neither wait for the lock nor complete the commit. A check reports them
// and goes on; a dry run says why it cannot show the run and ends with 75
// for the lock, 1 for the journal. No file changes either way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/platform/commit_journal.h"
#include "shared/run/banner.h"
#include "shared/run/dry_run_services.h"
#include "support/posix/held_lock.h"
#include "support/posix/refused_call.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace lark::testing {
namespace {

void layOutSetup(const ScratchDir& dir) {
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\"}));
  dir.write("LARK-AGE.CNF", crlf({"LARKFILE=ADDRESS.TXT", "AGE=6"}));
  dir.write("ADDRESS.TXT", crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A"}));
  dir.write("LARK-AGE.DAT", crlf({"1"}));
  for (char digit = '0'; digit <= '9'; ++digit) dir.makeDir(std::string("bbs/MAIL") + digit);
}

// A journal of a commit whose new database is complete beside the old one.
void leaveJournal(const ScratchDir& dir) {
  dir.write("ADDRESS.TXT.LARK-TMP.77", crlf({"#***START", "@ QQ1AAA  QQ1AAA.#NEW"}));
  CommitPlan plan;
  ASSERT_TRUE(plan.add(CommitStepKind::Move, "ADDRESS.TXT.LARK-TMP.77", "ADDRESS.TXT"));
  std::string text(kJournalCapacity, '\0');
  text.resize(encodeJournal(plan, text.data(), text.size()));
  ASSERT_FALSE(text.empty());
  dir.write(kJournalName, text);
}

const std::string kNote = std::string(kDryRunNote) + "\r\n";

struct Program {
  const char* name;
  std::string (*binary)();
  const char* title;
};
const Program kPrograms[] = {{"LARK-UPD", updateProgram, "LARK Hierarchial Address Lookup UPDATE V1.2"},
                             {"LARK-AGE", ageingProgram, "LARK Hierarchial Address Lookup AGEING V1.0"}};

constexpr int kBusy = 75;

class RunState : public ::testing::TestWithParam<Program> {
 protected:
  RunState() { layOutSetup(dir); }
  ProgramResult run(const std::vector<std::string>& arguments) {
    return runProgramWith(GetParam().binary(), dir.path(), {.arguments = arguments});
  }
  // The console of a dry run that stopped at the line, after the lines of
  // the settings.
  static void expectDryRunStop(const ProgramResult& result, const std::string& line, int status = 1) {
    EXPECT_EQ(result.exitStatus, status);
    ASSERT_GE(result.output.size(), line.size() + kNote.size());
    EXPECT_EQ(result.output.substr(result.output.size() - line.size() - kNote.size()), line + kNote);
  }
  ScratchDir dir;
};

// A step of the interrupted commit that the system refuses: the line on
// standard error names the call and its reason, the journal stays, and a
// later run finishes the commit.
TEST_P(RunState, AJournalStepThatFailsNamesTheCallAndTheReason) {
  leaveJournal(dir);
  const auto before = dir.contents();

  ProgramResult result = runRefusing(GetParam().binary(), dir.path(), {RefusedCall::Rename, "ADDRESS.TXT", EIO, 1});

  EXPECT_EQ(result.exitStatus, 162);
  EXPECT_EQ(result.errors, std::string(GetParam().name) +
                               ": rename failed: Input/output error (EIO): cannot complete the interrupted commit of "
                               "LARK.JNL (./LARK.JNL) (code 162)\n");
  EXPECT_EQ(dir.contents(), before);

  ProgramResult rerun = runProgram(GetParam().binary(), dir.path());
  EXPECT_EQ(rerun.exitStatus, 0) << rerun.output << rerun.errors;
  EXPECT_NE(rerun.output.find("*** Completed the interrupted commit in LARK.JNL\r\n"), std::string::npos);
  EXPECT_FALSE(dir.exists("LARK.JNL"));
}

// A user who may not add a file to the working directory (a job's user in
// a directory of root's) cannot make the lock file: the line says so and
// names it.
TEST_P(RunState, ALockFileThatCannotBeMadeIsNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as a user who may not write in the directory";
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                               std::filesystem::perms::group_exec |
                                               std::filesystem::perms::others_read |
                                               std::filesystem::perms::others_exec);
  const auto before = dir.contents();

  ProgramResult result = runProgramWith(GetParam().binary(), dir.path(), {.environment = runningAs(65534, 65534)});

  EXPECT_EQ(result.exitStatus, 5);
  EXPECT_EQ(result.errors, std::string(GetParam().name) +
                               ": access denied: cannot lock the working directory with LARK-RUN.LCK "
                               "(./LARK-RUN.LCK) (code 5)\n");
  EXPECT_EQ(dir.contents(), before);
}

TEST_P(RunState, CheckReportsAnotherRunAndDoesNotWait) {
  HeldLock other = HeldLock::ofDirectory(dir.path());
  const auto before = dir.contents();

  ProgramResult result = run({"--check"});

  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_NE(result.output.find("\r\n*** Warning: Another LARK run holds the lock of LARK-RUN.LCK in this "
                               "directory: a run now waits for it, up to 60 seconds\r\n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(dir.contents(), before);
}

TEST_P(RunState, DryRunDoesNotWaitForAnotherRun) {
  HeldLock other = HeldLock::ofDirectory(dir.path());
  const auto before = dir.contents();

  ProgramResult result = run({"--dry-run"});

  const std::string problem = "Another LARK run is working in this directory - a dry run does not wait for it";
  expectDryRunStop(result, "*** " + problem + "\r\n", kBusy);
  EXPECT_EQ(result.errors, std::string(GetParam().name) + ": " + problem + "\n");
  EXPECT_EQ(dir.contents(), before);
}

// The wait of a run is bounded (60 seconds of pauses, here made to pass at
// once): it gives up with its one line and status 75, and the lock stays
// with the other run. Either part of the lock: the directory's, or that of
// a database kept in another directory, which a setup in a third directory
// naming it would hold.
TEST_P(RunState, ARunThatGivesUpWaitingEndsWithStatus75AndTouchesNothing) {
  for (bool database : {false, true}) {
    SCOPED_TRACE(database ? "database" : "directory");
    if (database) {
      dir.write("db/ADDRESS.TXT", dir.read("ADDRESS.TXT"));
      std::filesystem::remove(dir.file("ADDRESS.TXT"));
      dir.write("LARK-UPD.CNF", crlf({"LARKFILE=db\\ADDRESS.TXT", "BBSMAILDIR=bbs\\"}));
      dir.write("LARK-AGE.CNF", crlf({"LARKFILE=db\\ADDRESS.TXT", "AGE=6"}));
    }
    HeldLock other = HeldLock::ofDirectory(database ? dir.file("db") : dir.path());
    const auto before = dir.contents();

    ProgramResult result = runProgramWith(GetParam().binary(), dir.path(), {.environment = quickPauses()});

    const std::string problem = std::string("Another LARK run is working ") +
                                (database ? "with db\\ADDRESS.TXT" : "in this directory") +
                                " - gave up after waiting 60 seconds";
    EXPECT_EQ(result.exitStatus, kBusy);
    EXPECT_EQ(result.output, crlf({"", GetParam().title, kCreditLine, "", "*** Read Config File.", "*** " + problem}));
    EXPECT_EQ(result.errors, std::string(GetParam().name) + ": " + problem + "\n");
    EXPECT_EQ(dir.contents(), before);
  }
}

TEST_P(RunState, CheckReportsAnInterruptedCommitAndLeavesIt) {
  leaveJournal(dir);
  const auto before = dir.contents();

  ProgramResult result = run({"--check"});

  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_NE(result.output.find("\r\nLARK.JNL: a commit that a stop cut short, which a run completes first; what "
                               "follows shows the files as they are now\r\n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(dir.contents(), before);
}

TEST_P(RunState, DryRunDoesNotCompleteAnInterruptedCommit) {
  leaveJournal(dir);
  const auto before = dir.contents();

  ProgramResult result = run({"--dry-run"});

  expectDryRunStop(result, "*** LARK.JNL holds an interrupted commit - a dry run does not complete it, a run does\r\n");
  EXPECT_EQ(dir.contents(), before);
}

TEST_P(RunState, ADamagedJournalIsAProblemForBoth) {
  dir.write(kJournalName, "LARK commit journal, cut short");
  const auto before = dir.contents();

  ProgramResult checked = run({"--check"});
  ProgramResult dry = run({"--dry-run"});
  ProgramResult real = run({});

  EXPECT_EQ(checked.exitStatus, 1);
  EXPECT_NE(checked.output.find("\r\n*** LARK.JNL is damaged - a run stops there, see RECOVERY in the manual page\r\n"),
            std::string::npos)
      << checked.output;
  EXPECT_EQ(real.exitStatus, 1);
  EXPECT_EQ(dry.exitStatus, 1);
  EXPECT_EQ(dry.output, real.output + kNote);
  EXPECT_EQ(dir.contents(), before);
}

// A directory that its user may enter and write but not list (mode 0311):
// a check and a dry run say there what they say in an ordinary directory,
// and create nothing, not even for a moment's lock. Run as another user
// when the test runs as root, whom no mode keeps from listing.
TEST_P(RunState, CheckAndDryRunCreateNothingInADirectoryThatCannotBeListed) {
  constexpr unsigned kUser = 65534;
  for (const char* option : {"--check", "--dry-run"}) {
    SCOPED_TRACE(option);
    std::vector<std::string> environment;
    if (geteuid() == 0) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        ASSERT_EQ(lchown(entry.path().c_str(), kUser, kUser), 0);
      }
      ASSERT_EQ(chown(dir.path().c_str(), kUser, kUser), 0);
      environment = runningAs(kUser, kUser);
    }
    const ProgramResult listed =
        runProgramWith(GetParam().binary(), dir.path(), {.arguments = {option}, .environment = environment});
    const auto before = dir.contents();
    ASSERT_EQ(chmod(dir.path().c_str(), 0311), 0);

    const ProgramResult result =
        runProgramWith(GetParam().binary(), dir.path(), {.arguments = {option}, .environment = environment});

    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    EXPECT_EQ(result.exitStatus, listed.exitStatus);
    EXPECT_EQ(result.output, listed.output);
    EXPECT_EQ(dir.contents(), before);
  }
}

// --start-at replaces LARK-UPD.NXT under the lock, as a run does: it waits
// for the other run and gives up as a run gives up.
TEST(StartAtWhileBusy, WaitsAndGivesUpAsARunDoes) {
  ScratchDir dir;
  layOutSetup(dir);
  HeldLock other = HeldLock::ofDirectory(dir.path());
  const auto before = dir.contents();

  ProgramResult result =
      runProgramWith(updateProgram(), dir.path(), {.arguments = {"--start-at=5"}, .environment = quickPauses()});

  EXPECT_EQ(result.exitStatus, kBusy);
  EXPECT_EQ(result.output,
            crlf({"*** Read Config File.",
                  "*** Another LARK run is working in this directory - gave up after waiting 60 seconds"}));
  EXPECT_EQ(dir.contents(), before);
}

// A commit that a stop cut short is finished before LARK-UPD.NXT is
// replaced, as at the start of a run: the commit cannot put an older start
// back over the new one afterwards.
TEST(StartAtAfterAStop, FinishesTheInterruptedCommitFirst) {
  ScratchDir dir;
  layOutSetup(dir);
  leaveJournal(dir);
  dir.write("LARK-UPD.NXT", crlf({"bbs\\MAIL0\\M_000100.MES"}));

  ProgramResult result = runProgramWith(updateProgram(), dir.path(), {.arguments = {"--start-at=5"}});

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, crlf({"*** Read Config File.", "*** Completed the interrupted commit in LARK.JNL",
                                 "*** Start message bbs\\MAIL5\\M_000005.MES (number 000005): not there yet, so a "
                                 "run scans no message until it arrives",
                                 "*** LARK-UPD.NXT holds bbs\\MAIL5\\M_000005.MES: the next run starts there"}));
  EXPECT_EQ(dir.read("ADDRESS.TXT"), crlf({"#***START", "@ QQ1AAA  QQ1AAA.#NEW"}));
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({"bbs\\MAIL5\\M_000005.MES"}));
  EXPECT_FALSE(dir.exists(kJournalName));
  EXPECT_FALSE(dir.exists("ADDRESS.TXT.LARK-TMP.77"));
}

INSTANTIATE_TEST_SUITE_P(Programs, RunState, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name[5] == 'U' ? "Update" : "Ageing"); });

}  // namespace
}  // namespace lark::testing
