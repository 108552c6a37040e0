// Reading TextFiles: the line rules (CR or CR LF, LF ordinary, Ctrl-Z never
// consumed), number tokens, the pending-code rule and the 128-byte blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "shared/text/io_error.h"
#include "shared/text/run_context.h"
#include "shared/text/text_file.h"
#include "support/fake_file_services.h"
#include "support/working_dir.h"

namespace lark {
namespace {

using testing::Call;
using testing::FakeFileServices;
using testing::InsideScratchDir;
using Lines = std::vector<std::string>;

// Reads line after line as the programs do, until the end of the text.
template <int Capacity = 81>
Lines readAllLines(TextFile& file) {
  Lines lines;
  while (!atEndOfFile(file) && lines.size() < 1000) {
    BoundedString<Capacity> line;
    readString(file, line);
    skipLineEnd(file);
    lines.emplace_back(line.view());
  }
  return lines;
}

class TextFileReading : public ::testing::Test {
 protected:
  // Puts bytes into T.TXT of a fresh directory and opens it for reading.
  TextFile& open(const std::string& bytes) {
    inside_.dir().write("T.TXT", bytes);
    nameFile(file_, "T.TXT");
    openForReading(file_);
    EXPECT_EQ(lastIoError(run_), kIoOk);
    return file_;
  }

