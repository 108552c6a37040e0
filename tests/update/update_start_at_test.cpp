// End-to-end: --start-at=N writes LARK-UPD.NXT for message N under the
// BBSMAILDIR= of the settings, in the form the walk writes, says whether
// that message is there, and does nothing else; the next run starts there.
// A number that is not one is a usage error with nothing touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shared/run/dry_run_services.h"
#include "support/test_platform.h"
#include "update/update_scenario.h"

namespace lark::testing {
namespace {

using StartAt = UpdateProgramTest;

std::string startAtReport(const std::string& path, const std::string& state) {
  return crlf({"*** Read Config File.",
               "*** Start message " + path + " (number " + path.substr(path.size() - 10, 6) + "): " + state,
               "*** LARK-UPD.NXT holds " + path + ": the next run starts there"});
}

const std::string kThere = "there";
const std::string kNotThere = "not there yet, so a run scans no message until it arrives";

// A tree moved from DOS: its LARK-UPD.NXT names the old drive, which no
// run opens; --start-at puts the start in this setup's form, and the walk
// goes on from there as if the tree had never moved.
TEST_F(StartAt, MovesTheStartAndTheWalkGoesOnThere) {
  configure(AgeOk::Off);
  dir.write("LARK-UPD.NXT", crlf({"C:\\BBS\\MAIL0\\M_004500.MES"}));
  for (int number : {4500, 4501, 4502}) message(number, addingMessage(number));
  ASSERT_EQ(run().exitStatus, 1);
  const auto before = dir.contents();

  ProgramResult moved = run({"--start-at=4500"});

  EXPECT_EQ(moved.exitStatus, 0);
  EXPECT_EQ(moved.output, startAtReport(shownPath(4500), kThere));
  EXPECT_EQ(moved.errors, "");
  auto expected = before;
  expected["LARK-UPD.NXT"] = crlf({shownPath(4500)});
  EXPECT_EQ(dir.contents(), expected);

  ProgramResult walked = run();

  EXPECT_EQ(walked.exitStatus, 0);
  EXPECT_EQ(walked.output, completeReport({.start = shownPath(4500),
                                           .scanning = {addedLine(4500), addedLine(4501), addedLine(4502)},
                                           .last = shownPath(4503),
                                           .total = 3,
                                           .added = 3}));
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({shownPath(4503)}));
}

// Past a gap: the walk stops at the missing message and names the later
// one; --start-at there lets the next run read it.
TEST_F(StartAt, GetsPastAGap) {
  configure(AgeOk::Off);
  startAt(100);
  message(100, addingMessage(100));
  message(105, addingMessage(105));
  ASSERT_EQ(run().output, completeReport({.start = shownPath(100),
                                          .scanning = {addedLine(100)},
                                          .last = shownPath(101),
                                          .gap = shownPath(105),
                                          .total = 1,
                                          .added = 1}));

  ASSERT_EQ(run({"--start-at=105"}).exitStatus, 0);
  ProgramResult walked = run();

  EXPECT_EQ(walked.output, completeReport({.loading = loadingLines(1),
                                           .start = shownPath(105),
                                           .scanning = {addedLine(105)},
                                           .last = shownPath(106),
                                           .total = 2,
                                           .added = 1}));
}

// The path is BBSMAILDIR= as written, MAIL and the last digit, \M_, the
// number in six digits, .MES, whichever way the number is written.
struct NumberCase {
  const char* label;
  const char* mailDir;
  const char* tree;  // where its MAIL0 to MAIL9 are
  const char* argument;
  const char* path;
};

class StartAtNumber : public StartAt, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(StartAtNumber, WritesThePathTheWalkBuilds) {
  const NumberCase& c = GetParam();
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", std::string("BBSMAILDIR=") + c.mailDir}));
  makeMailDirectories(c.tree);

  ProgramResult result = run({c.argument});

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, startAtReport(c.path, kNotThere));
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({c.path}));
  EXPECT_FALSE(dir.exists("ADDRESS.TXT"));
  EXPECT_FALSE(dir.exists("LARKP.OLD"));
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, StartAtNumber,
    ::testing::Values(NumberCase{"FourDigits", "bbs\\", "bbs/", "--start-at=4513", "bbs\\MAIL3\\M_004513.MES"},
                      NumberCase{"LeadingZeros", "bbs\\", "bbs/", "--start-at=004513", "bbs\\MAIL3\\M_004513.MES"},
                      NumberCase{"Zero", "bbs\\", "bbs/", "--start-at=0", "bbs\\MAIL0\\M_000000.MES"},
                      NumberCase{"Highest", "bbs\\", "bbs/", "--start-at=999999", "bbs\\MAIL9\\M_999999.MES"},
                      NumberCase{"MailDirAsWritten", "./BBS/", "BBS/", "--start-at=132", "./BBS/MAIL2\\M_000132.MES"},
                      NumberCase{"EmptyMailDir", "", "", "--start-at=7", "MAIL7\\M_000007.MES"}),
    [](const auto& info) { return std::string(info.param.label); });

