// End-to-end: the database file as LARK-UPD loads it and writes it back,
// its backup, a full table, and the seen flags.
#include <gtest/gtest.h>

#include <cstdio>

#include "update/update_scenario.h"

namespace lark::testing {
namespace {

using DatabaseFile = UpdateProgramTest;

struct LoadCase {
  const char* name;
  std::string database;
  int entries;
  std::string backup;     // LARKP.OLD after the run
  std::string rewritten;  // the database after the run, before the added entry line
};

class LoadAndRewrite : public UpdateProgramTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadAndRewrite, KeepsHeaderAndWritesEntriesInTheOneForm) {
  const LoadCase& c = GetParam();
  configure(AgeOk::On);
  database(c.database);
  message(100, crlf({"R:1 @QQ9ZZZ.#Z", "Text"}));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, completeReport({.loading = loadingLines(c.entries),
                                           .start = shownPath(100),
                                           .scanning = {"QQ9ZZZ.#Z Added to Database."},
                                           .last = shownPath(101),
                                           .total = c.entries + 1,
                                           .added = 1}));
  EXPECT_EQ(dir.read("LARKP.OLD"), c.backup);
  EXPECT_EQ(dir.read("ADDRESS.TXT"), c.rewritten + crlf({"@ QQ9ZZZ  QQ9ZZZ.#Z"}));
  std::string flags;
  for (int i = 0; i < c.entries; ++i) flags += "0\r\n";
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), flags + "1\r\n");
}

const std::string k100 = "H" + std::string(99, '-');
const std::string kLongRoute = "@ QQ1AAA  QQ1AAA.#" + std::string(82, 'R');

const LoadCase kLoadCases[] = {
    {"MarkerWithTextAround", crlf({"Header", "== #***START ==", "@ QQ1AAA  QQ1AAA.#A"}), 1,
     crlf({"Header", "== #***START ==", "@ QQ1AAA  QQ1AAA.#A"}),
     crlf({"Header", "== #***START ==", "@ QQ1AAA  QQ1AAA.#A"})},
    {"LowerCaseMarkerIsHeader", crlf({"#***start", "#***START", "@ QQ1AAA  QQ1AAA.#A"}), 1,
     crlf({"#***start", "#***START", "@ QQ1AAA  QQ1AAA.#A"}), crlf({"#***start", "#***START", "@ QQ1AAA  QQ1AAA.#A"})},
    {"MarkerIsLastLine", crlf({"Header", "#***START"}), 0, crlf({"Header", "#***START"}),
     crlf({"Header", "#***START"})},
    // All header: the marker goes after it, so the next load finds the entries.
    {"NoMarkerAllHeader", crlf({"Header", "@ QQ1AAA  QQ1AAA.#A"}), 0, crlf({"Header", "@ QQ1AAA  QQ1AAA.#A"}),
     crlf({"Header", "@ QQ1AAA  QQ1AAA.#A", "#***START"})},
    {"ZeroBytes", "", 0, "", crlf({"", "#***START"})},
    // The backup is the database byte for byte; the rewrite is in DOS form.
    {"LastLineWithoutLineEnd", crlf({"#***START"}) + "@ QQ1AAA  QQ1AAA.#A", 1,
     crlf({"#***START"}) + "@ QQ1AAA  QQ1AAA.#A", crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A"})},
    {"BlankLineAndEndLineAreEntries", crlf({"#***START", "", "@ QQ1AAA  QQ1AAA.#A", ""}), 3,
     crlf({"#***START", "", "@ QQ1AAA  QQ1AAA.#A", ""}), crlf({"#***START", "@   .", "@ QQ1AAA  QQ1AAA.#A", "@   ."})},
    // Padding after the Ctrl-Z, as DOS tools leave it.
    {"PaddingAfterCtrlZ", crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A"}) + "\x1a\x1a\r\n", 1,
     crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A"}) + "\x1a\x1a\r\n", crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A"})},
    // A header line keeps every character; an entry line comes back in the
    // standard form of the table, its call and route read from its first
    // 81 characters.
    {"LongHeaderKeptWholeLongEntryStandard", crlf({k100, "#***START", kLongRoute}), 1,
     crlf({k100, "#***START", kLongRoute}), crlf({k100, "#***START", "@ QQ1AAA  QQ1AAA.#" + std::string(24, 'R')})},
    {"OtherFormsComeBackStandard",
     crlf({"#***START", "QQ3CCC  QQ3CCC.#R", "@ QQ1AAA  QQ1AAA", "@\tQQ4DDD  QQ4DDD.#D", "@QQ5EEEE  QQ5EEEE.#E"}), 4,
     crlf({"#***START", "QQ3CCC  QQ3CCC.#R", "@ QQ1AAA  QQ1AAA", "@\tQQ4DDD  QQ4DDD.#D", "@QQ5EEEE  QQ5EEEE.#E"}),
     crlf({"#***START", "@ QQ3CCC  QQ3CCC.#R", "@ QQ1AAA  QQ1AAA.@", "@ \tQQ4DD  \tQQ4DD.#D", "@ QQ5EEE  QQ5EEE.#E"})},
};

