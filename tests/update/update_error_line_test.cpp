// LARK-UPD end to end: an error stop keeps its report line on standard
// output and says on standard error what it was doing, with the file as
// the settings name it and as it was opened, and why.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "support/test_platform.h"
#include "update/update_scenario.h"

namespace lark::testing {
namespace {

struct ErrorLineCase {
  const char* label;
  std::function<void(const ScratchDir&)> layOut;
  int code;
  std::string error;  // after "LARK-UPD: "
};

void PrintTo(const ErrorLineCase& c, std::ostream* out) { *out << c.label; }

class ErrorLine : public UpdateProgramTest, public ::testing::WithParamInterface<ErrorLineCase> {};

const ErrorLineCase kCases[] = {
    {"SettingsMissing", [](const ScratchDir& /*dir*/) {}, 2,
     "cannot open LARK-UPD.CNF (" + asOpened("LARK-UPD.CNF") + "): file not found (code 2)"},
    // The walk reads a message whose directory is missing: the read stops
    // with 104, and the line says why the file is not open.
    {"MailSubdirectoryMissing",
     [](const ScratchDir& dir) {
       dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=box\\"}));
       dir.write("box/MAIL0/M_000100.MES", crlf({"R:1 @QQ1AAA.#A", "Text"}));
     },
     104,
     "cannot read box\\MAIL1\\M_000101.MES (" + asOpened("box\\MAIL1\\M_000101.MES") +
         "): file not open for reading (code 104), as its open failed: path not found (code 3)"},
    {"DatabaseIsADirectory",
     [](const ScratchDir& dir) {
       dir.write("LARK-UPD.CNF", crlf({"LARKFILE=bbs", "BBSMAILDIR=bbs\\"}));
     },
     104,
     "cannot read bbs (" + asOpened("bbs") +
         "): file not open for reading (code 104), as its open failed: access denied (code 5)"},
};

TEST_P(ErrorLine, NamesTheStepTheFileAndTheReason) {
  const ErrorLineCase& c = GetParam();
  c.layOut(dir);

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, c.code);
  // The report line on standard output is the last line, as ever.
  std::string report = "Runtime error " + std::to_string(c.code) + " at ";
  if (c.code < 100) report.insert(14, c.code < 10 ? "00" : "0");
  const std::size_t at = result.output.rfind(report);
  ASSERT_NE(at, std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("\r\n", at), result.output.size() - 2);
  EXPECT_EQ(result.errors, "LARK-UPD: " + c.error + kErrorLineEnd);
}

INSTANTIATE_TEST_SUITE_P(Cases, ErrorLine, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace lark::testing
