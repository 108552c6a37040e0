// End-to-end runs of LARK-UPD: a first run, the run after it, and the runs
// that end early because a setting or the start message is unusable.
#include <gtest/gtest.h>

#include "update/update_scenario.h"

namespace lark::testing {
namespace {

using UpdateRun = UpdateProgramTest;

// The order of the entries matters: LARK-AGE.DAT carries one flag per entry line in this order,
// and new calls go after QQ5EEE. The text line above "#***START" is no entry, so a load reports 3,
// yet it has to survive the rewrite.
const std::string kDatabase = crlf({"Address list of the BBS", "#***START", "@ QQ1AAA  QQ1AAA.#OLD.ST",
                                    "@ QQ2BBB  QQ2BBB.#B.ST", "@ QQ5EEE  QQ5EEE.#E.ST"});

// No LARK-UPD.NXT is laid down, which is what makes this a first run. The walk reads 100 and 101
// and ends at 102, the first number without a file.
TEST_F(UpdateRun, FirstRunScansFromMessage100AndRewritesEverything) {
  configure(AgeOk::On);
  database(kDatabase);
  // Both routing lines count, in the order they stand: QQ1AAA is known with another route and is
  // updated, QQ3CCC is unknown and is added.
  message(100,
          crlf({"R:920314/0203Z @:QQ1AAA.#NEW.ST #:4711", "R:920314/0100Z @:QQ3CCC.#C.ST #:11", "", "Subject: hello"}));
  // Neither line here gives a console line. QQ2BBB already has this very route, so it is only
  // marked as seen, and QQ4DDD names no route and is not added. The total is therefore 3 loaded +
  // 1 added = 4.
  message(101, crlf({"R:920315/0203Z @:QQ2BBB.#B.ST #:1", "R:920315/0100Z @QQ4DDD", "Text"}));
  message(103, crlf({"R:1 @QQ6FFF.#F", "Text"}));  // beyond the gap at 102: named, not reached

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(
      result.output,
      completeReport({.loading = loadingLines(3),
                      .start = shownPath(100),
                      .scanning = {"QQ1AAA.#OLD.ST  Updated to: QQ1AAA.#NEW.ST", "QQ3CCC.#C.ST Added to Database."},
                      .last = shownPath(102),
                      .gap = shownPath(103),
                      .total = 4,
                      .updated = 1,
                      .added = 1}));
  // Spelled out instead of built with shownPath, so the path form is checked independently of that
  // helper. The directory digit is the last digit of the number: 102 gives MAIL2.
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), "bbs\\MAIL2\\M_000102.MES\r\n");
  EXPECT_EQ(dir.read("LARKP.OLD"), kDatabase);
  EXPECT_EQ(dir.read("ADDRESS.TXT"),
            crlf({"Address list of the BBS", "#***START", "@ QQ1AAA  QQ1AAA.#NEW.ST", "@ QQ2BBB  QQ2BBB.#B.ST",
                  "@ QQ5EEE  QQ5EEE.#E.ST", "@ QQ3CCC  QQ3CCC.#C.ST"}));
  // Flags follow the order of the rewritten database: QQ1AAA updated 1, QQ2BBB seen unchanged 1,
  // QQ5EEE not heard 0, QQ3CCC added 1.
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), crlf({"1", "1", "0", "1"}));
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-AGE.DAT LARK-UPD.CNF LARK-UPD.NXT LARKP.OLD bbs");
}

