// LARK-UPD end to end: an error stop keeps its report line on standard
// output and says on standard error what is wrong, what it was doing, the
// file as the settings name it and as it was opened, and the setting.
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
     "file not found: cannot open LARK-UPD.CNF (" + asOpened("LARK-UPD.CNF") + ") (code 2)"},
    // The walk reads a message whose directory is missing: the read stops
    // with 104, and the line leads with why the file is not open, naming
    // the setting the path comes from.
    {"MailSubdirectoryMissing",
     [](const ScratchDir& dir) {
       dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=box\\"}));
       dir.write("box/MAIL0/M_000100.MES", crlf({"R:1 @QQ1AAA.#A", "Text"}));
     },
     104,
     "path not found: cannot read box\\MAIL1\\M_000101.MES (" + asOpened("box\\MAIL1\\M_000101.MES") +
         "), named by BBSMAILDIR= in LARK-UPD.CNF (code 104, as its open failed with code 3)"},
    // The start message is the one LARK-UPD.NXT names.
    {"StartMessageMissing",
     [](const ScratchDir& dir) {
       dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=box\\"}));
       dir.write("LARK-UPD.NXT", crlf({"box\\MAIL5\\M_000105.MES"}));
       dir.makeDir("box/MAIL0");
     },
     104,
     "path not found: cannot read box\\MAIL5\\M_000105.MES (" + asOpened("box\\MAIL5\\M_000105.MES") +
         "), named by LARK-UPD.NXT (code 104, as its open failed with code 3)"},
    {"DatabaseIsADirectory",
     [](const ScratchDir& dir) {
       dir.write("LARK-UPD.CNF", crlf({"LARKFILE=bbs", "BBSMAILDIR=bbs\\"}));
     },
     104,
#ifdef _WIN32
     "access denied: cannot read bbs (" + asOpened("bbs") +
#else
     "a directory, not a file: cannot read bbs (" + asOpened("bbs") +
#endif
         "), named by LARKFILE= in LARK-UPD.CNF (code 104, as its open failed with code 5)"},
#ifndef _WIN32
    // A drive letter left over from DOS: this system takes "C:" for a
    // directory of that name, and the line says so.
    {"DriveLetterInTheDatabasePath",
     [](const ScratchDir& dir) {
       dir.write("LARK-UPD.CNF", crlf({"LARKFILE=C:\\BBS\\ADDRESS.TXT", "BBSMAILDIR=bbs\\"}));
     },
     104,
     "path not found: cannot read C:\\BBS\\ADDRESS.TXT (./C:/BBS/ADDRESS.TXT), named by LARKFILE= in "
     "LARK-UPD.CNF - \"C:\" is a DOS drive letter, which this system does not have: write the path as it is on "
     "this system (code 104, as its open failed with code 3)"},
    {"NetworkShareAsTheMailDirectory",
     [](const ScratchDir& dir) {
       dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=\\\\BBSPC\\MAIL\\"}));
     },
     104,
     "path not found: cannot read \\\\BBSPC\\MAIL\\MAIL0\\M_000100.MES (//BBSPC/MAIL/MAIL0/M_000100.MES), "
     "named by LARK-UPD.NXT - \"\\\\BBSPC\" names a DOS network share: mount it, and write the path as it is "
     "on this system (code 104, as its open failed with code 3)"},
#endif
};

TEST_P(ErrorLine, LeadsWithTheCauseAndNamesTheFileAndTheSetting) {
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
