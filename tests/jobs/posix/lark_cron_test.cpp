// lark-cron, the wrapper of the cron example's jobs: the report goes to the
// log every time and to standard output, which cron mails, only when the
// run fails (a time limit's stop included), or the log cannot take it; a
// busy setup (status 75) only from the second run in a row, and a gap line
// the first time it appears and then once a day while it lasts.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>  // NOLINT(modernize-deprecated-headers): POSIX nanosleep
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "support/posix/background_run.h"
#include "support/posix/held_lock.h"
#include "support/posix/refused_call.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace lark::testing {
namespace {

namespace fs = std::filesystem;

// A time of the job's clock: 2025-12-21 07:33:20 UTC.
constexpr long kStart = 1766302400;
constexpr long kDay = 86400;
constexpr long kQuarter = 900;  // the example's 15 minutes between runs

class LarkCron : public ::testing::Test {
 protected:
  ScratchDir jobs;  // the job's command line, as a script cron would run, and its clock
  ScratchDir bbs;   // the BBS directory, a copy of the example setup

  // The job's date(1) tells the time in the file "now", so that a test
  // sets the hours and days between runs.
  void SetUp() override {
    fs::copy(LARK_EXAMPLES_DIR, bbs.path(), fs::copy_options::recursive);
    jobs.write("bin/date", "#!/bin/sh\nexec /bin/date -d \"@$(cat '" + jobs.file("now") + "')\" \"$@\"\n");
    fs::permissions(jobs.file("bin/date"), fs::perms::owner_all);
    setClock(kStart);
  }

  void setClock(long when) { jobs.write("now", std::to_string(when)); }

  // Writes the job "lark-cron LOG COMMAND", as cron would run it.
  std::string jobFile(const std::string& log, const std::string& command = updateProgram()) {
    jobs.write("job", "#!/bin/sh\nPATH='" + jobs.file("bin") + "':\"$PATH\" exec '" LARK_CRON_SCRIPT "' '" + log +
                          "' '" + command + "'\n");
    fs::permissions(jobs.file("job"), fs::perms::owner_all);
    return jobs.file("job");
  }

  // Runs the job in the BBS directory.
  ProgramResult job(const std::string& log, const std::vector<std::string>& environment = {}) {
    return runProgram(jobFile(log), bbs.path(), environment);
  }

  // The mail of the update job run at that time: what lark-cron writes out.
  std::string mailAt(long when, const std::vector<std::string>& environment = {}) {
    setClock(when);
    return job("LARK-UPD.LOG", environment).output;
  }

  std::string mailHead(int status) {
    return updateProgram() + " in " + bbs.path() + " ended with status " + std::to_string(status) + "\n";
  }
};

// A message that names no BBS, to make a gap behind it.
const std::string kPlainMessage = crlf({"Subject: a note", "", "No routing lines."});

const std::string kGapAt132 = "*** Gap: BBS\\MAIL2\\M_000132.MES is missing but BBS\\MAIL3\\M_000133.MES exists";

// The user the job runs as, whom the gap mail names for the --start-at run
// (a run as another user would make LARK-UPD.NXT that user's).
std::string jobUser() {
  const passwd* entry = getpwuid(geteuid());
  return entry != nullptr ? entry->pw_name : "the job's user";
}

std::string gapMail(const std::string& gap, int later) {
  return "the walk stops at a gap, run after run (this mail comes again once a day while it lasts):\n" + gap +
         "\nto go on: SKIPGAPS=OK in LARK-UPD.CNF, or LARK-UPD --start-at=" + std::to_string(later) + " run as " +
         jobUser() + " (see LARK-UPD(1))\n";
}

TEST_F(LarkCron, AGoodRunIsLoggedAndSaysNothing) {
  ProgramResult result = job("LARK-UPD.LOG");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, "");
  const std::string log = bbs.read("LARK-UPD.LOG");
  EXPECT_EQ(log.rfind("== ", 0), 0U) << log;
  EXPECT_NE(log.find(" " + updateProgram() + "\n\r\nLARK Hierarchial Address Lookup UPDATE V1.2\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("*** Total No. in Database: 14  No. Updated: 2  No. Added: 4\r\n*** End of Processing\r\n"),
            std::string::npos)
      << log;
}

TEST_F(LarkCron, TheLogGrowsByOneReportARun) {
  job("LARK-UPD.LOG");
  const std::string first = bbs.read("LARK-UPD.LOG");
  job("LARK-UPD.LOG");
  const std::string both = bbs.read("LARK-UPD.LOG");
  EXPECT_EQ(both.rfind(first, 0), 0U);
  EXPECT_NE(both.find("*** Total No. in Database: 14  No. Updated: 0  No. Added: 0\r\n", first.size()),
            std::string::npos)
      << both;
}

TEST_F(LarkCron, AFailedRunIsWrittenOutForTheMailWithItsStatus) {
  fs::remove(bbs.file("LARK-UPD.CNF"));
  ProgramResult result = job("LARK-UPD.LOG");
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.output.rfind(updateProgram() + " in " + bbs.path() + " ended with status 2\n", 0), 0U)
      << result.output;
  EXPECT_NE(result.output.find("Runtime error 002 at "), std::string::npos) << result.output;
  EXPECT_NE(bbs.read("LARK-UPD.LOG").find("Runtime error 002 at "), std::string::npos);
}

