// End-to-end: the walk over the message files in number order, across the
// ten mail subdirectories, and where it stops.
#include <gtest/gtest.h>

#include <filesystem>

#include "update/update_scenario.h"

namespace lark::testing {
namespace {

using MessageWalk = UpdateProgramTest;

// The last digit of a number picks its subdirectory, so 100 to 109 visit MAIL0 to MAIL9 once each,
// and 110 and 111 return to MAIL0 and MAIL1. A walk that finished one directory before the next
// would list the added lines in another order.
TEST_F(MessageWalk, CrossesAllTenSubdirectoriesInNumberOrder) {
  configure(AgeOk::Off);
  std::vector<std::string> scanning;
  for (int number = 100; number <= 111; ++number) {
    message(number, addingMessage(number));
    scanning.push_back(addedLine(number));
  }

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output,
            completeReport(
                {.start = shownPath(100), .scanning = scanning, .last = shownPath(112), .total = 12, .added = 12}));
  // The stored path names the first message not found, 112 in MAIL2, rather than the last one
  // read, so the next run begins exactly where this one ended.
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), "bbs\\MAIL2\\M_000112.MES\r\n");
}

// Six digits are the whole number range: after 999999 in MAIL9 comes 000000 in MAIL0, and the walk
// ends at 000001, which was not written. Both added lines must come from one run.
TEST_F(MessageWalk, NumberWrapsFrom999999To000000) {
  configure(AgeOk::Off);
  startAt(999999);
  message(999999, addingMessage(999999));
  message(0, addingMessage(0));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, completeReport({.start = "bbs\\MAIL9\\M_999999.MES",
                                           .scanning = {addedLine(999999), addedLine(0)},
                                           .last = "bbs\\MAIL1\\M_000001.MES",
                                           .total = 2,
                                           .added = 2}));
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), "bbs\\MAIL1\\M_000001.MES\r\n");
}

// Three runs share one directory, each starting from the LARK-UPD.NXT and database the one before
// it left.
TEST_F(MessageWalk, GapStopsEveryRunUntilTheMissingNumberExists) {
  configure(AgeOk::Off);
  message(100, addingMessage(100));
  message(102, addingMessage(102));
  // Asserted rather than expected, because the later runs mean nothing unless this one added 100
  // and stopped at 101.
  ASSERT_EQ(run().exitStatus, 0);
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({shownPath(101)}));

  ProgramResult again = run();
  // The start and the last path are both 101, since nothing was read. The report names 102 as the
  // message beyond the gap, and the total of 1 is the entry loaded from the first run.
  EXPECT_EQ(again.output, completeReport({.loading = loadingLines(1),
                                          .start = shownPath(101),
                                          .last = shownPath(101),
                                          .gap = shownPath(102),
                                          .total = 1}));

  message(101, addingMessage(101));
  ProgramResult filled = run();
  // Once 101 exists the same run goes on through 102 to 103: one entry loaded plus two added gives
  // 3.
  EXPECT_EQ(filled.output, completeReport({.loading = loadingLines(1),
                                           .start = shownPath(101),
                                           .scanning = {addedLine(101), addedLine(102)},
                                           .last = shownPath(103),
                                           .total = 3,
                                           .added = 2}));
}

// Message 100 lies in MAIL0 and is handled normally; the stop comes at 101, whose directory is
// gone. A missing file in an existing directory ends a run with status 0, a missing directory with
// 104.
TEST_F(MessageWalk, MissingSubdirectoryStopsWithCode104AndChangesNothing) {
  configure(AgeOk::On);
  const std::string db = crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A"});
  database(db);
  message(100, crlf({"R:1 @QQ1AAA.#B", "Text"}));
  std::filesystem::remove_all(dir.file("bbs/MAIL1"));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 104);
  // The update of QQ1AAA is already on the console when the run stops, yet the database file below
  // must still hold the old entry: a printed change is not yet a saved one.
  const std::string before = bannerLines() + joinLines(loadingLines(1)) +
                             crlf({"*** Starting at Message " + shownPath(100),
                                   "*** Scanning Headers and Updating Database", "QQ1AAA.#A  Updated to: QQ1AAA.#B"});
  EXPECT_TRUE(endsWithErrorStop(result.output, before, 104));
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({shownPath(100)})) << "created at the start, never advanced";
  EXPECT_EQ(dir.read("ADDRESS.TXT"), db);
  // No LARKP.OLD here, unlike after a completed run over an existing database.
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-UPD.CNF LARK-UPD.NXT bbs");
}

TEST_F(MessageWalk, MissingMailDirectoryStopsAtTheFirstMessage) {
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=nowhere\\"}));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 104);
  const std::string before = bannerLines() + crlf({"*** Starting at Message nowhere\\MAIL0\\M_000100.MES",
                                                   "*** Scanning Headers and Updating Database"});
  EXPECT_TRUE(endsWithErrorStop(result.output, before, 104));
  // The start path is stored before the first message is opened, so it is there even though the
  // walk never got going.
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), "nowhere\\MAIL0\\M_000100.MES\r\n");
  EXPECT_FALSE(dir.exists("ADDRESS.TXT"));
}

TEST_F(MessageWalk, MailDirWithoutBackslashIsAPlainPrefix) {
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs"}));
  makeMailDirectories("bbs");
  dir.write("bbsMAIL0/M_000100.MES", addingMessage(100));
  message(101, addingMessage(101));  // inside bbs\ : not on the walk

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, completeReport({.start = "bbsMAIL0\\M_000100.MES",
                                           .scanning = {addedLine(100)},
                                           .last = "bbsMAIL1\\M_000101.MES",
                                           .total = 1,
                                           .added = 1}));
}

// Files copied from a DOS machine may have lower-case names; the paths keep
// their DOS form on the console and in "LARK-UPD.NXT".
TEST_F(MessageWalk, LowerCaseFilesAreFoundUnderTheirDosNames) {
  // The upper-case directories must go first, or they could be found in place of the lower-case
  // ones made below.
  std::filesystem::remove_all(dir.file("bbs"));
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=address.txt", "BBSMAILDIR=BBS\\"}));
  dir.write("ADDRESS.TXT", crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A"}));
  for (char digit = '0'; digit <= '9'; ++digit) dir.makeDir(std::string("bbs/mail") + digit);
  dir.write("bbs/mail0/m_000100.mes", addingMessage(100));
  dir.write("bbs/mail1/m_000101.mes", addingMessage(101));
  dir.write("bbs/mail2/M_000102.Mes", addingMessage(102));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  // Console paths follow the spelling in the settings, BBS and address.txt, not the names on disk.
  // One loaded entry plus three added gives 4.
  EXPECT_EQ(result.output, completeReport({.loading = loadingLines(1),
                                           .start = "BBS\\MAIL0\\M_000100.MES",
                                           .scanning = {addedLine(100), addedLine(101), addedLine(102)},
                                           .last = "BBS\\MAIL3\\M_000103.MES",
                                           .databasePath = "address.txt",
                                           .total = 4,
                                           .added = 3}));
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), "BBS\\MAIL3\\M_000103.MES\r\n");
  EXPECT_EQ(dir.read("ADDRESS.TXT"), crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A", "@ Q00100  Q00100.#N",
                                           "@ Q00101  Q00101.#N", "@ Q00102  Q00102.#N"}));
  // The database was rewritten under its existing name: a second file called address.txt would
  // show up in this listing.
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-UPD.CNF LARK-UPD.NXT LARKP.OLD bbs");
  EXPECT_EQ(dir.listing("bbs/mail0"), "m_000100.mes");
}

}  // namespace
}  // namespace lark::testing