INSTANTIATE_TEST_SUITE_P(Databases, LoadAndRewrite, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A line feed inside a routing line ends its route as a blank does, so the
// database written holds no line end without CR and the next run reads it.
TEST_F(DatabaseFile, LineFeedInsideARoutingLineEndsTheRoute) {
  configure(AgeOk::On);
  database(crlf({"#***START"}));
  message(100, std::string("R:920314/0203Z @:QQ2BB.#NE\x06W.\n #:1\r\n") + crlf({"Text"}));

  ProgramResult first = run();
  ProgramResult second = run();

  EXPECT_EQ(first.exitStatus, 0);
  EXPECT_EQ(second.exitStatus, 0) << second.output;
  EXPECT_EQ(dir.read("ADDRESS.TXT"), crlf({"#***START", "@ QQ2BB  QQ2BB.#NE\x06W."}));
}

TEST_F(DatabaseFile, MissingWithoutBackupStartsWithTheLoneMarker) {
  configure(AgeOk::On);
  message(100, crlf({"R:1 @QQ1AAA.#A", "R:2 @QQ2BBB #:1", "R:3 @QQ3CCC.#C", "Text"}));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, completeReport({.start = shownPath(100),
                                           .scanning = {"QQ1AAA.#A Added to Database.", "QQ3CCC.#C Added to Database."},
                                           .last = shownPath(101),
                                           .total = 2,
                                           .added = 2}));
  EXPECT_EQ(dir.read("ADDRESS.TXT"), crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A", "@ QQ3CCC  QQ3CCC.#C"}));
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), crlf({"1", "1"}));
  EXPECT_FALSE(dir.exists("LARKP.OLD"));
}

// Writes a database of a marker line and the given number of entry lines
// C00001 to Cnnnnn, each with the route #R, plus any extra lines after them.
std::string numberedDatabase(int entries, const std::vector<std::string>& extra = {}) {
  std::string bytes = crlf({"Header", "#***START"});
  char line[32];
  for (int i = 1; i <= entries; ++i) {
    (void)std::snprintf(line, sizeof line, "@ C%05d  C%05d.#R\r\n", i, i);
    bytes += line;
  }
  return bytes + joinLines(extra);
}

TEST_F(DatabaseFile, MissingWithOlderBackupTakesOnlyItsHeader) {
  configure(AgeOk::Off);
  // An older backup of no entry lines: a first run, which takes its header.
  // (One with entry lines stops the run: see update_guard_test.)
  const std::string older = numberedDatabase(0);
  dir.write("LARKP.OLD", older);
  message(100, crlf({"R:1 @QQ1AAA.#A", "Text"}));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, completeReport({.start = shownPath(100),
                                           .scanning = {"QQ1AAA.#A Added to Database."},
                                           .last = shownPath(101),
                                           .total = 1,
                                           .added = 1}));
  EXPECT_EQ(dir.read("ADDRESS.TXT"), crlf({"Header", "#***START", "@ QQ1AAA  QQ1AAA.#A"}));
  EXPECT_EQ(dir.read("LARKP.OLD"), older);
}