TEST_F(UpdateRun, NextRunStartsWhereTheLastStopped) {
  configure(AgeOk::Off);
  database(kDatabase);
  message(100, crlf({"R:1 @QQ1AAA.#NEW.ST", "Text"}));
  // An ASSERT, because the rest means nothing unless this run succeeded and left 101 as the next
  // start.
  ASSERT_EQ(run().exitStatus, 0);
  // Taken between the runs, since the second run must back up this state and not kDatabase.
  const std::string afterFirst = dir.read("ADDRESS.TXT");

  // Message 101 is written only now. Had it been there earlier, the first run would have read it
  // and the second would start further on.
  message(101, crlf({"R:2 @QQ1AAA.#NEWER.ST", "R:2 @QQ7GGG.#G", "Text"}));
  // Sets QQ1AAA back to the route it had before message 101. Updates are counted per change and
  // not per entry, so this one call makes the count 2 although its line ends up as it was after
  // the first run.
  message(102, crlf({"R:3 @QQ1AAA.#NEW.ST", "Text"}));
  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output,
            completeReport({.loading = loadingLines(3),
                            .start = shownPath(101),
                            .scanning = {"QQ1AAA.#NEW.ST  Updated to: QQ1AAA.#NEWER.ST", "QQ7GGG.#G Added to Database.",
                                         "QQ1AAA.#NEWER.ST  Updated to: QQ1AAA.#NEW.ST"},
                            .last = shownPath(103),
                            .total = 4,
                            .updated = 2,
                            .added = 1}));
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({shownPath(103)}));
  EXPECT_EQ(dir.read("LARKP.OLD"), afterFirst);
  EXPECT_EQ(dir.read("ADDRESS.TXT"), crlf({"Address list of the BBS", "#***START", "@ QQ1AAA  QQ1AAA.#NEW.ST",
                                           "@ QQ2BBB  QQ2BBB.#B.ST", "@ QQ5EEE  QQ5EEE.#E.ST", "@ QQ7GGG  QQ7GGG.#G"}));
  EXPECT_FALSE(dir.exists("LARK-AGE.DAT"));
}

// The walk does not jump to a later message by itself: 4514 exists and is named as the gap, but
// QQ9ZZZ is not added and the start stays at 4513.
TEST_F(UpdateRun, StartMessageMissingScansNothingButRewritesTheDatabase) {
  configure(AgeOk::Off);
  // A database in other forms comes back in the one written form.
  database(crlf({"#***START", "QQ3CCC  QQ3CCC.#R", "@ QQ1AAA  QQ1AAA"}));
  startAt(4513);
  message(4514, crlf({"R:1 @QQ9ZZZ.#Z", "Text"}));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, completeReport({.loading = loadingLines(2),
                                           .start = shownPath(4513),
                                           .last = shownPath(4513),
                                           .gap = shownPath(4514),
                                           .total = 2}));
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({shownPath(4513)}));
  // The first entry gains the leading "@ " it lacked, and the second, which has no route, is
  // written with ".@" after the call.
  EXPECT_EQ(dir.read("ADDRESS.TXT"), crlf({"#***START", "@ QQ3CCC  QQ3CCC.#R", "@ QQ1AAA  QQ1AAA.@"}));
}

TEST_F(UpdateRun, OnlyTheFirstLineOfTheStartFileCountsAndOneLineIsSaved) {
  configure(AgeOk::Off);
  // An existing database without entries still gets its loading lines, with a count of 0. A
  // missing file gets none, as EmptyRunWithoutDatabaseReportsZeros expects.
  database(crlf({"#***START"}));
  // If the second line counted, the run would start at 500 and never read message 100, so QQ1AAA
  // would not be added.
  dir.write("LARK-UPD.NXT", crlf({shownPath(100), shownPath(500), "more"}));
  message(100, crlf({"R:1 @QQ1AAA.#A", "Text"}));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, completeReport({.loading = loadingLines(0),
                                           .start = shownPath(100),
                                           .scanning = {"QQ1AAA.#A Added to Database."},
                                           .last = shownPath(101),
                                           .total = 1,
                                           .added = 1}));
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({shownPath(101)}));
}

// With no database there is nothing to back up, so LARKP.OLD must not appear, although the report
// still has its "*** Copy old" line. The database is created with the marker line alone, and with
// no entries the flag file has no bytes.
TEST_F(UpdateRun, EmptyRunWithoutDatabaseReportsZeros) {
  configure(AgeOk::On);

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, completeReport({.start = shownPath(100), .last = shownPath(100)}));
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({shownPath(100)}));
  EXPECT_EQ(dir.read("ADDRESS.TXT"), crlf({"#***START"}));
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), "");
  EXPECT_FALSE(dir.exists("LARKP.OLD"));
}

// The error code doubles as the exit status. The banner already includes "*** Read Config File.",
// so that line comes out before the stop, and bbs is there only because the fixture creates it.
TEST_F(UpdateRun, MissingConfigurationFileStopsWithCode2) {
  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_TRUE(endsWithErrorStop(result.output, bannerLines(), 2));
  EXPECT_EQ(dir.listing(), "bbs");
}