// timeout(1) stops a job that runs too long by a SIGTERM to its process
// group: LARK-UPD ends with status 255, and the job's report goes out.
TEST_F(LarkCron, ARunStoppedByATimeLimitIsWrittenOutForTheMailAsAFailure) {
  const std::string waiting = jobs.file("waiting");
  pid_t child = startInBackground(jobFile("LARK-UPD.LOG"), bbs.path(),
                                  {.environment = holdingOpenOf("M_000101.MES", waiting), .ownProcessGroup = true});

  EXPECT_EQ(statusOfAJobStoppedAtMark(child, waiting), 255);
  const std::string mail = bbs.read("console");
  EXPECT_EQ(mail.rfind(updateProgram() + " in " + bbs.path() +
                           " ended with status 255\n"
                           "status 255: the run was stopped before its end (a time limit, a shutdown)\n",
                       0),
            0U)
      << mail;
  EXPECT_NE(mail.find("*** Scanning Headers and Updating Database\r\n"), std::string::npos) << mail;
  EXPECT_EQ(mail.find("*** End of Processing"), std::string::npos) << mail;
  EXPECT_NE(bbs.read("LARK-UPD.LOG").find("*** Scanning Headers and Updating Database\r\n"), std::string::npos);
}

// A log file the job's user may not write (root writes any file).
TEST_F(LarkCron, ALogThatCannotBeWrittenIsWrittenOutToo) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "root writes a read-only file: run as another user";
  }
  bbs.write("LARK-UPD.LOG", "");
  fs::permissions(bbs.file("LARK-UPD.LOG"), fs::perms::owner_read);
  ProgramResult result = job("LARK-UPD.LOG");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.output.find("the report could not be appended to LARK-UPD.LOG\n"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("*** End of Processing\r\n"), std::string::npos) << result.output;
}

// A log through which a run as root would write into another file: what
// stands at its name is refused before the program runs, one line on
// standard error (cron mails it), status 1, and the other file untouched.
struct RefusedLogCase {
  const char* name;
  void (*plant)(ScratchDir& bbs, ScratchDir& jobs);
  const char* reason;
};

const RefusedLogCase kRefusedLogs[] = {
    {"ASymbolicLink",
     [](ScratchDir& bbs, ScratchDir& jobs) { fs::create_symlink(jobs.file("victim"), bbs.file("LARK-UPD.LOG")); },
     "it is a symbolic link"},
    {"ADanglingSymbolicLink",
     [](ScratchDir& bbs, ScratchDir& jobs) {
       fs::remove(jobs.file("victim"));
       fs::create_symlink(jobs.file("victim"), bbs.file("LARK-UPD.LOG"));
     },
     "it is a symbolic link"},
    {"ASecondNameOfAnotherFile",
     [](ScratchDir& bbs, ScratchDir& jobs) { fs::create_hard_link(jobs.file("victim"), bbs.file("LARK-UPD.LOG")); },
     "it has 2 links"},
    {"ADirectory", [](ScratchDir& bbs, ScratchDir&) { bbs.makeDir("LARK-UPD.LOG"); }, "it is no regular file"},
    {"APipe", [](ScratchDir& bbs, ScratchDir&) { ASSERT_EQ(mkfifo(bbs.file("LARK-UPD.LOG").c_str(), 0600), 0); },
     "it is no regular file"},
};

