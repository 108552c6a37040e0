// LARK-UPD end to end against input that would make it lose data or report
// success on a broken setup: paths cut short by the settings rules, files
// whose line ends are line feeds alone, routing lines without a call, and a
// database without a start marker.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/test_platform.h"
#include "update/update_scenario.h"

namespace lark::testing {
namespace {

const std::string kDatabase = crlf({"Our BBSs", "#***START", "@ QQ1AAA  QQ1AAA.#A"});

// Each guard: the files as laid down, then the lines after "*** Read
// Config File."; the run ends with status 1, says the same on standard
// error, and leaves every file as it was.
struct GuardCase {
  const char* label;
  std::string config;
  std::string database;
  std::string next;  // "LARK-UPD.NXT", empty for none
  std::vector<std::string> problems;
};

void PrintTo(const GuardCase& c, std::ostream* out) { *out << c.label; }

const std::string kConfig = crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\", "AGEOK=OK"});
const std::string kLongName = std::string(47, 'D') + ".TXT";  // 51 characters
const std::string kTooLong =
    "LARKFILE= in LARK-UPD.CNF is longer than the 50 characters a value holds: use a shorter path";
const std::string kPastLineEnd = "LARKFILE= in LARK-UPD.CNF runs past column 81 of its line: put it nearer the start";

std::string convertHint(const std::string& name, int line = 1) {
  return name + " has line ends without CR, the first in line " + std::to_string(line) +
         ": convert it with unix2dos -f " + asOpened(name);
}

std::vector<GuardCase> guardCases() {
  return {
      {"SettingsWithLineFeedsAlone", lineFeedsAlone(kConfig), kDatabase, "", {convertHint("LARK-UPD.CNF")}},
      {"DatabaseWithLineFeedsAlone", kConfig, lineFeedsAlone(kDatabase), "", {convertHint("ADDRESS.TXT")}},
      // The first line end decides, also when CR LF ends later lines.
      {"DatabaseWithLineFeedFirst", kConfig, "Our BBSs\n" + crlf({"#***START"}), "", {convertHint("ADDRESS.TXT")}},
      {"StartFileWithLineFeedAlone", kConfig, kDatabase, "bbs\\MAIL0\\M_000100.MES\n", {convertHint("LARK-UPD.NXT")}},
      {"DatabaseAndStartFileBoth",
       kConfig,
       lineFeedsAlone(kDatabase),
       "bbs\\MAIL0\\M_000100.MES\n",
       {convertHint("ADDRESS.TXT"), convertHint("LARK-UPD.NXT")}},
      // An entry appended with echo, twice: the first line end without CR
      // is named, whatever the lines before it end with.
      {"DatabaseWithLineFeedsAppended",
       kConfig,
       kDatabase + "@ QQ0ADD  QQ0ADD.#N\n@ QQ0ADE  QQ0ADE.#N\n",
       "",
       {convertHint("ADDRESS.TXT", 4)}},
      // DOS files joined with cat: the first one's Ctrl-Z would hide the
      // second one's entries from every run.
      {"DatabaseJoinedAfterItsCtrlZ",
       kConfig,
       kDatabase + "\x1a" + crlf({"@ QQ0ADD  QQ0ADD.#N"}),
       "",
       {"ADDRESS.TXT has text after the Ctrl-Z in line 4, which a run never reads: delete that Ctrl-Z, or what "
        "follows it"}},
      {"DatabaseWithBoth",
       kConfig,
       "Our BBSs\n#***START\r\n\x1a@ QQ0ADD  QQ0ADD.#N",
       "",
       {convertHint("ADDRESS.TXT"),
        "ADDRESS.TXT has text after the Ctrl-Z in line 2, which a run never reads: "
        "delete that Ctrl-Z, or what follows it"}},
      {"StartFileWithTextAfterItsCtrlZ",
       kConfig,
       kDatabase,
       "bbs\\MAIL0\\M_000100.MES\r\n\x1a" + crlf({"bbs\\MAIL0\\M_000120.MES"}),
       {"LARK-UPD.NXT has text after the Ctrl-Z in line 2, which a run never reads: delete that Ctrl-Z, or what "
        "follows it"}},
      // A setting appended after the Ctrl-Z with >> would be read by no run.
      {"SettingsWithAKeyAfterItsCtrlZ",
       kConfig + "\x1a" + crlf({"AGEOK=NO"}),
       kDatabase,
       "",
       {"LARK-UPD.CNF has AGEOK= after the Ctrl-Z in line 4, which a run never reads: delete that Ctrl-Z, or what "
        "follows it"}},
      {"PathLongerThanAValueHolds", crlf({"LARKFILE=" + kLongName, "BBSMAILDIR=bbs\\"}), kDatabase, "", {kTooLong}},
      {"PathRunsPastColumn81",
       crlf({std::string(61, ';') + " LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\"}),
       kDatabase,
       "",
       {kPastLineEnd}},
      {"MailDirLongerThanAValueHolds",
       crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=" + std::string(51, 'm') + "\\"}),
       kDatabase,
       "",
       {"BBSMAILDIR= in LARK-UPD.CNF is longer than the 50 characters a value holds: use a shorter path"}},
      {"CutPathAndMissingMailDir",
       crlf({"LARKFILE=" + kLongName}),
       kDatabase,
       "",
       {kTooLong, "BBSMAILDIR= not found in LARK-UPD.CNF"}},
      // The last line holding a key decides, also when it is the cut one.
      {"LastPathLineIsCut",
       crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\", "LARKFILE=" + kLongName}),
       kDatabase,
       "",
       {kTooLong}},
  };
}

class Guard : public UpdateProgramTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(Guard, StopsWithStatusOneBeforeTouchingAnyFile) {
  const GuardCase& c = GetParam();
  dir.write("LARK-UPD.CNF", c.config);
  database(c.database);
  if (!c.next.empty()) dir.write("LARK-UPD.NXT", c.next);
  message(100, crlf({"R:1 @QQ2BBB.#B", "Text"}));
  const auto before = dir.contents();

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 1);
  std::string console = bannerLines();
  std::string errors;
  for (const std::string& problem : c.problems) {
    console += "*** " + problem + "\r\n";
    errors += "LARK-UPD: " + problem + kErrorLineEnd;
  }
  EXPECT_EQ(result.output, console);
  EXPECT_EQ(result.errors, errors);
  EXPECT_EQ(dir.contents(), before);
#ifndef _WIN32
  // Where both streams reach one file, as in a job's log or mail, each
  // error line follows the console line it repeats, both whole.
  std::string joined = bannerLines();
  for (const std::string& problem : c.problems) {
    joined.append("*** ").append(problem).append("\r\n").append("LARK-UPD: ").append(problem).append(kErrorLineEnd);
  }
  EXPECT_EQ(runProgramWith(updateProgram(), dir.path(), {.oneStream = true}).output, joined);
#endif
}

INSTANTIATE_TEST_SUITE_P(Cases, Guard, ::testing::ValuesIn(guardCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// A start path must name a message of this setup: BBSMAILDIR= as written
// (letters in either case), "MAIL" and the number's last digit, "\M_", six
// digits, ".MES". Any other path is not opened: the run stops with status 1
// after loading, says so on the console and standard error, and leaves
// every file as it was. A path of the form runs as before.
struct StartPathCase {
  const char* label;
  std::string mailDir;  // the BBSMAILDIR= value
  std::string next;     // the first line of "LARK-UPD.NXT"
  bool accepted;
};

void PrintTo(const StartPathCase& c, std::ostream* out) { *out << c.label; }

const StartPathCase kStartPaths[] = {
    // Written by another user who can write the working directory.
    {"AbsolutePathOutside", "bbs\\", "/root/p/M_000100.MES", false},
    {"DotDotAfterTheMailDir", "bbs\\", "bbs\\..\\MAIL0\\M_000100.MES", false},
    // BBSMAILDIR= respelled after the path was written.
    {"RespelledMailDir", "./bbs/", "bbs\\MAIL0\\M_000100.MES", false},
    {"FiveDigitNumber", "bbs\\", "bbs\\MAIL0\\M_00100.MES", false},
    {"WrongLastDigit", "bbs\\", "bbs\\MAIL3\\M_000104.MES", false},
    {"NonDigitNumber", "bbs\\", "bbs\\MAIL1\\M_2\\M_01.MES", false},
    {"ExtraAfterMes", "bbs\\", "bbs\\MAIL0\\M_000100.MESX", false},
    {"LowerCaseLetters", "bbs\\", "bbs\\mail0\\m_000100.mes", true},
    {"MailDirInOtherCase", "BBS\\", "bbs\\MAIL0\\M_000100.MES", true},
};

class StartPath : public UpdateProgramTest, public ::testing::WithParamInterface<StartPathCase> {};

TEST_P(StartPath, OnlyAMessageOfThisSetupIsOpened) {
  const StartPathCase& c = GetParam();
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=" + c.mailDir}));
  database(kDatabase);
  dir.write("LARK-UPD.NXT", crlf({c.next}));
  message(100, crlf({"R:1 @QQ2BBB.#B", "Text"}));
  const auto before = dir.contents();

  ProgramResult result = run();

  const std::string loaded = bannerLines() + joinLines(loadingLines(1));
  if (c.accepted) {
    // The message is opened by the path as read; the next path is built
    // from BBSMAILDIR= as written.
    const std::string last = c.mailDir + "MAIL1\\M_000101.MES";
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.output, completeReport({.loading = loadingLines(1),
                                             .start = c.next,
                                             .scanning = {"QQ2BBB.#B Added to Database."},
                                             .last = last,
                                             .total = 2,
                                             .added = 1}));
    EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({last}));
    return;
  }
  const std::string problem = "LARK-UPD.NXT holds \"" + c.next + "\", not a message of this setup (" + c.mailDir +
                              "MAILn\\M_nnnnnn.MES): set the next message with LARK-UPD --start-at=N";
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, loaded + "*** " + problem + "\r\n");
  EXPECT_EQ(result.errors, "LARK-UPD: " + problem + kErrorLineEnd);
  EXPECT_EQ(dir.contents(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartPath, ::testing::ValuesIn(kStartPaths),
                         [](const auto& info) { return std::string(info.param.label); });

using MissingDatabase = UpdateProgramTest;

// The database moved away or misnamed, its backup full of entries: no
// fresh start, which would replace that backup at the next run.
TEST_F(MissingDatabase, WithEntryLinesInItsBackupStopsTheRun) {
  dir.write("LARK-UPD.CNF", kConfig);
  dir.write("LARKP.OLD", kDatabase + crlf({"@ QQ2BBB  QQ2BBB.#B"}));
  message(100, crlf({"R:1 @QQ3CCC.#C", "Text"}));
  const auto before = dir.contents();

  ProgramResult result = run();

  const std::string problem =
      "ADDRESS.TXT is not there, but LARKP.OLD holds 2 entry lines: copy LARKP.OLD to ADDRESS.TXT (or mend "
      "LARKFILE= in LARK-UPD.CNF), or delete LARKP.OLD to start afresh";
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, bannerLines() + "*** " + problem + "\r\n");
  EXPECT_EQ(result.errors, "LARK-UPD: " + problem + kErrorLineEnd);
  EXPECT_EQ(dir.contents(), before);
}

using GuardPasses = UpdateProgramTest;

// What lies beyond the cut is only blanks, or only padding follows a Ctrl-Z:
// the run goes on as it always did.
TEST_F(GuardPasses, BlanksCutOffAndLaterLineFeedsAreNoProblem) {
  const std::string name = std::string(46, 'D') + ".TXT";  // 50 characters
  // The mail directory's value ends at column 81; blanks follow it.
  // After the settings' Ctrl-Z, text without a key is read by no one.
  dir.write("LARK-UPD.CNF",
            crlf({"LARKFILE=" + name + "   ", std::string(66, ';') + "BBSMAILDIR=bbs\\" + std::string(9, ' ')}) +
                "\x1a; notes of 1994\r\n");
  dir.write(name, crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A"}) + std::string("\x1a\r\n\x1a\0 \n", 7));
  dir.write("LARK-UPD.NXT", "bbs\\MAIL0\\M_000100.MES\r\n\x1a\n");
  message(100, crlf({"R:1 @QQ2BBB.#B", "Text"}));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(dir.read(name), crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A", "@ QQ2BBB  QQ2BBB.#B"}));
}

using EmptyCall = UpdateProgramTest;

// A routing line with an empty call names no BBS: nothing is added or
// changed, no entry counts as seen (not even the blank entry line, whose
// call is empty), and a rescan of the same messages adds nothing either.
TEST_F(EmptyCall, ChangesNothingAndMarksNothingSeen) {
  configure(AgeOk::On);
  database(crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A", ""}));
  message(100, crlf({"R:1 @.R", "R:2 @:.#X", "R:3 @ QQ1AAA.#Z", "R:4 @:", "R:5 @QQ2BBB.#B", "Text"}));

  ProgramResult first = run();

  EXPECT_EQ(first.exitStatus, 0);
  EXPECT_EQ(first.output, completeReport({.loading = loadingLines(2),
                                          .start = shownPath(100),
                                          .scanning = {"QQ2BBB.#B Added to Database."},
                                          .last = shownPath(101),
                                          .total = 3,
                                          .added = 1}));
  EXPECT_EQ(dir.read("ADDRESS.TXT"), crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A", "@   .", "@ QQ2BBB  QQ2BBB.#B"}));
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), crlf({"0", "0", "1"}));

  startAt(100);
  ProgramResult rescan = run();

  EXPECT_EQ(rescan.exitStatus, 0);
  EXPECT_EQ(rescan.output,
            completeReport({.loading = loadingLines(3), .start = shownPath(100), .last = shownPath(101), .total = 3}));
}

using NoStartMarker = UpdateProgramTest;

// A database made by hand without a start marker is all header. The marker
// goes after the header, so the entries learnt load as entries next time:
// three runs over the same two BBSs leave two entry lines, not six.
TEST_F(NoStartMarker, TheRewriteAddsItAndRescansAddNothing) {
  configure(AgeOk::On);
  const std::string handMade = crlf({"BBS list made by hand", "@ QQ1AAA  QQ1AAA.#A"});
  database(handMade);
  message(100, crlf({"R:1 @QQ2BBB.#B", "R:2 @QQ3CCC.#***START.X", "Text"}));
  const std::string rewritten = handMade + crlf({"#***START", "@ QQ2BBB  QQ2BBB.#B", "@ QQ3CCC  QQ3CCC.#***START.X"});

  for (int pass = 1; pass <= 3; ++pass) {
    startAt(100);
    ProgramResult result = run();

    ASSERT_EQ(result.exitStatus, 0);
    EXPECT_EQ(dir.read("ADDRESS.TXT"), rewritten) << "pass " << pass;
    EXPECT_EQ(dir.read("LARK-AGE.DAT"), crlf({"1", "1"})) << "pass " << pass;
  }
  EXPECT_EQ(dir.read("LARKP.OLD"), rewritten);
}

}  // namespace
}  // namespace lark::testing
