// LARK-AGE end to end: a stop request (Ctrl-C, SIGTERM, SIGHUP) that comes
// while a rewrite is pending and the program waits in an open removes the
// temporary file and ends at once with status 255 and no report, every file
// as it was.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "ageing/ageing_scenario.h"
#include "support/posix/background_run.h"
#include "support/posix/refused_call.h"

namespace lark::testing {
namespace {

class AgeingStopRequest : public AgeingRun, public ::testing::WithParamInterface<int> {};

TEST_P(AgeingStopRequest, WhileTheNewAgesArePendingLeavesNoTemporary) {
  writeConfig(6);
  const std::string database = kHeader + entries({1, 2});
  const std::string ages = agesFile(1, {0, 3});
  const std::string flags = valueLines({1, 0});
  dir.write(kDatabaseName, database);
  dir.write("LARK-AGE.SYS", ages);
  dir.write("LARK-AGE.DAT", flags);
  // The merge has started the new ages file and waits in the open of the
  // flags until the signal interrupts it.
  ScratchDir outside;
  const std::string waiting = outside.file("waiting");
  pid_t child = startInBackground(ageingProgram(), dir.path(), {holdingOpenOf("LARK-AGE.DAT", waiting)});
  ASSERT_GT(child, 0);
  ASSERT_TRUE(waitForFile(waiting, 10000));
  const std::string pending = dir.listing();
  ASSERT_NE(pending.find("LARK-AGE.NEW.LARK-TMP."), std::string::npos) << pending;

  EXPECT_EQ(signalUntilExit(child, GetParam(), 1000), 255);
  EXPECT_EQ(dir.read("console"), mergeLines());
  EXPECT_EQ(dir.read(kDatabaseName), database);
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), ages);
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), flags);
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-AGE.CNF LARK-AGE.DAT LARK-AGE.SYS console");
}

INSTANTIATE_TEST_SUITE_P(Signals, AgeingStopRequest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace lark::testing