// What the next run finds at its start, opened as the walk opens it.
TEST_F(StartAt, SaysWhatTheNextRunFindsThere) {
  configure(AgeOk::Off);
  message(101, addingMessage(101));
  std::filesystem::remove(dir.file("bbs/MAIL3"));

  EXPECT_EQ(run({"--start-at=101"}).output, startAtReport(shownPath(101), kThere));
  EXPECT_EQ(run({"--start-at=102"}).output, startAtReport(shownPath(102), kNotThere));
  ProgramResult noDirectory = run({"--start-at=103"});

  EXPECT_EQ(noDirectory.exitStatus, 0);
  EXPECT_EQ(noDirectory.output, startAtReport(shownPath(103),
                                              "cannot be opened: path not found (code 3), so a run "
                                              "stops there with code 104"));
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({shownPath(103)}));
}

TEST_F(StartAt, DryRunShowsTheReportAndWritesNothing) {
  configure(AgeOk::Off);
  startAt(100);
  const auto before = dir.contents();

  ProgramResult result = run({"--dry-run", "--start-at=4513"});

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, startAtReport(shownPath(4513), kNotThere) + std::string(kDryRunNote) + "\r\n");
  EXPECT_EQ(dir.contents(), before);
}

// Settings a run could not use stop it as they stop a run.
TEST_F(StartAt, UnusableSettingsStopItWithNothingWritten) {
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT"}));
  const auto before = dir.contents();

  ProgramResult result = run({"--start-at=5"});

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, crlf({"*** Read Config File.", "*** BBSMAILDIR= not found in LARK-UPD.CNF"}));
  EXPECT_EQ(dir.contents(), before);
}

// Each a usage error: status 1, one line on standard error, nothing read or
// written. LARK-AGE walks no messages and has no such option.
struct RefusedCase {
  const char* label;
  std::vector<std::string> arguments;
  std::string problem;
};

class StartAtRefused : public StartAt, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(StartAtRefused, IsAUsageError) {
  const RefusedCase& c = GetParam();
  configure(AgeOk::Off);
  startAt(100);
  const auto before = dir.contents();

  ProgramResult result = run(c.arguments);

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, "LARK-UPD: " + c.problem + " (LARK-UPD --help lists the options)" + kErrorLineEnd);
  EXPECT_EQ(dir.contents(), before);
}

std::string notANumber(const std::string& given) {
  return "--start-at needs a message number from 0 to 999999, not '" + given + "'";
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, StartAtRefused,
    ::testing::Values(RefusedCase{"Letters", {"--start-at=abc"}, notANumber("abc")},
                      RefusedCase{"Negative", {"--start-at=-1"}, notANumber("-1")},
                      RefusedCase{"Signed", {"--start-at=+5"}, notANumber("+5")},
                      RefusedCase{"SevenDigits", {"--start-at=1000000"}, notANumber("1000000")},
                      RefusedCase{"Blank", {"--start-at", "12 "}, notANumber("12 ")},
                      RefusedCase{"Empty", {"--start-at="}, notANumber("")},
                      RefusedCase{"Missing", {"--start-at"}, "option '--start-at' needs a message number"},
                      RefusedCase{"Twice", {"--start-at=1", "--start-at=2"}, "--start-at is given twice"},
                      RefusedCase{"WithCheck",
                                  {"--check", "--start-at=1"},
                                  "--start-at and --check cannot be given "
                                  "together"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(StartAt, IsNoOptionOfLarkAge) {
  dir.write("LARK-AGE.CNF", crlf({"LARKFILE=ADDRESS.TXT", "AGE=6"}));
  const auto before = dir.contents();

  ProgramResult result = runProgramWith(ageingProgram(), dir.path(), {.arguments = {"--start-at=5"}});

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errors,
            std::string("LARK-AGE: invalid option '--start-at=5' (LARK-AGE --help lists the options)") + kErrorLineEnd);
  EXPECT_EQ(dir.contents(), before);
}

}  // namespace
}  // namespace lark::testing
