// --check as the user who runs it: a directory or a file that a run could
// not make or replace is a problem, found before a run stops on it with
// code 5 (a real run on a twin of the directory agrees), and root in a
// directory of another user is a warning that names the command to run as
// that user. As root the programs run as another user, so that the modes
// count; without root, as the user running the tests.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/posix/refused_call.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"
#include "support/test_platform.h"

namespace lark::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 65534;  // the user a root test acts as

bool asRoot() { return geteuid() == 0; }

// The user whose permissions a check judges.
uid_t actingUser() { return asRoot() ? kOther : geteuid(); }

std::string loginName(uid_t user) {
  const passwd* entry = getpwuid(user);
  return entry != nullptr ? entry->pw_name : "the user running";
}

void layOutUpdate(const ScratchDir& dir, const std::string& database = "ADDRESS.TXT") {
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=" + database, "BBSMAILDIR=bbs\\", "AGEOK=OK", "AGEKEEP=OK"}));
  if (database == "ADDRESS.TXT") dir.write("ADDRESS.TXT", crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A"}));
  dir.write("LARK-UPD.NXT", crlf({"bbs\\MAIL0\\M_000100.MES"}));
  for (char digit = '0'; digit <= '9'; ++digit) dir.makeDir(std::string("bbs/MAIL") + digit);
}

// Everything below the directory, and the directory, to the acting user.
void giveToActingUser(const ScratchDir& dir) {
  if (!asRoot()) return;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    ASSERT_EQ(lchown(entry.path().c_str(), kOther, kOther), 0) << entry.path();
  }
  ASSERT_EQ(chown(dir.path().c_str(), kOther, kOther), 0);
}

void setMode(const ScratchDir& dir, const std::string& relative, mode_t mode) {
  ASSERT_EQ(chmod(dir.file(relative).c_str(), mode), 0) << relative;
}

const std::string kUpdateSettings =
    crlf({"*** Checking the setup of LARK-UPD", "LARKFILE=   \"ADDRESS.TXT\"", "BBSMAILDIR= \"bbs\\\"",
          "AGEOK=      \"OK\": seen flags are written", "AGEKEEP=    \"OK\": the flags in LARK-AGE.DAT are kept",
          "SKIPGAPS=   not set"});

const std::string kStartNotThere =
    "Start message bbs\\MAIL0\\M_000100.MES (number 000100): not there yet, so the run scans no message";

std::string databaseLine() {
  return crlf(
      {"Database ADDRESS.TXT (" + asOpened("ADDRESS.TXT") + "): 1 line up to the start marker, then 1 entry line"});
}

std::string startLines() {
  return crlf({"LARK-UPD.NXT: bbs\\MAIL0\\M_000100.MES", kStartNotThere, "LARK-AGE.DAT: not there; the run writes it"});
}

std::string updateRest() { return databaseLine() + startLines(); }

struct AccessCase {
  const char* label;
  const char* program;  // "LARK-UPD" or "LARK-AGE"
  // Lays the setup out; the files then go to the acting user.
  std::function<void(const ScratchDir&)> layOut;
  // Takes permissions away once they are the acting user's.
  std::function<void(const ScratchDir&)> restrict;
  // The report, given the acting user's name.
  std::function<std::string(const std::string&)> report;
  int status;
};

void PrintTo(const AccessCase& c, std::ostream* out) { *out << c.label; }