  InsideScratchDir inside_;
  lark::Run run_{platformFileServices()};
  TextFile file_{run_};
};

struct LineCase {
  const char* what;
  std::string bytes;
  Lines lines;
};

TEST_F(TextFileReading, SplitsLinesAtCrOrCrLfAndStopsAtCtrlZ) {
  const std::string hundred(100, 'x');
  const LineCase cases[] = {
      {"CR LF ends a line, the last one needs none", "AB\r\nCD", {"AB", "CD"}},
      {"a lone CR ends a line", "AB\rCD\r", {"AB", "CD"}},
      {"LF alone is an ordinary character", "AB\nCD\n", {"AB\nCD\n"}},
      {"an LF after a line's CR LF starts the next line", "AB\r\n\nCD\r\n", {"AB", "\nCD"}},
      {"CR CR LF holds an empty line", "AB\r\r\nCD", {"AB", "", "CD"}},
      {"an empty line at the end is a line", "AB\r\n\r\n", {"AB", ""}},
      {"a line of blanks at the end is a line", "AB\r\n   ", {"AB", "   "}},
      {"a lone line end is one empty line", "\r\n", {""}},
      {"an empty file has no line", "", {}},
      {"nothing after a Ctrl-Z is read",
       "AB\r\n\x1a"
       "CD\r\n",
       {"AB"}},
      {"a Ctrl-Z ends a line",
       "AB\x1a"
       "CD",
       {"AB"}},
      {"a Ctrl-Z right after a CR", "AB\r\x1a\n", {"AB"}},
      {"a Ctrl-Z first",
       "\x1a"
       "AB",
       {}},
      {"NUL and bytes above 127 are ordinary", std::string("A\0B\xff\xa0\r\n", 7), {std::string("A\0B\xff\xa0", 5)}},
      {"a long line is cut at the capacity and its rest skipped", hundred + "\r\nX\r\n", {std::string(81, 'x'), "X"}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    TextFile& file = open(c.bytes);
    EXPECT_EQ(readAllLines(file), c.lines);
    EXPECT_TRUE(atEndOfFile(file));
    EXPECT_EQ(lastIoError(run_), kIoOk);
    closeFile(file);
  }
}

TEST_F(TextFileReading, LinesEndedByLfAloneReadAsOneLineCutAtTheCapacity) {
  std::string bytes;
  for (int i = 0; i < 3; ++i) bytes += std::string(39, static_cast<char>('a' + i)) + "\n";
  TextFile& file = open(bytes);
  BoundedString<81> line;
  readString(file, line);
  EXPECT_EQ(line.view(), bytes.substr(0, 81));
  skipLineEnd(file);
  EXPECT_TRUE(atEndOfFile(file));
  EXPECT_EQ(lastIoError(run_), kIoOk);
}

TEST_F(TextFileReading, ReadStringLeavesTheCrForSkipLineEnd) {
  TextFile& file = open("ABCDEFG\r\nH");
  BoundedString<3> part;
  readString(file, part);
  EXPECT_EQ(part.view(), "ABC");
  readString(file, part);  // goes on in the same line
  EXPECT_EQ(part.view(), "DEF");
  readString(file, part);
  EXPECT_EQ(part.view(), "G");
  readString(file, part);  // at the CR: nothing, and nothing consumed
  EXPECT_EQ(part.view(), "");
  EXPECT_FALSE(atEndOfFile(file));
  skipLineEnd(file);
  readString(file, part);
  EXPECT_EQ(part.view(), "H");
  readString(file, part);  // at the end: empty, no error
  EXPECT_EQ(part.view(), "");
  skipLineEnd(file);
  EXPECT_TRUE(atEndOfFile(file));
  EXPECT_EQ(lastIoError(run_), kIoOk);
}

TEST_F(TextFileReading, AtEndOfFileIsFalseBeforeTrailingBlanksAndLineEnds) {
  for (const char* rest : {" ", "\r\n", "\n", "\t"}) {
    SCOPED_TRACE(::testing::PrintToString(rest));
    TextFile& file = open(std::string("A\r\n") + rest);
    BoundedString<81> line;
    readString(file, line);
    skipLineEnd(file);
    EXPECT_FALSE(atEndOfFile(file));
    closeFile(file);
  }
}

// Lines that cross the 128-byte blocks, with the CR LF of one line split
// between two blocks and a Ctrl-Z that begins a block.
TEST_F(TextFileReading, LinesAcrossBlockBoundariesReadWhole) {
  const std::string first(127, 'a');      // its CR is byte 128, its LF byte 129
  const std::string second(126, 'b');     // ends in byte 255, CR LF in 256 and 257
  const std::string third(255 - 2, 'c');  // CR LF at bytes 510 and 511, Ctrl-Z at 513 (first of block 5)
  std::string bytes = first + "\r\n" + second + "\r\n" + third + "\r\n" +
                      "\x1a"
                      "DD\r\n";
  ASSERT_EQ(bytes.find('\x1a'), 512u);
  TextFile& file = open(bytes);
  EXPECT_EQ(readAllLines<255>(file), (Lines{first, second, third}));
  EXPECT_EQ(lastIoError(run_), kIoOk);
}

struct NumberStep {
  std::int32_t value;
  IoCode code;
};

struct NumberCase {
  std::string bytes;
  std::vector<NumberStep> steps;  // readInteger, then skipLineEnd, each
};

TEST_F(TextFileReading, ReadIntegerFollowedBySkipLineEnd) {
  const std::string zeros30(30, '0');
  const NumberCase cases[] = {
      {"  12 34\r\n5\r\n", {{12, 0}, {5, 0}}},  // the rest of a line is skipped
      {"\r\n7\r\n8", {{7, 0}, {8, 0}}},         // the number may stand on a later line
      {"\r\n", {{0, 0}}},                       // only a line end left
      {"", {{0, 0}}},
      {"12a\r\n1", {{0, kInvalidNumber}}},
      {"-\r\n", {{0, kInvalidNumber}}},
      {"2147483648", {{0, kInvalidNumber}}},
      {"2147483647\r\n-2147483647", {{2147483647, 0}, {-2147483647, 0}}},
      {"-2147483648", {{0, kInvalidNumber}}},  // the magnitude is checked before the sign
      {"+5\r\n$1F\r\n$ff\r\n-$1\r\n", {{5, 0}, {31, 0}, {255, 0}, {-1, 0}}},
      {"$FFFFFFFF\r\n$80000000\r\n-$80000000\r\n$000000001", {{-1, 0}, {INT32_MIN, 0}, {INT32_MIN, 0}, {1, 0}}},
      {"$100000000", {{0, kInvalidNumber}}},
      {"$", {{0, kInvalidNumber}}},
      {"+", {{0, kInvalidNumber}}},
      {"+-5", {{0, kInvalidNumber}}},
      {"$1G", {{0, kInvalidNumber}}},
      {"1$", {{0, kInvalidNumber}}},
      {"0009", {{9, 0}}},
      {"\t12\t\r\n", {{12, 0}}},
      {std::string("\0\x01 3", 4), {{3, 0}}},  // control characters are separators
      {"4\x1a"
       "5",
       {{4, 0}, {0, 0}}},  // a Ctrl-Z ends the token and the text
      {"6\x01"
       "7",
       {{6, 0}}},                        // so does any other control character
      {"5\xff", {{0, kInvalidNumber}}},  // bytes above 127 belong to the token
      {"5\xa0"
       "1",
       {{0, kInvalidNumber}}},
      {zeros30 + "12abc", {{12, 0}}},  // only the first 32 characters count
      {"1" + zeros30 + "0", {{0, kInvalidNumber}}},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    TextFile& file = open(c.bytes);
    for (const NumberStep& step : c.steps) {
      EXPECT_EQ(readInteger(file), step.value);
      EXPECT_EQ(takeIoError(run_), step.code);
      skipLineEnd(file);
    }
    closeFile(file);
  }
}

TEST_F(TextFileReading, ReadIntegerStopsRightAfterItsToken) {
  TextFile& file = open("12 x 34\r\nR");
  EXPECT_EQ(readInteger(file), 12);
  EXPECT_EQ(readInteger(file), 0);  // the bad token is consumed whole
  EXPECT_EQ(takeIoError(run_), kInvalidNumber);
  EXPECT_EQ(readInteger(file), 34);
  BoundedString<81> rest;
  readString(file, rest);  // the line end after the token is still there
  EXPECT_EQ(rest.view(), "");
  skipLineEnd(file);
  readString(file, rest);
  EXPECT_EQ(rest.view(), "R");
}

// While a code is pending, reading steps do nothing and consume nothing.
TEST_F(TextFileReading, APendingCodeStopsEveryReadingStep) {
  TextFile& file = open("AB\r\n12\r\n");
  setIoError(run_, kAccessDenied);
  BoundedString<81> line("old");
  readString(file, line);
  EXPECT_EQ(line.view(), "");
  skipLineEnd(file);
  EXPECT_EQ(readInteger(file), 0);
  EXPECT_FALSE(atEndOfFile(file));
  EXPECT_EQ(takeIoError(run_), kAccessDenied);
  EXPECT_EQ(readAllLines(file), (Lines{"AB", "12"}));
}

TEST_F(TextFileReading, ReadingAFileNotOpenForReadingSets104) {
  inside_.dir().write("W.TXT", "");
  TextFile unnamed{run_};
  TextFile closed{run_};
  nameFile(closed, "T.TXT");
  TextFile writing{run_};
  nameFile(writing, "W.TXT");
  openForWriting(writing);
  ASSERT_EQ(lastIoError(run_), kIoOk);
  for (TextFile* file : {&unnamed, &closed, &writing}) {
    BoundedString<81> line("old");
    readString(*file, line);
    EXPECT_EQ(line.view(), "");
    EXPECT_EQ(takeIoError(run_), kNotOpenForReading);
    skipLineEnd(*file);
    EXPECT_EQ(takeIoError(run_), kNotOpenForReading);
    EXPECT_EQ(readInteger(*file), 0);
    EXPECT_EQ(takeIoError(run_), kNotOpenForReading);
    EXPECT_FALSE(atEndOfFile(*file));
    EXPECT_EQ(takeIoError(run_), kNotOpenForReading);
  }
  closeFile(writing);
}

TEST_F(TextFileReading, TakeIoErrorAfterAnUncheckedOpenOfAMissingFile) {
  TextFile file{run_};
  nameFile(file, "MISSING.TXT");
  openForReading(file);
  EXPECT_EQ(takeIoError(run_), kFileNotFound);
  EXPECT_EQ(takeIoError(run_), kIoOk);
  EXPECT_EQ(file.state, FileState::Closed);
}

TEST_F(TextFileReading, ReadingAfterAFailedOpenWhoseCodeWasTakenStopsWith104) {
  EXPECT_EXIT(
      {
        TextFile file{run_};
        nameFile(file, "NODIR/FILE.TXT");
        openForReading(file);
        if (takeIoError(run_) != kPathNotFound) std::_Exit(1);
        BoundedString<81> line;
        readString(file, line);
        skipLineEnd(file);
        endRun(run_, checkIo(run_));
      },
      ::testing::ExitedWithCode(kNotOpenForReading), "");
}

// The operating system is asked for 128 bytes at a time, and only when the
// buffer is used up.
TEST(TextFileReadingBlocks, OneReadPer128Bytes) {
  FakeFileServices fake;
  lark::Run run{fake};
  std::string bytes;
  for (int i = 0; i < 30; ++i) bytes += "LINE " + std::to_string(100 + i) + "\r\n";  // 300 bytes
  ASSERT_EQ(bytes.size(), 300u);
  fake.files["F"] = bytes;
  TextFile file{run};
  nameFile(file, "F");
  openForReading(file);
  Lines lines = readAllLines(file);
  EXPECT_EQ(lines.size(), 30u);
  EXPECT_EQ(lines.back(), "LINE 129");
  std::vector<std::size_t> delivered;
  for (const auto& record : fake.calls) {
    if (record.call != Call::Read) continue;
    EXPECT_EQ(record.bytes, 128u);
    if (record.result > 0) delivered.push_back(record.result);
  }
  EXPECT_EQ(delivered, (std::vector<std::size_t>{128, 128, 44}));
  closeFile(file);
  EXPECT_EQ(fake.count(Call::Close), 1);
  EXPECT_EQ(lastIoError(run), kIoOk);
}

TEST(TextFileReadingBlocks, AFailingReadSetsItsCodeAndEndsTheText) {
  FakeFileServices fake;
  lark::Run run{fake};
  fake.files["F"] = std::string(120, 'a') + "\r\n" + std::string(20, 'b') + "\r\n";
  fake.failOn(Call::Read, kGeneralFailure, 2);
  TextFile file{run};
  nameFile(file, "F");
  openForReading(file);
  BoundedString<81> line;
  readString(file, line);
  skipLineEnd(file);
  EXPECT_EQ(lastIoError(run), kIoOk);
  readString(file, line);  // its block cannot be read
  EXPECT_EQ(line.view(), std::string(6, 'b'));
  EXPECT_EQ(takeIoError(run), kGeneralFailure);
}

// Under a read limit a file reads as its first `limit` bytes: no read asks
// for a byte past them, and readLimitMet tells that a read wanted more. A
// new open starts the count again.
TEST(TextFileReadingBlocks, AReadLimitEndsTheTextThere) {
  std::string bytes;
  for (int i = 0; i < 30; ++i) bytes += "LINE " + std::to_string(100 + i) + "\r\n";  // 300 bytes
  FakeFileServices fake;
  lark::Run run{fake};
  for (std::uint32_t limit : {1U, 10U, 127U, 128U, 129U, 299U, 300U, 301U, 1000U}) {
    SCOPED_TRACE(limit);
    (void)takeIoError(run);
    fake.files["W"] = bytes.substr(0, limit);
    TextFile whole{run};
    nameFile(whole, "W");
    openForReading(whole);
    const Lines expected = readAllLines(whole);
    closeFile(whole);

    fake.files["F"] = bytes;
    TextFile file{run};
    file.readSize = 200;  // a limit that ends inside a read asks for less
    file.readLimit = limit;
    for (int round = 0; round < 2; ++round) {
      fake.calls.clear();
      nameFile(file, "F");
      openForReading(file);
      EXPECT_EQ(readAllLines(file), expected);
      EXPECT_EQ(file.readLimitMet, limit <= bytes.size());
      std::size_t delivered = 0;
      for (const auto& record : fake.calls) {
        if (record.call != Call::Read) continue;
        EXPECT_LE(delivered + record.bytes, limit);
        delivered += record.result;
      }
      closeFile(file);
    }
    EXPECT_EQ(takeIoError(run), kIoOk);
  }
}

TEST(TextFileReadingBlocks, StandardInputIsReadWithoutAnOpen) {
  FakeFileServices fake;
  lark::Run run{fake};
  fake.standardInputText = "typed\r\n";
  TextFile input{run};
  nameFile(input, "");
  openForReading(input);
  BoundedString<81> line;
  readString(input, line);
  EXPECT_EQ(line.view(), "typed");
  closeFile(input);
  EXPECT_EQ(fake.count(Call::OpenExisting), 0);
  EXPECT_EQ(fake.count(Call::Close), 0);  // standard input stays open
  EXPECT_EQ(lastIoError(run), kIoOk);
}

// For every truncation of a representative file, reading it with every
// kind of step ends and stays within the bytes given.
TEST(TextFileReadingTruncations, EveryPrefixOfAFileReadsToItsEnd) {
  const std::string full =
      "; header\r\n#***START\r\n@ QQ1AAA  QQ1AAA.#RGN.ST.CTRY.CONT\r\n"
      "12\r\n  -7  \r\n$1f\r\nx1\r\n" +
      std::string(140, 'L') +
      "\n\r\r\n\x1a"
      "after\r\n";
  FakeFileServices fake;
  lark::Run run{fake};
  for (std::size_t length = 0; length <= full.size(); ++length) {
    SCOPED_TRACE(length);
    (void)takeIoError(run);
    fake.files["F"] = full.substr(0, length);
    TextFile file{run};
    nameFile(file, "F");
    openForReading(file);
    std::size_t taken = 0;
    int steps = 0;
    for (; steps < 2000 && !atEndOfFile(file); ++steps) {
      BoundedString<17> piece;
      switch (steps % 3) {
        case 0:
          readString(file, piece);
          taken += static_cast<std::size_t>(piece.length());
          break;
        case 1:
          (void)readInteger(file);
          break;
        default:
          skipLineEnd(file);
          break;
      }
      IoCode code = takeIoError(run);
      ASSERT_TRUE(code == kIoOk || code == kInvalidNumber) << code;
    }
    EXPECT_LT(steps, 2000);
    EXPECT_LE(taken, length);
    closeFile(file);
  }
}

// A line's start read in place, then skipLineEnd, gives what readString and
// skipLineEnd give, line for line, whatever the read size: lines longer than the capacity, LF alone,
// CR at the end of the buffer with its LF after the refill, Ctrl-Z inside
// a line, before its CR or past the capacity, no line end at the end.
TEST(TextFileReadingInPlace, GivesWhatReadStringAndSkipLineEndGive) {
  std::mt19937 random(15);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same cases each run, so a failure repeats
  const char pieces[] = {'a', 'R', ':', ' ', '\r', '\n', '\x1a', 'x'};
  FakeFileServices fake;
  lark::Run run{fake};
  for (int round = 0; round < 400; ++round) {
    // First a CR as the last byte of a 128-byte block, its LF the first of
    // the next, and one that ends a block with no LF after it.
    std::string bytes = round == 0 ? std::string(127, 'a') + "\r\nR:x\r\n" : "";
    if (round == 1) bytes = std::string(127, 'a') + "\rR:x\r\n";
    const int length = round < 2 ? 0 : static_cast<int>(random() % 600);
    for (int i = 0; i < length; ++i) {
      // Mostly text, so that long lines come up too.
      bytes += random() % 4 != 0 ? 'a' : pieces[random() % sizeof pieces];
    }
    fake.files["F"] = bytes;
    auto readLines = [&](bool inPlace, std::uint16_t readSize) {
      (void)takeIoError(run);
      TextFile file{run};
      file.readSize = readSize;
      nameFile(file, "F");
      openForReading(file);
      Lines lines;
      while (!atEndOfFile(file) && lines.size() < 1000) {
        if (inPlace) {
          char spare[81];
          lines.emplace_back(readLineStart(file, spare, 81));
          skipLineEnd(file);
        } else {
          BoundedString<81> line;
          readString(file, line);
          skipLineEnd(file);
          lines.emplace_back(line.view());
        }
      }
      EXPECT_EQ(takeIoError(run), kIoOk);
      closeFile(file);
      return lines;
    };
    const Lines expected = readLines(false, kTextBufferSize);
    for (std::uint16_t readSize :
         {std::uint16_t{kTextBufferSize}, std::uint16_t{200}, std::uint16_t{kLargestTextRead}}) {
      ASSERT_EQ(readLines(true, readSize), expected) << "round " << round << ", reads of " << readSize;
    }
  }
}

}  // namespace
}  // namespace lark