// A run without a database path or a mail directory ends right after
// reading the settings, naming what is missing, and touches no file.
struct UnsetCase {
  const char* name;
  std::string config;
  // Expected after the banner, in this order; a run names every unusable setting, not just the
  // first.
  std::vector<std::string> lines;
};

class UnsetSettings : public UpdateProgramTest, public ::testing::WithParamInterface<UnsetCase> {};

TEST_P(UnsetSettings, EndWithStatus1AndChangeNothing) {
  const UnsetCase& c = GetParam();
  dir.write("LARK-UPD.CNF", c.config);
  database(kDatabase);
  message(100, crlf({"R:1 @QQ1AAA.#NEW", "Text"}));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 1);
  // Comparing the whole output also proves that no loading line was printed, so the database was
  // not loaded.
  EXPECT_EQ(result.output, bannerLines() + joinLines(c.lines));
  EXPECT_EQ(dir.read("ADDRESS.TXT"), kDatabase);
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-UPD.CNF bbs");
}

// In KeyBeyondColumn81 the 75 blanks put "LARKFILE=" in columns 76 to 84. The key runs past column
// 81 and counts as not found, while BBSMAILDIR= on the next line is still recognized. An empty
// LARKFILE= has its own wording, distinct from a missing one.
const UnsetCase kUnsetCases[] = {
    {"NoDatabasePath", crlf({"BBSMAILDIR=bbs\\", "AGEOK=OK"}), {"*** LARKFILE= not found in LARK-UPD.CNF"}},
    {"NoMailDir", crlf({"LARKFILE=ADDRESS.TXT", "AGEOK=OK"}), {"*** BBSMAILDIR= not found in LARK-UPD.CNF"}},
    {"EmptyFile", "", {"*** LARKFILE= not found in LARK-UPD.CNF", "*** BBSMAILDIR= not found in LARK-UPD.CNF"}},
    {"KeysInLowerCase",
     crlf({"larkfile=ADDRESS.TXT", "bbsmaildir=bbs\\"}),
     {"*** LARKFILE= not found in LARK-UPD.CNF", "*** BBSMAILDIR= not found in LARK-UPD.CNF"}},
    {"KeyBeyondColumn81",
     crlf({std::string(75, ' ') + "LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\"}),
     {"*** LARKFILE= not found in LARK-UPD.CNF"}},
    // An empty path would back standard input up over LARKP.OLD.
    {"EmptyDatabasePath", crlf({"LARKFILE=", "BBSMAILDIR=bbs\\"}), {"*** LARKFILE= in LARK-UPD.CNF is empty"}},
    {"EmptyDatabasePathAndNoMailDir",
     crlf({"LARKFILE="}),
     {"*** LARKFILE= in LARK-UPD.CNF is empty", "*** BBSMAILDIR= not found in LARK-UPD.CNF"}},
};

// The name becomes part of the test's name, so googletest needs it to be unique in the table and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Config, UnsetSettings, ::testing::ValuesIn(kUnsetCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateRun, EmptyMailDirCountsAsSetAndNamesPathsInTheCurrentDirectory) {
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR="}));
  // Needed besides the bbs tree of the fixture: with an empty prefix the program looks for MAIL0
  // to MAIL9 directly in the scratch directory. For the same reason the message is written with
  // dir.write, as message() would put it below bbs.
  makeMailDirectories("");
  dir.write("MAIL0/M_000100.MES", crlf({"R:1 @QQ1AAA.#A", "Text"}));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, completeReport({.start = "MAIL0\\M_000100.MES",
                                           .scanning = {"QQ1AAA.#A Added to Database."},
                                           .last = "MAIL1\\M_000101.MES",
                                           .total = 1,
                                           .added = 1}));
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), "MAIL1\\M_000101.MES\r\n");
  EXPECT_FALSE(dir.exists("LARK-AGE.DAT")) << "no AGEOK= line means age tracking off";
  EXPECT_EQ(dir.listing(),
            "ADDRESS.TXT LARK-UPD.CNF LARK-UPD.NXT MAIL0 MAIL1 MAIL2 MAIL3 MAIL4 MAIL5 MAIL6 MAIL7 MAIL8 "
            "MAIL9 bbs");
}

// A start path too short to hold a message number at its place, or one
// that lacks a piece of the message path, ends the run before any message
// is opened, with every file left as it was.
struct ShortStartCase {
  const char* name;
  std::string startFile;
  std::string read;  // the path as read from its first line
};

