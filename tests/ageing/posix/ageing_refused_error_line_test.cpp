// LARK-AGE end to end with a call refused by the system (through the
// preload library): the line on standard error gives the reason, then the
// step, the file or the pair of files.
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
    ::testing::Values(RefusalCase{"BackupAtTheHeader",
                                  // the second open: the first looks at what stands there
                                  {RefusedCall::Open, "LARKP.OLD", EACCES, 2},
                                  5,
                                  "access denied: cannot open LARKP.OLD (./LARKP.OLD) (code 5)"},
                      RefusalCase{"FlagsDiskFailing",
                                  {RefusedCall::Open, "LARK-AGE.DAT", EIO, 1},
                                  162,
                                  "general failure: cannot open LARK-AGE.DAT (./LARK-AGE.DAT) (code 162)"},
                      // The database and the ages are put in place as one step, through
                      // the journal: the line names the system call that failed.
                      RefusalCase{
                          "JointReplacement",
                          {RefusedCall::Rename, kDatabaseName, EIO, 1},
                          162,
                          "rename failed: Input/output error (EIO): cannot finish writing ADDRESS.TXT (./ADDRESS.TXT), "
                          "named by LARKFILE= in LARK-AGE.CNF and LARK-AGE.SYS (./LARK-AGE.SYS) (code 162)"},
                      RefusalCase{"ScratchFileKept",
                                  {RefusedCall::Unlink, "LARK-AGE.NEW", EACCES, 1},
                                  5,
                                  "access denied: cannot delete LARK-AGE.NEW (./LARK-AGE.NEW) (code 5)"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace lark::testing
