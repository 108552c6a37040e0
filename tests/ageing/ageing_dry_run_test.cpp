// LARK-AGE --dry-run end to end: the whole run with its whole report, as a
// real run on a twin of the directory gives it, then one line saying that
// nothing changed; and no file created, changed or deleted. The run reads
// back the backup and the merged ages it wrote earlier in the same run.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "ageing/ageing_scenario.h"
#include "shared/run/dry_run_services.h"

namespace lark::testing {
namespace {

const std::string kNote = std::string(kDryRunNote) + "\r\n";

void settings(const ScratchDir& dir) { dir.write("LARK-AGE.CNF", crlf({"LARKFILE=ADDRESS.TXT", "AGE=3"})); }

struct DryRunCase {
  const char* label;
  std::function<void(const ScratchDir&)> layOut;
  int status;          // of the real run
  bool writes = true;  // the real run changes files
};

void PrintTo(const DryRunCase& c, std::ostream* out) { *out << c.label; }

const DryRunCase kCases[] = {
    {"FlagsAndAgesWithDeletions",
     [](const ScratchDir& dir) {
       settings(dir);
       dir.write(kDatabaseName, kHeader + entries({1, 2, 3, 4}));
       dir.write("LARK-AGE.DAT", valueLines({1, 0, 0, 1}));
       dir.write("LARK-AGE.SYS", agesFile(2, {5, 9, 0, 7}));
       dir.write("LARKP.OLD", kHeader + entries({9}));
     },
     0},
    {"FlagsOnlyFirstAgeingRun",
     [](const ScratchDir& dir) {
       settings(dir);
       dir.write(kDatabaseName, kHeader + entries({1, 2}));
       dir.write("LARK-AGE.DAT", valueLines({0, 1}));
     },
     0},
    {"AgesOnly",
     [](const ScratchDir& dir) {
       settings(dir);
       dir.write(kDatabaseName, kHeader + entries({1, 2}));
       dir.write("LARK-AGE.SYS", agesFile(4, {0, 1}));
     },
     0},
    {"NothingToAge",
     [](const ScratchDir& dir) {
       settings(dir);
       dir.write(kDatabaseName, kHeader + entries({1}));
     },
     0, false},
    {"InvalidNumberStops",
     [](const ScratchDir& dir) {
       settings(dir);
       dir.write(kDatabaseName, kHeader + entries({1, 2}));
       dir.write("LARK-AGE.DAT", crlf({"1", "x1"}));
     },
     106, false},
};

class AgeingDryRun : public ::testing::TestWithParam<DryRunCase> {};

TEST_P(AgeingDryRun, ReportsTheWholeRunAndTouchesNothing) {
  const DryRunCase& c = GetParam();
  ScratchDir twin;
  c.layOut(twin);
  ProgramResult real = runProgram(ageingProgram(), twin.path());
  ASSERT_EQ(real.exitStatus, c.status) << real.output;
  ScratchDir dir;
  c.layOut(dir);
  const auto before = dir.contents();
  EXPECT_EQ(twin.contents() != before, c.writes);

  ProgramResult dry = runProgramWith(ageingProgram(), dir.path(), {.arguments = {"--dry-run"}});

  EXPECT_EQ(dry.exitStatus, real.exitStatus);
  EXPECT_EQ(dry.output, real.output + kNote);
  EXPECT_EQ(dry.errors, real.errors);
  EXPECT_EQ(dir.contents(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, AgeingDryRun, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace lark::testing