TEST_F(LarkCron, ALogThatWouldWriteElsewhereIsRefused) {
  for (const RefusedLogCase& refused : kRefusedLogs) {
    SCOPED_TRACE(refused.name);
    fs::remove_all(bbs.file("LARK-UPD.LOG"));
    jobs.write("victim", "#!/bin/sh\n");
    refused.plant(bbs, jobs);
    ProgramResult result = job("LARK-UPD.LOG");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, std::string("lark-cron: LARK-UPD.LOG refused: ") + refused.reason + "; nothing was run\n");
    if (fs::exists(jobs.file("victim"))) {
      EXPECT_EQ(jobs.read("victim"), "#!/bin/sh\n");
    }
    EXPECT_FALSE(fs::exists(bbs.file("LARK-UPD.NXT"))) << "the program ran";
  }
}

// A log that another user may have made (in a directory the group may
// write) is refused too; one of root's own is not.
TEST_F(LarkCron, ALogOfAnotherUserIsRefused) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "giving a file to another user needs root";
  }
  bbs.write("LARK-UPD.LOG", "");
  ASSERT_EQ(chown(bbs.file("LARK-UPD.LOG").c_str(), 65534, 65534), 0);
  ProgramResult result = job("LARK-UPD.LOG");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errors, "lark-cron: LARK-UPD.LOG refused: it belongs to user 65534; nothing was run\n");
  EXPECT_EQ(bbs.read("LARK-UPD.LOG"), "");
}

// Run as root by hand where the setup is not root's alone, lark-cron
// makes no log or state of root's that the job's own runs could not append
// to afterwards: it stops before anything is made or run, as the programs
// do there.
TEST_F(LarkCron, AsRootNothingIsMadeInADirectoryNotRootsAlone) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "the rule is that of a run as root";
  }
  const passwd* entry = getpwuid(65534);  // NOLINT(concurrency-mt-unsafe): the test has one thread
  ASSERT_NE(entry, nullptr);
  const std::string owner = entry->pw_name;
  struct Case {
    const char* label;
    uid_t owner;
    fs::perms mode;
    std::string reason;
  };
  const Case cases[] = {
      {"DirectoryOfAnotherUser", 65534, fs::perms::owner_all,
       "run as root in a directory of " + owner + ", the log would be root's - run it as " + owner + ": runuser -u " +
           owner + " -- " LARK_CRON_SCRIPT " LARK-UPD.LOG " + updateProgram()},
      {"GroupWritableDirectory", 0, fs::perms::owner_all | fs::perms::group_all,
       "run as root in a directory that users other than root may write - run it as the job's user: runuser -u USER "
       "-- " LARK_CRON_SCRIPT " LARK-UPD.LOG " +
           updateProgram()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(chown(bbs.path().c_str(), c.owner, 0), 0);
    fs::permissions(bbs.path(), c.mode);
    const std::string names = bbs.listing();
    ProgramResult result = job("LARK-UPD.LOG");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "lark-cron: LARK-UPD.LOG refused: " + c.reason + "; nothing was run\n");
    EXPECT_EQ(bbs.listing(), names);
  }
}

