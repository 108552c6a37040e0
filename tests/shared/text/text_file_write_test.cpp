// Writing TextFiles: field widths, the 4 KiB blocks of a disk file, the
// statement-by-statement delivery to a device, and the codes of writing,
// opening, closing and erasing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shared/text/io_error.h"
#include "shared/text/run_context.h"
#include "shared/text/text_file.h"
#include "support/fake_file_services.h"
#include "support/test_platform.h"
#include "support/working_dir.h"

namespace lark {
namespace {

using testing::Call;
using testing::FakeFileServices;
using testing::InsideScratchDir;
using Sizes = std::vector<std::size_t>;

// Drives the writing side of the text files and compares the bytes, calls and codes that come out.
// Text goes from a write step into the file's buffer, from there in blocks or per statement to the
// file services, and into place at the close. The run holds one pending code that the steps share:
// lastIoError reads it and leaves it, takeIoError reads and clears it, so the choice between them
// decides whether the next write step acts. The first fixture runs on services kept in memory that
// can be told to fail, the second on real files.
class TextFileWriting : public ::testing::Test {
 protected:
  // Checks with EXPECT because gtest's ASSERT macros need a function that returns void. The
  // reference is to the fixture's one file_, so a test that needs a second file declares its own.
  TextFile& openNew(const char* name = "F") {
    nameFile(file_, name);
    openForWriting(file_);
    EXPECT_EQ(lastIoError(run_), kIoOk);
    return file_;
  }

