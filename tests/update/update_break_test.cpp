// LARK-UPD end to end: Ctrl-C (SIGINT), a service manager's stop (SIGTERM)
// or a closed terminal (SIGHUP) while the walk waits on a message file ends
// the run with status 255 and no report, every file as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "support/background_run.h"
#include "support/scratch_dir.h"
#include "update/update_scenario.h"

namespace lark::testing {
namespace {

class StopRequest : public ::testing::TestWithParam<int> {};

TEST_P(StopRequest, DuringTheWalkEndsWith255AndNoReport) {
  ScratchDir dir;
  const std::string database = crlf({"#***START", "@ QQ1AAA  QQ1AAA.#OLD"});
  const std::string start = "bbs\\MAIL0\\M_000100.MES\r\n";
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\", "AGEOK=OK"}));
  dir.write("ADDRESS.TXT", database);
  dir.write("LARK-UPD.NXT", start);
  dir.write("bbs/MAIL0/M_000100.MES", crlf({"R:1 @QQ1AAA.#NEW", "Text"}));
  // The next message is a pipe: opening it waits until someone writes to
  // it, which gives the test the moment to send the signal.
  dir.makeDir("bbs/MAIL1");
  ASSERT_EQ(mkfifo(dir.file("bbs/MAIL1/M_000101.MES").c_str(), 0600), 0);

  pid_t child = startInBackground(updateProgram(), dir.path());
  ASSERT_GT(child, 0);
  int writer = open(dir.file("bbs/MAIL1/M_000101.MES").c_str(), O_WRONLY);  // waits for the program
  ASSERT_GE(writer, 0);
  ASSERT_EQ(kill(child, GetParam()), 0);
  const std::string text = crlf({"R:2 @QQ2BBB.#ADD", "Text"});
  ASSERT_EQ(write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(writer);

  EXPECT_EQ(exitStatusOf(child), 255);
  // Everything up to the break is passed on; no "Runtime error" line.
  EXPECT_EQ(dir.read("console"),
            bannerLines() + joinLines(loadingLines(1)) +
                crlf({"*** Starting at Message bbs\\MAIL0\\M_000100.MES", "*** Scanning Headers and Updating Database",
                      "QQ1AAA.#OLD  Updated to: QQ1AAA.#NEW"}));
  EXPECT_EQ(dir.read("ADDRESS.TXT"), database);
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), start);
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-UPD.CNF LARK-UPD.NXT bbs console");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopRequest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace lark::testing
