// LARK-AGE end to end: a stop request (Ctrl-C, SIGTERM, SIGHUP) that comes
// while a rewrite is pending removes the temporary file and ends with
// status 255 and no report, every file as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "ageing/ageing_scenario.h"
#include "support/background_run.h"

namespace lark::testing {
namespace {

class AgeingStopRequest : public AgeingRun, public ::testing::WithParamInterface<int> {};

TEST_P(AgeingStopRequest, WhileTheNewAgesArePendingLeavesNoTemporary) {
  writeConfig(6);
  const std::string database = kHeader + entries({1, 2});
  const std::string ages = agesFile(1, {0, 3});
  dir.write(kDatabaseName, database);
  dir.write("LARK-AGE.SYS", ages);
  // The flags are a pipe: the merge has started the new ages file and waits
  // in the open of the flags until the test writes to it.
  ASSERT_EQ(mkfifo(dir.file("LARK-AGE.DAT").c_str(), 0600), 0);

  pid_t child = startInBackground(ageingProgram(), dir.path());
  ASSERT_GT(child, 0);
  int writer = open(dir.file("LARK-AGE.DAT").c_str(), O_WRONLY);  // waits for the program
  ASSERT_GE(writer, 0);
  const std::string pending = dir.listing();
  ASSERT_NE(pending.find("LARK-AGE.NEW.LARK-TMP."), std::string::npos) << pending;
  ASSERT_EQ(kill(child, GetParam()), 0);
  const std::string flags = valueLines({1, 0});
  ASSERT_EQ(write(writer, flags.data(), flags.size()), static_cast<ssize_t>(flags.size()));
  close(writer);

  EXPECT_EQ(exitStatusOf(child), 255);
  EXPECT_EQ(dir.read("console"), mergeLines());
  EXPECT_EQ(dir.read(kDatabaseName), database);
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), ages);
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-AGE.CNF LARK-AGE.DAT LARK-AGE.SYS console");
}

INSTANTIATE_TEST_SUITE_P(Signals, AgeingStopRequest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace lark::testing
