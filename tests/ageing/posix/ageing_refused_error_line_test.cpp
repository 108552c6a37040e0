// LARK-AGE end to end with a call refused by the system (through the
// preload library): the line on standard error names the step, the file or
// the pair of files, and the reason.
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "ageing/ageing_scenario.h"
#include "support/posix/refused_call.h"

namespace lark::testing {
namespace {

struct RefusalCase {
  const char* label;
  CallRefusal refusal;
  int code;
  std::string error;  // after "LARK-AGE: "
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.label; }

class RefusedErrorLine : public AgeingRun, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedErrorLine, NamesTheStepTheFilesAndTheReason) {
  const RefusalCase& c = GetParam();
  writeConfig(6);
  dir.write(kDatabaseName, kHeader + entries({1, 2}));
  dir.write("LARKP.OLD", kHeader + entries({1}));
  dir.write("LARK-AGE.DAT", valueLines({1, 0}));
  dir.write("LARK-AGE.SYS", agesFile(1, {0, 3}));

  ProgramResult result = runRefusing(ageingProgram(), dir.path(), c.refusal);

  EXPECT_EQ(result.exitStatus, c.code);
  EXPECT_EQ(result.errors, "LARK-AGE: " + c.error + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedErrorLine,
    ::testing::Values(
        RefusalCase{"BackupAtTheHeader",
                    {RefusedCall::Open, "LARKP.OLD", EACCES, 1},
                    5,
                    "cannot open LARKP.OLD (./LARKP.OLD): access denied (code 5)"},
        RefusalCase{"FlagsDiskFailing",
                    {RefusedCall::Open, "LARK-AGE.DAT", EIO, 1},
                    162,
                    "cannot open LARK-AGE.DAT (./LARK-AGE.DAT): general failure (code 162)"},
        // The database and the ages are put in place as one step.
        RefusalCase{"JointReplacement",
                    {RefusedCall::Rename, kDatabaseName, EIO, 1},
                    162,
                    "cannot finish writing ADDRESS.TXT (./ADDRESS.TXT) and LARK-AGE.SYS (./LARK-AGE.SYS): general "
                    "failure (code 162)"},
        RefusalCase{"ScratchFileKept",
                    {RefusedCall::Unlink, "LARK-AGE.NEW", EACCES, 1},
                    5,
                    "cannot delete LARK-AGE.NEW (./LARK-AGE.NEW): access denied (code 5)"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace lark::testing
