// LARK-UPD end to end where a run would wait for ever: a message file that
// is a pipe, a database that never ends (/dev/zero), a report that nobody
// reads, a file-size limit. A pipe is read as far as it holds bytes; a stop
// request ends every other wait within a second, with status 255 and every
// file as it was; a file-size limit is a full disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <string>

#include "support/posix/background_run.h"
#include "support/scratch_dir.h"
#include "update/update_scenario.h"

namespace lark::testing {
namespace {

constexpr int kPromptly = 1000;  // milliseconds a stop may take

const std::string kDatabase = crlf({"#***START", "@ QQ1AAA  QQ1AAA.#OLD"});
const std::string kStart = "bbs\\MAIL0\\M_000100.MES\r\n";

void pause(int milliseconds) {
  struct timespec nap {
    milliseconds / 1000, (milliseconds % 1000) * 1000L * 1000L
  };
  nanosleep(&nap, nullptr);
}

class UpdateWait : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\", "AGEOK=OK"}));
    dir.write("ADDRESS.TXT", kDatabase);
    dir.write("LARK-UPD.NXT", kStart);
    for (int d = 0; d < 10; ++d) dir.makeDir("bbs/MAIL" + std::to_string(d));
    dir.write("bbs/MAIL0/M_000100.MES", crlf({"R:1 @QQ1AAA.#NEW", "Text"}));
  }

  // The files of a run that changed nothing, the console file aside.
  void expectUntouched(const std::string& listing) const {
    EXPECT_EQ(dir.read("ADDRESS.TXT"), kDatabase);
    EXPECT_EQ(dir.read("LARK-UPD.NXT"), kStart);
    EXPECT_EQ(dir.listing(), listing);
  }

  ScratchDir dir;
};

TEST_F(UpdateWait, AMessageThatIsAPipeIsReadAsEmptyAndTheWalkGoesOn) {
  ASSERT_EQ(mkfifo(dir.file("bbs/MAIL1/M_000101.MES").c_str(), 0600), 0);
  dir.write("bbs/MAIL2/M_000102.MES", crlf({"R:2 @QQ2BBB.#ADD", "Text"}));

  pid_t child = startInBackground(updateProgram(), dir.path());
  ASSERT_EQ(exitStatusWithin(child, 10000), 0);
  RunReport report;
  report.loading = loadingLines(1);
  report.start = "bbs\\MAIL0\\M_000100.MES";
  report.scanning = {"QQ1AAA.#OLD  Updated to: QQ1AAA.#NEW", "QQ2BBB.#ADD Added to Database."};
  report.last = "bbs\\MAIL3\\M_000103.MES";
  report.total = 2;
  report.updated = 1;
  report.added = 1;
  EXPECT_EQ(dir.read("console"), completeReport(report));
  EXPECT_EQ(dir.read("ADDRESS.TXT"), crlf({"#***START", "@ QQ1AAA  QQ1AAA.#NEW", "@ QQ2BBB  QQ2BBB.#ADD"}));
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), crlf({"1", "1"}));
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({"bbs\\MAIL3\\M_000103.MES"}));
}

TEST_F(UpdateWait, ADatabaseWithoutEndStopsPromptlyOnTermination) {
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=/dev/zero", "BBSMAILDIR=bbs\\"}));
  pid_t child = startInBackground(updateProgram(), dir.path());
  pause(300);  // long enough to be deep in the line that never ends
  EXPECT_EQ(signalUntilExit(child, SIGTERM, kPromptly), 255);
  EXPECT_EQ(dir.read("console"), bannerLines());
  expectUntouched("ADDRESS.TXT LARK-UPD.CNF LARK-UPD.NXT bbs console");
}

TEST_F(UpdateWait, AReportThatNobodyReadsStopsPromptlyOnTermination) {
  // Far more console text than a pipe holds: one line for every entry line
  // that a full table cannot take.
  std::string database = "#***START\r\n";
  for (int i = 0; i < 2850; ++i) database += "@ QQ" + std::to_string(i) + "  QQ" + std::to_string(i) + ".#R\r\n";
  dir.write("ADDRESS.TXT", database);
  int output = -1;
  pid_t child = startInBackground(updateProgram(), dir.path(), {.unreadOutput = &output});
  pause(300);  // the pipe is full by then, and the program waits to write
  EXPECT_EQ(signalUntilExit(child, SIGTERM, kPromptly), 255);
  close(output);
  EXPECT_EQ(dir.read("ADDRESS.TXT"), database);
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), kStart);
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-UPD.CNF LARK-UPD.NXT bbs");
}

TEST_F(UpdateWait, AFileSizeLimitIsAFullDiskAndLeavesNoTemporary) {
  std::string database = "#***START\r\n";
  for (int i = 0; i < 60; ++i) database += "@ QQ" + std::to_string(i) + "  QQ" + std::to_string(i) + ".#RGN.ST\r\n";
  ASSERT_GT(database.size(), 1024U);
  dir.write("ADDRESS.TXT", database);
  pid_t child = startInBackground(updateProgram(), dir.path(), {.fileSizeLimit = 1024});

  EXPECT_EQ(exitStatusWithin(child, 10000), 101);
  const std::string console = dir.read("console");
  EXPECT_NE(console.find("\r\nRuntime error 101 at "), std::string::npos) << console;
  EXPECT_EQ(dir.read("ADDRESS.TXT"), database);
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), kStart);
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-UPD.CNF LARK-UPD.NXT bbs console");
}

}  // namespace
}  // namespace lark::testing