// A new log is made by the job, mode 0640 whatever the umask: the routes it
// records are not for every user of the system.
TEST_F(LarkCron, ANewLogIsMadeReadableByItsGroupOnly) {
  jobFile("LARK-UPD.LOG");
  ProgramResult run =
      runProgramWith("/bin/sh", bbs.path(), {.arguments = {"-c", "umask 000 && exec '" + jobs.file("job") + "'"}});
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  struct stat made {};
  ASSERT_EQ(stat(bbs.file("LARK-UPD.LOG").c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 07777, 0640U);
  EXPECT_EQ(bbs.read("LARK-UPD.LOG").rfind("== ", 0), 0U);
}

// The example's walk ends at 132 with 133 there: every run ends with
// status 0 and the gap line. It is mailed when it first appears and once a
// day after; a busy run between says nothing about it; once the gap is
// filled nothing is mailed, and a new gap is mailed at once.
TEST_F(LarkCron, AGapIsMailedWhenItAppearsAndThenOnceADay) {
  bbs.write("BBS/MAIL3/M_000133.MES", kPlainMessage);

  const std::string first = mailAt(kStart);
  EXPECT_EQ(first.rfind(mailHead(0) + gapMail(kGapAt132, 133), 0), 0U) << first;
  EXPECT_NE(first.find("\r\n" + kGapAt132 + "\r\n"), std::string::npos) << first;
  EXPECT_EQ(mailAt(kStart + kQuarter), "");
  {
    HeldLock other = HeldLock::ofDirectory(bbs.path());
    EXPECT_EQ(mailAt(kStart + 2 * kQuarter, quickPauses()), "");
  }
  EXPECT_EQ(mailAt(kStart + kDay - 1), "");
  EXPECT_EQ(mailAt(kStart + kDay).rfind(mailHead(0) + gapMail(kGapAt132, 133), 0), 0U);
  EXPECT_EQ(mailAt(kStart + kDay + kQuarter), "");

  bbs.write("BBS/MAIL2/M_000132.MES", kPlainMessage);
  EXPECT_EQ(mailAt(kStart + kDay + 2 * kQuarter), "");
  EXPECT_EQ(bbs.read("LARK-UPD.NXT"), crlf({"BBS\\MAIL4\\M_000134.MES"}));

  bbs.write("BBS/MAIL6/M_000136.MES", kPlainMessage);
  EXPECT_EQ(
      mailAt(kStart + kDay + 3 * kQuarter)
          .rfind(mailHead(0) +
                     gapMail("*** Gap: BBS\\MAIL4\\M_000134.MES is missing but BBS\\MAIL6\\M_000136.MES exists", 136),
                 0),
      0U);
  EXPECT_NE(bbs.read("LARK-UPD.LOG").find(kGapAt132), std::string::npos);
}

// Another run holds the setup past the wait (the pauses made to pass at
// once): the first 75 is logged only, each one after it in a row mailed;
// a run that ends well ends the row.
TEST_F(LarkCron, ABusySetupIsMailedOnlyWhenItRepeats) {
  // The standard-error line, which the console's blocks may surround.
  const std::string busyLine =
      "LARK-UPD: Another LARK run is working in this directory - gave up after waiting 60 seconds\n";
  {
    HeldLock other = HeldLock::ofDirectory(bbs.path());
    ProgramResult once = job("LARK-UPD.LOG", quickPauses());
    EXPECT_EQ(once.exitStatus, 75);
    EXPECT_EQ(once.output, "");
    EXPECT_NE(bbs.read("LARK-UPD.LOG").find(busyLine), std::string::npos);

    for (int inARow : {2, 3}) {
      ProgramResult again = job("LARK-UPD.LOG", quickPauses());
      EXPECT_EQ(again.exitStatus, 75);
      const std::string head = mailHead(75) + "status 75: another run kept the setup busy, for " +
                               std::to_string(inARow) + " runs in a row; nothing was changed\n";
      EXPECT_EQ(again.output.rfind(head, 0), 0U) << again.output;
      EXPECT_NE(again.output.find(busyLine), std::string::npos) << again.output;
    }
  }
  EXPECT_EQ(job("LARK-UPD.LOG").output, "");
  HeldLock other = HeldLock::ofDirectory(bbs.path());
  EXPECT_EQ(job("LARK-UPD.LOG", quickPauses()).output, "");
}

// The monthly job's warning that the month's flags are not kept goes out
// with its report, though the cycle ended with status 0.
TEST_F(LarkCron, AWarningOfTheMonthlyCycleIsMailed) {
  const std::string warning = "lark-monthly: warning: AGEKEEP=OK is not set in LARK-UPD.CNF: ...";
  jobs.write("monthly", "#!/bin/sh\necho '*** End of Processing'\necho '" + warning + "' >&2\n");
  fs::permissions(jobs.file("monthly"), fs::perms::owner_all);

  ProgramResult result = runProgram(jobFile("LARK-AGE.LOG", jobs.file("monthly")), bbs.path());

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, jobs.file("monthly") + " in " + bbs.path() +
                               " ended with status 0\n*** End of Processing\n" + warning + "\n");
}

// What stands at the state's name and is no regular file (here a pipe,
// whose read would hold the job) is neither read nor replaced: the job
// ends, and says so in the mail, every run, until it is removed.
TEST_F(LarkCron, AStateThatIsNoFileIsLeftAndMailed) {
  ASSERT_EQ(mkfifo(bbs.file("LARK-UPD.LOG.state").c_str(), 0600), 0);

  pid_t child = startInBackground(jobFile("LARK-UPD.LOG"), bbs.path());

  EXPECT_EQ(exitStatusWithin(child, 20000), 0);
  const std::string mail = bbs.read("console");
  EXPECT_EQ(mail.rfind(mailHead(0) + "what the next run must know could not be kept in LARK-UPD.LOG.state: remove "
                                     "what stands there\n",
                       0),
            0U)
      << mail;
  EXPECT_TRUE(fs::is_fifo(bbs.file("LARK-UPD.LOG.state")));
}