  // The order of these members matters: run_ is built on fake_ and file_ on run_, and destruction
  // goes the other way round.
  FakeFileServices fake_;
  lark::Run run_{fake_};
  TextFile file_{run_};
};

// One writeInteger call and the text it must give, line end not included.
struct IntegerCase {
  std::int32_t value;
  std::int16_t width;
  const char* text;
};

// The width is a minimum: 42 in width 5 gets three blanks in front, 123 in width 2 keeps its three
// digits, and a zero or negative width adds nothing. The sign counts toward the width, so -7 in
// width 3 gets one blank. INT32_MIN has no positive counterpart in 32 bits, and 65535 would turn
// negative if it were cut to a signed 16-bit value.
TEST_F(TextFileWriting, WriteIntegerPadsToTheWidthAndNeverCuts) {
  const IntegerCase cases[] = {
      {-5, 0, "-5"},
      {42, 5, "   42"},
      {0, 0, "0"},
      {-7, 3, " -7"},
      {123, 2, "123"},
      {42, -5, "42"},
      {INT32_MAX, 0, "2147483647"},
      {INT32_MIN, 0, "-2147483648"},
      {65535, 0, "65535"},
  };
  TextFile& file = openNew();
  std::string expected;
  for (const IntegerCase& c : cases) {
    writeInteger(file, c.value, c.width);
    writeLineEnd(file);
    expected += std::string(c.text) + "\r\n";
  }
  closeFile(file);
  EXPECT_EQ(lastIoError(run_), kIoOk);
  EXPECT_EQ(fake_.files["F"], expected);
}

TEST_F(TextFileWriting, WriteStringPadsWithBlanksInFront) {
  TextFile& file = openNew();
  writeString(file, "AB", 5);
  writeString(file, "ABC", 2);
  // An empty string still fills its width, here with three blanks.
  writeString(file, "", 3);
  writeString(file, "D", 0);
  writeString(file, "E", -4);
  writeString(file, std::string_view("\0\x1a", 2));  // written as they are
  writeLineEnd(file);
  writeLineEnd(file);  // an empty line
  closeFile(file);
  // The length is given because the text holds a zero byte, where a plain C string would end: 13
  // characters, the two raw bytes and two line ends make 19.
  EXPECT_EQ(fake_.files["F"], std::string("   ABABC   DE\0\x1a\r\n\r\n", 19));
}

TEST_F(TextFileWriting, WriteRealWritesFixedNotationPaddedToTheWidth) {
  TextFile& file = openNew();
  for (long double x : {0.0L, 0.5L, 12.5L, 99.5L, 1234.0L}) {
    writeReal(file, x, 3, 0);
    writeLineEnd(file);
  }
  writeReal(file, 2.25L, 3, 1);
  writeLineEnd(file);
  writeReal(file, -2.25L, 7, 1);
  writeLineEnd(file);
  closeFile(file);
  EXPECT_EQ(fake_.files["F"], "  0\r\n  1\r\n 13\r\n100\r\n1234\r\n2.3\r\n   -2.3\r\n");
}

// A disk file gets whole 4 KiB blocks and the rest at the close; the end
// of a statement passes nothing on.
TEST_F(TextFileWriting, ADiskFileIsWrittenIn4KiBBlocks) {
  TextFile& file = openNew();
  EXPECT_EQ(file.delivery, Delivery::InBlocks);
  std::string expected;
  for (int i = 0; i < 500; ++i) {
    writeString(file, "LINE ");
    writeInteger(file, 1000 + i);
    writeLineEnd(file);
    endWrite(file);
    expected += "LINE " + std::to_string(1000 + i) + "\r\n";
  }
  // Each line is 5 + 4 + 2 = 11 bytes, as 1000 to 1499 all have four digits, and 500 of them make
  // 5500: one block of 4096 and a rest of 1404.
  ASSERT_EQ(expected.size(), 5500u);
  EXPECT_EQ(fake_.writeSizes("F"), (Sizes{4096}));
  // Asks with count because files["F"] would add an empty entry itself.
  EXPECT_EQ(fake_.files.count("F"), 0u);  // nothing is in place before the close
  closeFile(file);
  EXPECT_EQ(fake_.writeSizes("F"), (Sizes{4096, 1404}));
  EXPECT_EQ(fake_.files["F"], expected);
  EXPECT_EQ(fake_.count(Call::Close), 1);
  EXPECT_EQ(lastIoError(run_), kIoOk);
}

// 4094 characters and CR LF fill the block to the last byte. The close then has nothing left to
// pass on and must not add an empty write.
TEST_F(TextFileWriting, AFileOfExactlyOneBlockIsWrittenOnce) {
  TextFile& file = openNew();
  writeString(file, std::string(4094, 'x'));
  writeLineEnd(file);
  closeFile(file);
  EXPECT_EQ(fake_.writeSizes("F"), (Sizes{4096}));
}

// Standard output, even redirected to a file, gets its text in the DOS
// program's 128-byte blocks: a reader of the pipe sees it as soon as before.
TEST_F(TextFileWriting, StandardOutputToAFileKeeps128ByteBlocks) {
  fake_.standardOutputIsDevice = false;
  TextFile out{run_};
  nameFile(out, "");
  openForWriting(out);
  EXPECT_EQ(out.delivery, Delivery::InBlocks);
  writeString(out, std::string(300, 'o'));
  // 300 characters are two blocks of 128 and 44 left over. The 256 arrive during writeString, with
  // no line end or endWrite, and the 44 wait for the close.
  EXPECT_EQ(fake_.standardOutputText, std::string(256, 'o'));
  closeFile(out);
  EXPECT_EQ(fake_.standardOutputText, std::string(300, 'o'));
}

// A character device gets the text of every statement at its end: the line
// end or endWrite.
TEST_F(TextFileWriting, ADeviceGetsEachStatementAtItsEnd) {
  fake_.devices.insert("CON");
  TextFile& file = openNew("CON");
  EXPECT_EQ(file.delivery, Delivery::PerStatement);
  writeString(file, "AB");
  writeLineEnd(file);
  writeString(file, "C");
  endWrite(file);
  endWrite(file);  // nothing held: no call
  writeString(file, "D");
  writeInteger(file, 7);
  writeLineEnd(file);
  writeString(file, std::string(200, 'e'));
  writeLineEnd(file);
  // The sizes are AB CR LF, then C, then D7 CR LF, and last 202 bytes split into 128 and 74: a
  // statement longer than the buffer is passed on when the buffer fills, not only at its end. The
  // same list after the close shows that nothing was held.
  EXPECT_EQ(fake_.writeSizes("CON"), (Sizes{4, 1, 4, 128, 74}));
  closeFile(file);
  EXPECT_EQ(fake_.writeSizes("CON"), (Sizes{4, 1, 4, 128, 74}));
  EXPECT_EQ(fake_.files["CON"], "AB\r\nCD7\r\n" + std::string(200, 'e') + "\r\n");
}

// An empty name stands for standard output. Redirected, the eight bytes stay below the 128 of a
// block and appear only at the close. Each round has its own fake, so the text and the call counts
// start from nothing.
TEST_F(TextFileWriting, StandardOutputFollowsTheDeviceFlagOfItsHandle) {
  for (bool console : {true, false}) {
    SCOPED_TRACE(console);
    FakeFileServices fake;
    lark::Run run{fake};
    fake.standardOutputIsDevice = console;
    TextFile out{run};
    nameFile(out, "");
    openForWriting(out);
    writeString(out, "*** A");
    writeLineEnd(out);
    writeString(out, "B");
    endWrite(out);
    EXPECT_EQ(fake.standardOutputText, console ? "*** A\r\nB" : "");
    closeFile(out);
    EXPECT_EQ(fake.standardOutputText, "*** A\r\nB");
    EXPECT_EQ(fake.count(Call::Create), 0);
    EXPECT_EQ(fake.count(Call::Close), 0);  // the stream stays open
    EXPECT_EQ(lastIoError(run), kIoOk);
  }
}

TEST_F(TextFileWriting, AShortWriteIsDiskFullForADiskFileOnly) {
  fake_.devices.insert("CON");
  // Both countdowns run on every write whatever the file: the device's single write is the first,
  // the disk file's write at its close the second.
  fake_.shortWriteOn(1);
  fake_.shortWriteOn(2);
  TextFile& device = openNew("CON");
  writeString(device, "AB");
  writeLineEnd(device);
  // The fake takes three of the four bytes and still answers kIoOk for a device, so no code is
  // set.
  EXPECT_EQ(lastIoError(run_), kIoOk);
  closeFile(device);

  TextFile disk{run_};
  nameFile(disk, "D");
  openForWriting(disk);
  writeString(disk, "AB");
  closeFile(disk);
  EXPECT_EQ(takeIoError(run_), kDiskWriteError);
}

// A failing block write sets its code; the steps after it write nothing,
// and the close leaves the old content in place.
TEST_F(TextFileWriting, AFailingBlockWriteKeepsTheOldContent) {
  fake_.files["F"] = "old\r\n";
  // The 9000 characters would be two full blocks and 808 bytes. The second block fails, and its
  // size is still listed below because the fake records a call before it fails it.
  fake_.failOn(Call::Write, kDiskWriteError, 2);
  TextFile& file = openNew();
  writeString(file, std::string(9000, 'x'));
  EXPECT_EQ(lastIoError(run_), kDiskWriteError);
  writeLineEnd(file);
  closeFile(file);
  EXPECT_EQ(takeIoError(run_), kDiskWriteError);
  EXPECT_EQ(fake_.writeSizes("F"), (Sizes{4096, 4096}));
  EXPECT_EQ(fake_.files["F"], "old\r\n");
  // The handle is given back although the write failed.
  EXPECT_EQ(fake_.openHandles(), 0);
}

// Text kept out of a file by a pending code leaves the file incomplete, so
// its close must not put it in place of the old content.
TEST_F(TextFileWriting, APendingCodeStopsEveryWritingStepAndTheFileIsNotPutInPlace) {
  fake_.files["F"] = "old\r\n";
  TextFile& file = openNew();
  writeString(file, "new");
  writeLineEnd(file);
  setIoError(run_, kInvalidNumber);
  writeString(file, "lost");
  writeInteger(file, 1);
  writeReal(file, 1.0L, 3, 0);
  writeLineEnd(file);
  endWrite(file);
  // The code is still the one set above, so none of the five steps replaced it. Taking it here
  // also means that the close cannot learn of the lost text from a pending code.
  EXPECT_EQ(takeIoError(run_), kInvalidNumber);
  EXPECT_EQ(file.count, 5);  // "new" CR LF and nothing more
  closeFile(file);
  // Giving the content up is no error in itself: the close sets no code.
  EXPECT_EQ(lastIoError(run_), kIoOk);
  EXPECT_EQ(fake_.count(Call::Abandon), 1);
  EXPECT_EQ(fake_.count(Call::Close), 0);
  EXPECT_EQ(fake_.files["F"], "old\r\n");
}

// Here the text was already in the buffer when the code was set. endWrite passes nothing on while
// the code is pending but keeps the text, and the close delivers it once the code is taken.
TEST_F(TextFileWriting, APendingCodeDelaysADeviceStatement) {
  fake_.devices.insert("CON");
  TextFile& file = openNew("CON");
  writeString(file, "AB");
  setIoError(run_, kAccessDenied);
  endWrite(file);
  EXPECT_TRUE(fake_.writeSizes("CON").empty());
  EXPECT_EQ(takeIoError(run_), kAccessDenied);
  closeFile(file);
  EXPECT_EQ(fake_.files["CON"], "AB");  // nothing was dropped
}

TEST_F(TextFileWriting, WritingAFileNotOpenForWritingSets105) {
  fake_.files["R"] = "x";
  TextFile unnamed{run_};
  TextFile closed{run_};
  nameFile(closed, "C");
  TextFile reading{run_};
  nameFile(reading, "R");
  openForReading(reading);
  // Unnamed, named but closed, and open for reading all give the same code. It is taken after each
  // step, since a code left pending would hide whether the next step sets its own.
  for (TextFile* file : {&unnamed, &closed, &reading}) {
    writeString(*file, "A");
    EXPECT_EQ(takeIoError(run_), kNotOpenForWriting);
    writeInteger(*file, 1);
    EXPECT_EQ(takeIoError(run_), kNotOpenForWriting);
    writeReal(*file, 1.0L, 3, 0);
    EXPECT_EQ(takeIoError(run_), kNotOpenForWriting);
    writeLineEnd(*file);
    EXPECT_EQ(takeIoError(run_), kNotOpenForWriting);
    endWrite(*file);
    EXPECT_EQ(takeIoError(run_), kNotOpenForWriting);
  }
  EXPECT_EQ(fake_.count(Call::Write), 0);
}

TEST_F(TextFileWriting, OpeningAnUnnamedFileSets102AndAsksNothing) {
  TextFile file{run_};
  openForWriting(file);
  EXPECT_EQ(takeIoError(run_), kFileNotNamed);
  openForReading(file);
  EXPECT_EQ(takeIoError(run_), kFileNotNamed);
  EXPECT_EQ(file.state, FileState::Unnamed);
  // The missing name is noticed before the file services are called.
  EXPECT_TRUE(fake_.calls.empty());
}

TEST_F(TextFileWriting, ClosingAFileThatIsNotOpenSets103) {
  TextFile unnamed{run_};
  closeFile(unnamed);
  EXPECT_EQ(takeIoError(run_), kFileNotOpen);
  EXPECT_EQ(unnamed.state, FileState::Unnamed);
  TextFile closed{run_};
  nameFile(closed, "F");
  closeFile(closed);
  EXPECT_EQ(takeIoError(run_), kFileNotOpen);
  EXPECT_EQ(closed.state, FileState::Closed);
  EXPECT_TRUE(fake_.calls.empty());
}

// Opening, closing and erasing act whether or not a code is pending; a
// failure replaces the pending code and a success leaves it.
TEST_F(TextFileWriting, OpenCloseAndEraseActDespiteAPendingCode) {
  fake_.files["OLD"] = "x";
  fake_.files["GONE"] = "y";
  setIoError(run_, kInvalidNumber);
  TextFile file{run_};
  nameFile(file, "NEW");
  openForWriting(file);
  EXPECT_EQ(file.state, FileState::OpenForWriting);
  // A code that is merely pending does not spoil the file: no text was refused, so the close puts
  // the empty NEW in place.
  closeFile(file);
  EXPECT_EQ(file.state, FileState::Closed);
  EXPECT_EQ(fake_.files.count("NEW"), 1u);
  nameFile(file, "GONE");
  eraseFile(file);
  EXPECT_EQ(fake_.files.count("GONE"), 0u);
  EXPECT_EQ(lastIoError(run_), kInvalidNumber);

  nameFile(file, "MISSING");
  openForReading(file);
  EXPECT_EQ(file.state, FileState::Closed);
  // The failing open has put its code where kInvalidNumber was.
  EXPECT_EQ(takeIoError(run_), kFileNotFound);

  setIoError(run_, kInvalidNumber);
  eraseFile(file);
  EXPECT_EQ(takeIoError(run_), kFileNotFound);
}

// The file counts as closed even when its close fails, so it can be named or opened again.
TEST_F(TextFileWriting, AFailingCloseReplacesThePendingCode) {
  fake_.failOn(Call::Close, kGeneralFailure);
  TextFile& file = openNew();
  setIoError(run_, kInvalidNumber);
  closeFile(file);
  EXPECT_EQ(takeIoError(run_), kGeneralFailure);
  EXPECT_EQ(file.state, FileState::Closed);
}

TEST_F(TextFileWriting, AFailingOpenLeavesTheFileClosedWithTheCode) {
  fake_.readOnly.insert("RO");
  nameFile(file_, "RO");
  openForWriting(file_);
  EXPECT_EQ(takeIoError(run_), kAccessDenied);
  EXPECT_EQ(file_.state, FileState::Closed);
  // A write after the failed open is refused like one to a file never opened.
  writeString(file_, "A");
  EXPECT_EQ(takeIoError(run_), kNotOpenForWriting);
}

// Opening a file that is open closes it first, passing its text on.
TEST_F(TextFileWriting, ReopeningClosesFirst) {
  TextFile& file = openNew();
  writeString(file, "first");
  writeLineEnd(file);
  openForReading(file);
  EXPECT_EQ(fake_.files["F"], "first\r\n");
  BoundedString<81> line;
  readString(file, line);
  EXPECT_EQ(line.view(), "first");
  openForWriting(file);
  // Two closes so far: openForReading closed the written file, openForWriting the one being read.
  // The last close then replaces the content with nothing, as no text followed the second opening.
  EXPECT_EQ(fake_.count(Call::Close), 2);
  closeFile(file);
  EXPECT_EQ(fake_.files["F"], "");
  EXPECT_EQ(fake_.openHandles(), 0);
  EXPECT_EQ(lastIoError(run_), kIoOk);
}

// 79 of the 100 characters remain, and the shortened name is also the one the file services
// receive.
TEST_F(TextFileWriting, ANameIsCutTo79Characters) {
  const std::string name(100, 'N');
  nameFile(file_, name);
  EXPECT_EQ(file_.name.view(), name.substr(0, 79));
  EXPECT_EQ(file_.state, FileState::Closed);
  openForWriting(file_);
  closeFile(file_);
  EXPECT_EQ(fake_.files.count(name.substr(0, 79)), 1u);
}

// The same steps on real files of a temporary directory.
class RealTextFile : public ::testing::Test {
 protected:
  // Plain names such as OLD.TXT are files of this directory, which the tests fill and read through
  // dir().
  InsideScratchDir inside_;
  lark::Run run_{platformFileServices()};
};

// An opening with no write step after it still counts as new content, so the close must not skip
// putting it in place.
TEST_F(RealTextFile, OpenForWritingEmptiesAnExistingFileEvenWithNothingWritten) {
  inside_.dir().write("OLD.TXT", "old content\r\n");
  TextFile file{run_};
  nameFile(file, "OLD.TXT");
  openForWriting(file);
  closeFile(file);
  EXPECT_EQ(lastIoError(run_), kIoOk);
  EXPECT_EQ(inside_.dir().read("OLD.TXT"), "");
}

// The 20 lines come to 490 bytes, far below a block, so the whole text depends on the write at the
// close.
TEST_F(RealTextFile, WrittenTextReachesTheFileAtTheClose) {
  TextFile file{run_};
  nameFile(file, "NEW.TXT");
  openForWriting(file);
  std::string expected;
  for (int i = 0; i < 20; ++i) {
    writeString(file, "@ QQ1AAA  QQ1AAA.#RGN");
    writeInteger(file, i);
    writeLineEnd(file);
    expected += "@ QQ1AAA  QQ1AAA.#RGN" + std::to_string(i) + "\r\n";
  }
  closeFile(file);
  EXPECT_EQ(lastIoError(run_), kIoOk);
  EXPECT_EQ(inside_.dir().read("NEW.TXT"), expected);
}

TEST_F(RealTextFile, EraseDeletesAndReportsMissingFilesAndDirectories) {
  inside_.dir().write("A.TXT", "a");
  TextFile file{run_};
  nameFile(file, "A.TXT");
  eraseFile(file);
  EXPECT_EQ(takeIoError(run_), kIoOk);
  EXPECT_FALSE(inside_.dir().exists("A.TXT"));
  // The file keeps its name after the erase, so the same call now meets a missing file. A missing
  // directory in the path has a code of its own.
  eraseFile(file);
  EXPECT_EQ(takeIoError(run_), kFileNotFound);
  nameFile(file, "NODIR/A.TXT");
  eraseFile(file);
  EXPECT_EQ(takeIoError(run_), kPathNotFound);
}

TEST_F(RealTextFile, OpenCodesOfTheOperatingSystem) {
  inside_.dir().makeDir("SUB");
  struct OpenCase {
    const char* name;
    FileState wanted;
    IoCode code;
  };
  const OpenCase cases[] = {
      {"MISSING.TXT", FileState::OpenForReading, kFileNotFound},
      {"NODIR/X.TXT", FileState::OpenForReading, kPathNotFound},
      {"NODIR/X.TXT", FileState::OpenForWriting, kPathNotFound},
      {"SUB", FileState::OpenForReading, kAccessDenied},
      {"SUB", FileState::OpenForWriting, kAccessDenied},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextFile file{run_};
    nameFile(file, c.name);
    if (c.wanted == FileState::OpenForReading) {
      openForReading(file);
    } else {
      openForWriting(file);
    }
    // Taking the code lets the next case start with none pending.
    EXPECT_EQ(takeIoError(run_), c.code);
    EXPECT_EQ(file.state, FileState::Closed);
  }
}

TEST_F(RealTextFile, ACharacterDeviceGetsTheDeviceFlag) {
  TextFile file{run_};
  nameFile(file, testing::kNullDevice);
  openForWriting(file);
  // ASSERT, because the checks below mean nothing if the device did not open.
  ASSERT_EQ(lastIoError(run_), kIoOk);
  EXPECT_EQ(file.delivery, Delivery::PerStatement);
  writeString(file, "x");
  writeLineEnd(file);
  EXPECT_EQ(file.count, 0);  // passed on at the end of the statement
  closeFile(file);
  EXPECT_EQ(lastIoError(run_), kIoOk);
}

}  // namespace
}  // namespace lark