std::vector<AccessCase> accessCases() {
  return {
      {"Writable", "LARK-UPD", [](const ScratchDir& dir) { layOutUpdate(dir); }, [](const ScratchDir&) {},
       [](const std::string&) { return kUpdateSettings + updateRest() + crlf({"*** A run would work."}); }, 0},
      {"DirectoryTakesNoNewFile", "LARK-UPD", [](const ScratchDir& dir) { layOutUpdate(dir); },
       [](const ScratchDir& dir) { setMode(dir, ".", 0555); },
       [](const std::string& user) {
         return kUpdateSettings +
                crlf({"*** " + user + " cannot make or remove files in this directory: a run stops with code 5"}) +
                updateRest() + crlf({"*** A run would not work: 1 problem."});
       },
       1},
      {"BackupNotWritable", "LARK-UPD",
       [](const ScratchDir& dir) {
         layOutUpdate(dir);
         dir.write("LARKP.OLD", crlf({"#***START"}));
       },
       [](const ScratchDir& dir) { setMode(dir, "LARKP.OLD", 0444); },
       [](const std::string& user) {
         return kUpdateSettings +
                crlf({"*** LARKP.OLD (" + asOpened("LARKP.OLD") + ") is not writable for " + user +
                      ": a run stops with code 5 when it replaces it"}) +
                updateRest() + crlf({"*** A run would not work: 1 problem."});
       },
       1},
      // Messages open without a listing; only the look-ahead lists.
      {"MailFolderUnlisted", "LARK-UPD", [](const ScratchDir& dir) { layOutUpdate(dir); },
       [](const ScratchDir& dir) { setMode(dir, "bbs/MAIL3", 0311); },
       [](const std::string&) {
         return kUpdateSettings + databaseLine() +
                crlf({"*** Warning: bbs\\MAIL3 cannot be listed: access denied (code 5) - a run cannot look past a "
                      "missing message"}) +
                startLines() + crlf({"*** A run would work."});
       },
       0},
      // The first run makes the database in a directory of its own.
      {"DatabaseDirectoryTakesNoNewFile", "LARK-UPD",
       [](const ScratchDir& dir) {
         layOutUpdate(dir, "db\\ADDRESS.TXT");
         dir.makeDir("db");
       },
       [](const ScratchDir& dir) { setMode(dir, "db", 0555); },
       [](const std::string& user) {
         const std::string database = "db\\ADDRESS.TXT (" + asOpened("db\\ADDRESS.TXT") + ")";
         return crlf({"*** Checking the setup of LARK-UPD", "LARKFILE=   \"db\\ADDRESS.TXT\"", "BBSMAILDIR= \"bbs\\\"",
                      "AGEOK=      \"OK\": seen flags are written",
                      "AGEKEEP=    \"OK\": the flags in LARK-AGE.DAT are kept", "SKIPGAPS=   not set",
                      "*** " + database + " is not there, and " + user +
                          " cannot make files in its directory: a run stops with code 5",
                      "Database " + database + ": not there; the run makes it",
                      "LARK-UPD.NXT: bbs\\MAIL0\\M_000100.MES", kStartNotThere,
                      "LARK-AGE.DAT: not there; the run writes it", "*** A run would not work: 1 problem."});
       },
       1},
      {"AgesNotWritable", "LARK-AGE",
       [](const ScratchDir& dir) {
         dir.write("LARK-AGE.CNF", crlf({"LARKFILE=ADDRESS.TXT", "AGE=6"}));
         dir.write("ADDRESS.TXT", crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A"}));
         dir.write("LARK-AGE.DAT", crlf({"1"}));
         dir.write("LARK-AGE.SYS", crlf({"0", "0"}));
       },
       [](const ScratchDir& dir) { setMode(dir, "LARK-AGE.SYS", 0444); },
       [](const std::string& user) {
         return crlf({"*** Checking the setup of LARK-AGE", "LARKFILE= \"ADDRESS.TXT\"",
                      "AGE=      \"6\": entries not seen for more than 6 months are deleted",
                      "*** LARK-AGE.SYS (" + asOpened("LARK-AGE.SYS") + ") is not writable for " + user +
                          ": a run stops with code 5 when it replaces it",
                      "Database ADDRESS.TXT (" + asOpened("ADDRESS.TXT") +
                          "): 1 line up to the start marker, then 1 entry line",
                      "LARK-AGE.DAT: 1 seen flag", "LARK-AGE.SYS: month 0, 1 age",
                      "*** A run would not work: 1 problem."});
       },
       1},
  };
}

std::string binaryOf(const std::string& program) { return program == "LARK-UPD" ? updateProgram() : ageingProgram(); }

std::vector<std::string> asActingUser() { return asRoot() ? runningAs(kOther, kOther) : std::vector<std::string>{}; }

class CheckAccess : public ::testing::TestWithParam<AccessCase> {};

TEST_P(CheckAccess, FindsWhatARunCouldNotWrite) {
  const AccessCase& c = GetParam();
  ScratchDir dir;
  c.layOut(dir);
  giveToActingUser(dir);
  c.restrict(dir);
  const auto before = dir.contents();

  ProgramResult result =
      runProgramWith(binaryOf(c.program), dir.path(), {.arguments = {"--check"}, .environment = asActingUser()});

  EXPECT_EQ(result.output, c.report(loginName(actingUser())));
  EXPECT_EQ(result.exitStatus, c.status);
  EXPECT_EQ(dir.contents(), before);

  // A real run on a twin stops where the check says it would.
  ScratchDir twin;
  c.layOut(twin);
  giveToActingUser(twin);
  c.restrict(twin);
  ProgramResult real = runProgramWith(binaryOf(c.program), twin.path(), {.environment = asActingUser()});
  EXPECT_EQ(real.exitStatus, c.status == 0 ? 0 : 5) << real.output;
  setMode(dir, ".", 0755);
  setMode(twin, ".", 0755);
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckAccess, ::testing::ValuesIn(accessCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// A database behind a folder the user may not search: no link or pipe is
// refused there, the run's open is denied. The check says so once, as one
// problem, and the run stops with code 5.
TEST(CheckAccessToTheDatabase, BehindAFolderThatCannotBeSearchedIsOneProblem) {
  ScratchDir dir;
  layOutUpdate(dir, "db\\ADDRESS.TXT");
  dir.write("db/ADDRESS.TXT", crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A"}));
  giveToActingUser(dir);
  setMode(dir, "db", 0600);

  ProgramResult check =
      runProgramWith(updateProgram(), dir.path(), {.arguments = {"--check"}, .environment = asActingUser()});
  ProgramResult real = runProgramWith(updateProgram(), dir.path(), {.environment = asActingUser()});
  setMode(dir, "db", 0700);

  std::string problems;
  std::istringstream lines(check.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("*** ", 0) == 0 && line.rfind("*** Checking", 0) != 0) problems += line + "\n";
  }
  EXPECT_EQ(problems, "*** db\\ADDRESS.TXT (" + asOpened("db\\ADDRESS.TXT") +
                          ") cannot be opened: access denied: a run stops with code 5\r\n"
                          "*** A run would not work: 1 problem.\r\n")
      << check.output;
  EXPECT_EQ(check.exitStatus, 1);
  EXPECT_EQ(real.exitStatus, 5) << real.output;
}

// Root by hand in the directory of the job's user: the settings are that
// user's, and would send root to any file, so root's check stops at once,
// naming the command to run as that user, and reads nothing more.
TEST(CheckAsRoot, InADirectoryOfAnotherUserNamesTheCommandToRunAsThatUser) {
  if (!asRoot()) GTEST_SKIP() << "needs root to check a directory of another user as root";
  ScratchDir dir;
  layOutUpdate(dir);
  giveToActingUser(dir);
  const auto before = dir.contents();
  const std::string owner = loginName(kOther);

  ProgramResult result = runProgramWith(updateProgram(), dir.path(), {.arguments = {"--check"}});

  EXPECT_EQ(result.output,
            crlf({"*** Checking the setup of LARK-UPD",
                  "*** run as root in a directory of " + owner +
                      ": its settings could send root to any file, so a run stops here with status 1 - run it as " +
                      owner + ": runuser -u " + owner + " -- LARK-UPD --check",
                  "*** A run would not work: 1 problem."}));
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(dir.contents(), before);
}

// --start-at by root in the directory of the job's user stops the same way
// before it writes LARK-UPD.NXT, which would be root's and stop that user's
// runs; the user's own --start-at writes it.
TEST(StartAtAsRoot, InADirectoryOfAnotherUserStopsWithTheCommandToRunAsThatUser) {
  if (!asRoot()) GTEST_SKIP() << "needs root to run --start-at in a directory of another user as root";
  ScratchDir dir;
  layOutUpdate(dir);
  giveToActingUser(dir);
  const auto before = dir.contents();
  const std::string owner = loginName(kOther);

  ProgramResult result = runProgramWith(updateProgram(), dir.path(), {.arguments = {"--start-at=4500"}});

  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, "LARK-UPD: run as root in a directory of " + owner +
                               ": its settings could send root to any file, so nothing was read or changed - run it "
                               "as " +
                               owner + ": runuser -u " + owner + " -- LARK-UPD --start-at=4500\n");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(dir.contents(), before);

  ProgramResult own =
      runProgramWith(updateProgram(), dir.path(), {.arguments = {"--start-at=4500"}, .environment = asActingUser()});

  EXPECT_EQ(own.output,
            crlf({"*** Read Config File.",
                  "*** Start message bbs\\MAIL0\\M_004500.MES (number 004500): not there yet, so a run scans no "
                  "message until it arrives",
                  "*** LARK-UPD.NXT holds bbs\\MAIL0\\M_004500.MES: the next run starts there"}));
  EXPECT_EQ(own.exitStatus, 0);
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({"bbs\\MAIL0\\M_004500.MES"}));
}

}  // namespace
}  // namespace lark::testing