// In a directory that others may write, a user who puts her link at the
// state's new name the moment it is chosen gets nothing written through it:
// the name is made and written by one open that follows no link. A
// mktemp(1) that plants such a link at the state's name it gives stands in
// for her.
TEST_F(LarkCron, AStatesNewNameTakenByALinkWritesNothingThroughIt) {
  jobs.write("victim", "a file of the job's user\n");
  jobs.write(
      "bin/mktemp",
      "#!/bin/sh\nname=$(/usr/bin/mktemp \"$@\") || exit 1\ncase $name in *.state.*)\n  rm -f -- \"$name\"\n  ln -s '" +
          jobs.file("victim") + "' \"$name\"\nesac\nprintf '%s\\n' \"$name\"\n");
  fs::permissions(jobs.file("bin/mktemp"), fs::perms::owner_all);

  ProgramResult result = job("LARK-UPD.LOG");

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(jobs.read("victim"), "a file of the job's user\n");
  EXPECT_FALSE(fs::is_symlink(bbs.file("LARK-UPD.LOG.state")));
}

// The monthly cycle's next run, and an ageing run's, is a month away: a
// 75 of theirs is mailed the first time; the update job's waits for the
// second in a row.
TEST_F(LarkCron, ABusySetupOfTheMonthlyJobsIsMailedAtOnce) {
  struct Named {
    const char* name;
    bool mailed;
  };
  for (const Named& named : {Named{"lark-monthly", true}, Named{"LARK-AGE", true}, Named{"LARK-UPD", false}}) {
    SCOPED_TRACE(named.name);
    fs::remove_all(bbs.file("LARK-AGE.LOG"));
    fs::remove_all(bbs.file("LARK-AGE.LOG.state"));
    const std::string command = jobs.file(std::string("busy/") + named.name);
    jobs.write(std::string("busy/") + named.name, "#!/bin/sh\necho 'gave up'\nexit 75\n");
    fs::permissions(command, fs::perms::owner_all);
    ProgramResult result = runProgram(jobFile("LARK-AGE.LOG", command), bbs.path());
    EXPECT_EQ(result.exitStatus, 75);
    EXPECT_EQ(result.output, named.mailed ? command + " in " + bbs.path() +
                                                " ended with status 75\nstatus 75: another run kept the setup busy, "
                                                "for 1 runs in a row; nothing was changed\ngave up\n"
                                          : "");
  }
}

// A state that another user could have written (one that others may write,
// or another user's) is not read: the gap it says was just mailed goes out
// all the same, the mail says why, and this run's state replaces it, mode
// 0600.
TEST_F(LarkCron, AStateOthersCouldHaveWrittenIsNotBelieved) {
  struct Planted {
    const char* label;
    fs::perms mode;
    uid_t owner;  // 0: the test's user
  };
  bbs.write("BBS/MAIL3/M_000133.MES", kPlainMessage);
  for (const Planted& planted :
       {Planted{"WritableByOthers", fs::perms(0666), 0}, Planted{"WritableByTheGroup", fs::perms(0620), 0},
        Planted{"AnotherUsers", fs::perms(0644), 65534}}) {
    SCOPED_TRACE(planted.label);
    if (planted.owner != 0 && geteuid() != 0) {
      continue;  // giving a file to another user needs root; the other cases still run
    }
    bbs.write("LARK-UPD.LOG.state", "busy=0\ngap-mailed=" + std::to_string(kStart) + "\ngap=" + kGapAt132 + "\n");
    fs::permissions(bbs.file("LARK-UPD.LOG.state"), planted.mode);
    if (planted.owner != 0) {
      ASSERT_EQ(chown(bbs.file("LARK-UPD.LOG.state").c_str(), planted.owner, planted.owner), 0);
    }
    const std::string mail = mailAt(kStart + kQuarter);
    EXPECT_EQ(mail.rfind(mailHead(0) + gapMail(kGapAt132, 133) +
                             "LARK-UPD.LOG.state was not read: another user owns it or others may write it; it was "
                             "replaced by this run's\n",
                         0),
              0U)
        << mail;
    struct stat kept {};
    ASSERT_EQ(stat(bbs.file("LARK-UPD.LOG.state").c_str(), &kept), 0);
    EXPECT_EQ(kept.st_mode & 07777, 0600U);
    EXPECT_EQ(kept.st_uid, geteuid());
    EXPECT_EQ(mailAt(kStart + 2 * kQuarter), "");  // its own state is believed
  }
}

}  // namespace
}  // namespace lark::testing