// Entry lines beyond the 1850th are reported at load, kept out of the
// table, and carried into the rewritten database exactly as the backup
// holds them, each with the seen flag 0.
TEST_F(DatabaseFile, LinesBeyondTheTableAreReportedAndKept) {
  configure(AgeOk::On);
  const std::string longLine = "C01853  C01853." + std::string(90, 'L');
  database(numberedDatabase(1850, {"C01851  C01851.#OTHER.FORM", "", longLine}));
  message(100, crlf({"R:1 @C00002.#NEW", "R:2 @QQ1AAA.#A", "R:3 @C01851.#X", "Text"}));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output,
            completeReport({.loading = loadingLines(1850, 3),
                            .start = shownPath(100),
                            .scanning = {"C00002.#R  Updated to: C00002.#NEW", "*** Database Full - Cant add QQ1AAA.#A",
                                         "*** Database Full - Cant add C01851.#X"},
                            .last = shownPath(101),
                            .total = 1850,
                            .updated = 1}));
  std::string expected = numberedDatabase(1850, {"C01851  C01851.#OTHER.FORM", "", longLine});
  const std::string old2 = "@ C00002  C00002.#R\r\n";
  expected.replace(expected.find(old2), old2.size(), "@ C00002  C00002.#NEW\r\n");
  EXPECT_EQ(dir.read("ADDRESS.TXT"), expected);
  std::string flags = "0\r\n1\r\n";
  for (int i = 3; i <= 1853; ++i) flags += "0\r\n";
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), flags);
}

TEST_F(DatabaseFile, OneLineBeyondTheTableGivesOneFullLine) {
  configure(AgeOk::Off);
  const std::string bytes = numberedDatabase(1851);
  database(bytes);

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output,
            completeReport(
                {.loading = loadingLines(1850, 1), .start = shownPath(100), .last = shownPath(100), .total = 1850}));
  EXPECT_EQ(dir.read("ADDRESS.TXT"), bytes);
  EXPECT_EQ(dir.read("LARKP.OLD"), bytes);
}

TEST_F(DatabaseFile, TableFillingUpDuringTheRunStopsAdding) {
  configure(AgeOk::On);
  database(numberedDatabase(1849));
  message(100, crlf({"R:1 @NEWA.#A", "R:2 @NEWB.#B", "R:3 @NEWB #:1", "R:4 @C01849.#CHANGED", "Text"}));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output,
            completeReport({.loading = loadingLines(1849),
                            .start = shownPath(100),
                            .scanning = {"NEWA.#A Added to Database.", "*** Database Full - Cant add NEWB.#B",
                                         "C01849.#R  Updated to: C01849.#CHANGED"},
                            .last = shownPath(101),
                            .total = 1850,
                            .updated = 1,
                            .added = 1}));
  std::string expected = numberedDatabase(1848, {"@ C01849  C01849.#CHANGED", "@ NEWA  NEWA.#A"});
  EXPECT_EQ(dir.read("ADDRESS.TXT"), expected);
  std::string flags;
  for (int i = 1; i <= 1848; ++i) flags += "0\r\n";
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), flags + "1\r\n1\r\n");
}

TEST_F(DatabaseFile, AgeTrackingOffLeavesAnOlderFlagFileAlone) {
  configure(AgeOk::Off);
  database(crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A"}));
  const std::string older = crlf({"1", "0", "7"}) + "\x1a";
  dir.write("LARK-AGE.DAT", older);
  message(100, crlf({"R:1 @QQ2BBB.#B", "Text"}));

  ASSERT_EQ(run().exitStatus, 0);
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), older);
  EXPECT_EQ(dir.read("ADDRESS.TXT"), crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A", "@ QQ2BBB  QQ2BBB.#B"}));
}

TEST_F(DatabaseFile, PathShownExactlyAsSetTrailingBlanksIncluded) {
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT  ", "BBSMAILDIR=bbs\\"}));
  dir.write("ADDRESS.TXT  ", crlf({"#***START"}));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, completeReport({.loading = loadingLines(0),
                                           .start = shownPath(100),
                                           .last = shownPath(100),
                                           .databasePath = "ADDRESS.TXT  "}));
  EXPECT_EQ(dir.read("ADDRESS.TXT  "), crlf({"#***START"}));
}

}  // namespace
}  // namespace lark::testing
