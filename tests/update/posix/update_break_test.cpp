// LARK-UPD end to end: Ctrl-C (SIGINT), a service manager's stop (SIGTERM)
// or a closed terminal (SIGHUP) while the walk waits in the open of a
// message file ends the run at once with status 255 and no report, every
// file as it was; also after a message that never ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "support/posix/background_run.h"
#include "support/posix/refused_call.h"
#include "support/scratch_dir.h"
#include "update/update_scenario.h"

namespace lark::testing {
namespace {

class StopRequest : public ::testing::TestWithParam<int> {};

TEST_P(StopRequest, DuringTheWalkEndsWith255AndNoReport) {
  ScratchDir dir;
  ScratchDir outside;
  const std::string database = crlf({"#***START", "@ QQ1AAA  QQ1AAA.#OLD"});
  const std::string start = "bbs\\MAIL0\\M_000100.MES\r\n";
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\", "AGEOK=OK"}));
  dir.write("ADDRESS.TXT", database);
  dir.write("LARK-UPD.NXT", start);
  dir.write("bbs/MAIL0/M_000100.MES", crlf({"R:1 @QQ1AAA.#NEW", "Text"}));
  dir.write("bbs/MAIL1/M_000101.MES", crlf({"R:2 @QQ2BBB.#ADD", "Text"}));
  // The open of the next message waits, as the open of a pipe or of a file
  // on a dead network drive waits, until the signal interrupts it.
  const std::string waiting = outside.file("waiting");
  pid_t child = startInBackground(updateProgram(), dir.path(), {holdingOpenOf("M_000101.MES", waiting)});
  ASSERT_GT(child, 0);
  ASSERT_TRUE(waitForFile(waiting, 10000));

  EXPECT_EQ(signalUntilExit(child, GetParam(), 1000), 255);
  // Everything up to the break is passed on; no "Runtime error" line.
  EXPECT_EQ(dir.read("console"),
            bannerLines() + joinLines(loadingLines(1)) +
                crlf({"*** Starting at Message bbs\\MAIL0\\M_000100.MES", "*** Scanning Headers and Updating Database",
                      "QQ1AAA.#OLD  Updated to: QQ1AAA.#NEW"}));
  EXPECT_EQ(dir.read("ADDRESS.TXT"), database);
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), start);
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-UPD.CNF LARK-UPD.NXT bbs console");
}

// A message whose routing line never ends is read to its 64 KiB and left:
// the walk reaches the next message, where the stop still ends it at once.
TEST_P(StopRequest, AfterAMessageWithoutEndEndsWith255AndNoReport) {
  ScratchDir dir;
  ScratchDir outside;
  const std::string database = crlf({"#***START", "@ QQ1AAA  QQ1AAA.#OLD"});
  const std::string start = "bbs\\MAIL0\\M_000100.MES\r\n";
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\"}));
  dir.write("ADDRESS.TXT", database);
  dir.write("LARK-UPD.NXT", start);
  dir.write("bbs/MAIL0/M_000100.MES", "R:1 @QQ1AAA.#NEW");
  if (truncate(dir.file("bbs/MAIL0/M_000100.MES").c_str(), 1LL << 40) != 0) GTEST_SKIP() << "no sparse terabyte here";
  dir.write("bbs/MAIL1/M_000101.MES", crlf({"R:2 @QQ2BBB.#ADD", "Text"}));
  const std::string waiting = outside.file("waiting");
  pid_t child = startInBackground(updateProgram(), dir.path(), {holdingOpenOf("M_000101.MES", waiting)});
  ASSERT_GT(child, 0);
  ASSERT_TRUE(waitForFile(waiting, 10000));

  EXPECT_EQ(signalUntilExit(child, GetParam(), 1000), 255);
  EXPECT_EQ(dir.read("console"),
            bannerLines() + joinLines(loadingLines(1)) +
                crlf({"*** Starting at Message bbs\\MAIL0\\M_000100.MES", "*** Scanning Headers and Updating Database",
                      "*** Only the first 65536 bytes of bbs\\MAIL0\\M_000100.MES are read"}));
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