class ShortStartPath : public UpdateProgramTest, public ::testing::WithParamInterface<ShortStartCase> {};

TEST_P(ShortStartPath, EndsWithStatus1AndChangesNothing) {
  configure(AgeOk::On);
  database(kDatabase);
  dir.write("LARK-UPD.NXT", GetParam().startFile);
  message(100, crlf({"R:1 @QQ1AAA.#NEW", "Text"}));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 1);
  // The start path is checked after the database is loaded, so the loading lines come before the
  // problem. Nothing has been written by then: the listing below has neither LARKP.OLD nor,
  // despite AGEOK=OK, LARK-AGE.DAT.
  EXPECT_EQ(result.output, bannerLines() + joinLines(loadingLines(3)) +
                               crlf({"*** LARK-UPD.NXT holds \"" + GetParam().read +
                                     "\", not a message of this setup (bbs\\MAILn\\M_nnnnnn.MES): set the next "
                                     "message with LARK-UPD --start-at=N"}));
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), GetParam().startFile);
  EXPECT_EQ(dir.read("ADDRESS.TXT"), kDatabase);
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-UPD.CNF LARK-UPD.NXT bbs");
}

// The positions add up from "bbs\" (4), "MAILn\" (6) and "M_" (2), 12 characters before the
// number. "bbs\MAIL0\M_00010" has 17 characters and misses the last digit; with 18 the number fits
// and only ".MES" is lacking. In EmptyFirstLine the good path on the second line does not help,
// and a leading Ctrl-Z reads as an empty path.
const ShortStartCase kShortStarts[] = {
    {"ZeroBytes", "", ""},
    {"EmptyFirstLine", crlf({"", shownPath(100)}), ""},
    {"CtrlZFirst", "\x1a\r\n", ""},
    // "bbs\" is 4 characters: the number needs positions 13 to 18.
    {"OneCharacterShort", crlf({"bbs\\MAIL0\\M_00010"}), "bbs\\MAIL0\\M_00010"},
    // Long enough to hold the number, but ".MES" is missing: the path
    // names another file than message 100.
    {"JustLongEnoughWithoutMes", crlf({"bbs\\MAIL0\\M_000100"}), "bbs\\MAIL0\\M_000100"},
};

INSTANTIATE_TEST_SUITE_P(StartFile, ShortStartPath, ::testing::ValuesIn(kShortStarts),
                         [](const auto& info) { return std::string(info.param.name); });

// The start message is advanced only after the database has been written,
// so a run that stops while writing is scanned again by the next run.
TEST_F(UpdateRun, StopWhileWritingLeavesTheStartMessageAndDatabase) {
  // Age tracking has to be on: with AGEOK=NO the run would not write LARK-AGE.DAT, and the
  // directory of that name would not stop it.
  configure(AgeOk::On);
  database(kDatabase);
  startAt(100);
  message(100, crlf({"R:1 @QQ1AAA.#NEW.ST", "Text"}));
  dir.makeDir("LARK-AGE.DAT");  // cannot be created: access denied

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 5);
  // The console ends after "*** Writing New", with no totals and no "*** End of Processing", so
  // the failure falls within the writing step.
  const std::string before =
      bannerLines() + joinLines(loadingLines(3)) +
      crlf({"*** Starting at Message " + shownPath(100), "*** Scanning Headers and Updating Database",
            "QQ1AAA.#OLD.ST  Updated to: QQ1AAA.#NEW.ST", "*** Last Message Processed - " + shownPath(101),
            "*** Copy old ADDRESS.TXT file to LARKP.OLD", "*** Writing New ADDRESS.TXT File."});
  EXPECT_TRUE(endsWithErrorStop(result.output, before, 5));
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({shownPath(100)}));
  EXPECT_EQ(dir.read("ADDRESS.TXT"), kDatabase);
  // The backup is already made when the flag file fails, so both it and ADDRESS.TXT hold the old
  // bytes. The update of QQ1AAA shown on the console is not in the database yet.
  EXPECT_EQ(dir.read("LARKP.OLD"), kDatabase);
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-AGE.DAT LARK-UPD.CNF LARK-UPD.NXT LARKP.OLD bbs");
}

}  // namespace
}  // namespace lark::testing
