// The database backup copy and the header block carried into a rewrite.
#include "shared/formats/database_file.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/text/io_error.h"
#include "shared/text/run_context.h"
#include "support/working_dir.h"

namespace lark {
namespace {

using testing::crlf;
using testing::InsideScratchDir;

struct CopyCase {
  const char* name;
  std::string source;
};

class CopyTextFileTest : public ::testing::TestWithParam<CopyCase> {
 protected:
  lark::Run run_{platformFileServices()};
};

// The backup is the database as it was, byte for byte: what a hand edit
// left there is never lost with the copy.
TEST_P(CopyTextFileTest, CopiesByteForByte) {
  InsideScratchDir inside;
  inside.dir().write("DB.TXT", GetParam().source);
  EXPECT_FALSE(copyTextFile(run_, "DB.TXT", "LARKP.OLD"));
  EXPECT_EQ(lastIoError(run_), kIoOk);
  EXPECT_EQ(inside.dir().read("LARKP.OLD"), GetParam().source);
  EXPECT_EQ(inside.dir().read("DB.TXT"), GetParam().source);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CopyTextFileTest,
    ::testing::Values(CopyCase{"CrLfLines", crlf({"A", "#***START", "@ X  X.#R"})}, CopyCase{"ZeroBytes", ""},
                      CopyCase{"LastLineWithoutLineEnd", "A\r\nB"}, CopyCase{"CrAlone", "A\rB\r"},
                      CopyCase{"TextAfterCtrlZ",
                               "A\r\n\x1a"
                               "B\r\n"},
                      CopyCase{"LongLine", crlf({std::string(300, 'x'), "B"})},
                      // More than one block of the copy, with a Ctrl-Z and a NUL inside.
                      CopyCase{"SeveralBlocks",
                               std::string(5000, 'y') + std::string("\x1a\0z", 3) + std::string(4100, 'w')},
                      CopyCase{"LfOnlyFile", std::string(50, 'a') + "\n" + std::string(50, 'b') + "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CopyTextFile, MissingSourceLeavesTheDestinationAlone) {
  InsideScratchDir inside;
  lark::Run run{platformFileServices()};
  inside.dir().write("LARKP.OLD", "older backup\r\n");
  EXPECT_FALSE(copyTextFile(run, "NONE.TXT", "LARKP.OLD"));
  EXPECT_EQ(lastIoError(run), kIoOk);
  EXPECT_EQ(inside.dir().read("LARKP.OLD"), "older backup\r\n");
}

struct HeaderCase {
  const char* name;
  std::string backup;
  std::string header;    // what the new file receives
  std::string nextLine;  // the first line read after the header, "" at the end
};

class CopyHeaderBlockTest : public ::testing::TestWithParam<HeaderCase> {
 protected:
  lark::Run run_{platformFileServices()};
};

TEST_P(CopyHeaderBlockTest, CarriesLinesUpToTheFirstMarkerLine) {
  const HeaderCase& c = GetParam();
  InsideScratchDir inside;
  inside.dir().write("LARKP.OLD", c.backup);
  TextFile backup{run_};
  TextFile database{run_};
  BoundedString<81> line;
  nameFile(database, "NEW.TXT");
  openForWriting(database);
  EXPECT_FALSE(copyHeaderBlock(backup, database, line));
  EXPECT_TRUE(backupAtEntries(backup));
  readString(backup, line);
  EXPECT_EQ(std::string(line.view()), c.nextLine);
  closeFile(backup);
  closeFile(database);
  EXPECT_EQ(lastIoError(run_), kIoOk);
  EXPECT_EQ(inside.dir().read("NEW.TXT"), c.header);
}

INSTANTIATE_TEST_SUITE_P(
    Backups, CopyHeaderBlockTest,
    ::testing::Values(
        HeaderCase{"HeaderThenMarker", crlf({"free text", "more", "#***START", "@ A  A.#R"}),
                   crlf({"free text", "more", "#***START"}), "@ A  A.#R"},
        HeaderCase{"MarkerFirst", crlf({"#***START", "@ A  A.#R"}), crlf({"#***START"}), "@ A  A.#R"},
        HeaderCase{"MarkerInsideLongerLine", crlf({"x", "== #***START ==", "e"}), crlf({"x", "== #***START =="}), "e"},
        HeaderCase{"LowerCaseIsNoMarker", crlf({"#***start", "#***START", "e"}), crlf({"#***start", "#***START"}), "e"},
        HeaderCase{"MarkerAsLastLineWrittenOnce", crlf({"x", "#***START"}), crlf({"x", "#***START"}), ""},
        // Without a marker line everything is header, and the marker follows
        // it, so that the entries written after it load as entries.
        HeaderCase{"NoMarkerCarriesEverythingAndAddsIt", crlf({"x", "y"}), crlf({"x", "y", "#***START"}), ""},
        HeaderCase{"ZeroBytesGiveOneEmptyLineAndTheMarker", "", crlf({"", "#***START"}), ""},
        // Header lines are kept whole, however long; the marker counts in
        // the first 81 characters of a line, those a run reads.
        HeaderCase{"LongLinesKeptWhole", crlf({std::string(120, 'h'), std::string(300, 'i'), "#***START", "e"}),
                   crlf({std::string(120, 'h'), std::string(300, 'i'), "#***START"}), "e"},
        HeaderCase{"MarkerPastColumn81IsNoMarker", crlf({std::string(81, 'h') + "#***START", "#***START x", "e"}),
                   crlf({std::string(81, 'h') + "#***START", "#***START x"}), "e"},
        HeaderCase{"CtrlZFirstGivesOneEmptyLineAndTheMarker", "\x1a#***START\r\n", crlf({"", "#***START"}), ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CopyHeaderBlock, MissingBackupGivesTheLoneMarkerLine) {
  InsideScratchDir inside;
  lark::Run run{platformFileServices()};
  TextFile backup{run};
  TextFile database{run};
  BoundedString<81> line;
  nameFile(database, "NEW.TXT");
  openForWriting(database);
  EXPECT_FALSE(copyHeaderBlock(backup, database, line));
  EXPECT_FALSE(backupAtEntries(backup));
  closeFile(database);
  EXPECT_EQ(lastIoError(run), kIoOk);
  EXPECT_EQ(inside.dir().read("NEW.TXT"), crlf({"#***START"}));
}

}  // namespace
}  // namespace lark
