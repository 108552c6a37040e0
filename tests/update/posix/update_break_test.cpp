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

class StopRequest : public ::testing::TestWithParam<int> {
 protected:
  const std::string database = crlf({"#***START", "@ QQ1AAA  QQ1AAA.#OLD"});
  const std::string start = "bbs\\MAIL0\\M_000100.MES\r\n";

  // The open of message 101 waits, as the open of a pipe or of a file on a
  // dead network drive waits, until the signal of the test interrupts it;
  // gives the run's exit status.
  int statusOfAStopAtMessage101(const std::string& settings) {
    dir.write("LARK-UPD.CNF", settings);
    dir.write("ADDRESS.TXT", database);
    dir.write("LARK-UPD.NXT", start);
    dir.write("bbs/MAIL1/M_000101.MES", crlf({"R:2 @QQ2BBB.#ADD", "Text"}));
    const std::string waiting = outside.file("waiting");
    pid_t child = startInBackground(updateProgram(), dir.path(), {holdingOpenOf("M_000101.MES", waiting)});
    if (child <= 0 || !waitForFile(waiting, 10000)) return -1;
    return signalUntilExit(child, GetParam(), 1000);
  }

  // Nothing of the run's work reaches a file.
  void expectEveryFileAsItWas() {
    EXPECT_EQ(dir.read("ADDRESS.TXT"), database);
    EXPECT_EQ(dir.read("LARK-UPD.NXT"), start);
    EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-UPD.CNF LARK-UPD.NXT bbs console");
  }

  ScratchDir dir;
  ScratchDir outside;
};

TEST_P(StopRequest, DuringTheWalkEndsWith255AndNoReport) {
  dir.write("bbs/MAIL0/M_000100.MES", crlf({"R:1 @QQ1AAA.#NEW", "Text"}));

  EXPECT_EQ(statusOfAStopAtMessage101(crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\", "AGEOK=OK"})), 255);
  // Everything up to the break is passed on; no "Runtime error" line.
  EXPECT_EQ(dir.read("console"),
            bannerLines() + joinLines(loadingLines(1)) +
                crlf({"*** Starting at Message bbs\\MAIL0\\M_000100.MES", "*** Scanning Headers and Updating Database",
                      "QQ1AAA.#OLD  Updated to: QQ1AAA.#NEW"}));
  expectEveryFileAsItWas();
}

// A message whose routing line never ends is read to its 64 KiB and left:
// the walk reaches the next message, where the stop still ends it at once.
TEST_P(StopRequest, AfterAMessageWithoutEndEndsWith255AndNoReport) {
  dir.write("bbs/MAIL0/M_000100.MES", "R:1 @QQ1AAA.#NEW");
  if (truncate(dir.file("bbs/MAIL0/M_000100.MES").c_str(), 1LL << 40) != 0) GTEST_SKIP() << "no sparse terabyte here";

  EXPECT_EQ(statusOfAStopAtMessage101(crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\"})), 255);
  EXPECT_EQ(dir.read("console"),
            bannerLines() + joinLines(loadingLines(1)) +
                crlf({"*** Starting at Message bbs\\MAIL0\\M_000100.MES", "*** Scanning Headers and Updating Database",
                      "*** Only the first 65536 bytes of bbs\\MAIL0\\M_000100.MES are read"}));
  expectEveryFileAsItWas();
}

INSTANTIATE_TEST_SUITE_P(Signals, StopRequest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace lark::testing
