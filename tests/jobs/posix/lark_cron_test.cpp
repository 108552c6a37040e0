// lark-cron, the wrapper of the cron example's jobs: the report goes to the
// log every time and to standard output, which cron mails, only when the
// run fails (a time limit's stop included) or the log cannot take it.
#include <gtest/gtest.h>
#include <time.h>  // NOLINT(modernize-deprecated-headers): POSIX nanosleep

#include <csignal>
#include <filesystem>
#include <string>

#include "support/posix/background_run.h"
#include "support/posix/refused_call.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace lark::testing {
namespace {

namespace fs = std::filesystem;

class LarkCron : public ::testing::Test {
 protected:
  ScratchDir jobs;  // the job's command line, as a script cron would run
  ScratchDir bbs;   // the BBS directory, a copy of the example setup

  void SetUp() override { fs::copy(LARK_EXAMPLES_DIR, bbs.path(), fs::copy_options::recursive); }

  // Writes the job "lark-cron LOG LARK-UPD", as cron would run it.
  std::string jobFile(const std::string& log) {
    jobs.write("job", "#!/bin/sh\nexec '" LARK_CRON_SCRIPT "' '" + log + "' '" + updateProgram() + "'\n");
    fs::permissions(jobs.file("job"), fs::perms::owner_all);
    return jobs.file("job");
  }

  // Runs the job in the BBS directory.
  ProgramResult job(const std::string& log) { return runProgram(jobFile(log), bbs.path()); }
};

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

TEST_F(LarkCron, ALogThatCannotBeWrittenIsWrittenOutToo) {
  bbs.makeDir("LARK-UPD.LOG");  // a directory: nothing can be appended to it
  ProgramResult result = job("LARK-UPD.LOG");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.output.find("the report could not be appended to LARK-UPD.LOG\n"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("*** End of Processing\r\n"), std::string::npos) << result.output;
}

}  // namespace
}  // namespace lark::testing
