// LARK-AGE end to end against a setup it would misread: a settings file or
// database whose line ends are line feeds alone (read as one line, the
// database would lose every entry), or a path cut short by the settings
// rules. Each stops with status 1 before the age merge, touching nothing.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ageing/ageing_scenario.h"
#include "support/test_platform.h"

namespace lark::testing {
namespace {

struct GuardCase {
  const char* label;
  std::string config;
  std::string database;
  std::string problem;
};

void PrintTo(const GuardCase& c, std::ostream* out) { *out << c.label; }

const std::string kConfig = crlf({"LARKFILE=ADDRESS.TXT", "AGE=6"});
const std::string kDatabase = kHeader + entries({1, 2, 3});

std::vector<GuardCase> guardCases() {
  return {
      {"SettingsWithLineFeedsAlone", lineFeedsAlone(kConfig), kDatabase,
       "LARK-AGE.CNF has line ends without CR, the first in line 1: convert it with unix2dos -f " +
           asOpened("LARK-AGE.CNF")},
      {"DatabaseWithLineFeedsAlone", kConfig, lineFeedsAlone(kDatabase),
       "ADDRESS.TXT has line ends without CR, the first in line 1: convert it with unix2dos -f " +
           asOpened("ADDRESS.TXT")},
      {"DatabaseWithALineFeedAppended", kConfig, kDatabase + entry(4) + "\n",
       "ADDRESS.TXT has line ends without CR, the first in line 6: convert it with unix2dos -f " +
           asOpened("ADDRESS.TXT")},
      {"DatabaseJoinedAfterItsCtrlZ", kConfig, kDatabase + "\x1a" + entries({4}),
       "ADDRESS.TXT has text after the Ctrl-Z in line 6, which a run never reads: delete that Ctrl-Z, or what "
       "follows it"},
      {"SettingsWithAKeyAfterItsCtrlZ", kConfig + "\x1a" + crlf({"AGE=3"}), kDatabase,
       "LARK-AGE.CNF has AGE= after the Ctrl-Z in line 3, which a run never reads: delete that Ctrl-Z, or what "
       "follows it"},
      {"PathLongerThanAValueHolds", crlf({"LARKFILE=" + std::string(51, 'D'), "AGE=6"}), kDatabase,
       "LARKFILE= in LARK-AGE.CNF is longer than the 50 characters a value holds: use a shorter path"},
      {"PathRunsPastColumn81", crlf({std::string(62, ' ') + "LARKFILE=ADDRESS.TXT", "AGE=6"}), kDatabase,
       "LARKFILE= in LARK-AGE.CNF runs past column 81 of its line: put it nearer the start"},
  };
}

class AgeingGuard : public AgeingRun, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(AgeingGuard, StopsWithStatusOneBeforeTouchingAnyFile) {
  const GuardCase& c = GetParam();
  dir.write("LARK-AGE.CNF", c.config);
  dir.write(kDatabaseName, c.database);
  dir.write("LARK-AGE.DAT", valueLines({1, 0, 0}));
  dir.write("LARK-AGE.SYS", agesFile(1, {0, 9, 2}));
  const auto before = dir.contents();

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, bannerLines() + "*** " + c.problem + "\r\n");
  EXPECT_EQ(result.errors, "LARK-AGE: " + c.problem + kErrorLineEnd);
  EXPECT_EQ(dir.contents(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, AgeingGuard, ::testing::ValuesIn(guardCases()),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace lark::testing
