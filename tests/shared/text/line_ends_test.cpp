// The scan of a whole file before it is read as lines: the first line feed
// without a CR before it, the end mark's line, and what follows the mark,
// also where the 4096-byte reads cut the file between two bytes that belong
// together.
#include "shared/text/line_ends.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/text/io_error.h"
#include "shared/text/run_context.h"
#include "shared/text/text_file.h"
#include "support/fake_file_services.h"

namespace lark {
namespace {

using testing::FakeFileServices;

struct ScanCase {
  const char* what;
  std::string bytes;
  std::vector<std::string_view> keys;
  std::int32_t lineFeedLine;
  std::int32_t endMarkLine;
  bool textAfterEndMark;
  int keyAfterEndMark;
};

const std::string kMark = "\x1a";  // Ctrl-Z, apart from the letters that follow it

// Bytes that fill the first read to its last byte, so that the next byte
// comes with the second.
std::string fillingFirstRead(std::size_t keep = 0) {
  std::string bytes(kLargestTextRead - keep, 'a');
  return bytes;
}

TEST(TextScan, FindsTheLineEndsAndWhatFollowsTheEndMark) {
  const std::vector<ScanCase> cases = {
      {"CR LF lines", "A\r\nB\r\n", {}, 0, 0, false, -1},
      {"a bare CR ends a line too", "A\rB\r\n", {}, 0, 0, false, -1},
      {"a line feed alone on line 2", "A\r\nB\nC\r\n", {}, 2, 0, false, -1},
      {"a line feed first of all", "\nA\r\n", {}, 1, 0, false, -1},
      {"a blank between CR and line feed", "A\r \n", {}, 2, 0, false, -1},
      {"only the first lone line feed counts", "A\nB\r\nC\n", {}, 1, 0, false, -1},
      {"CR and line feed in two reads", fillingFirstRead(1) + "\r\nB\r\n", {}, 0, 0, false, -1},
      {"a lone line feed first in the second read", fillingFirstRead() + "\nB", {}, 1, 0, false, -1},
      {"a line feed after CR and blank, across reads", fillingFirstRead(1) + "\r \n", {}, 2, 0, false, -1},
      {"the end mark's line", "A\r\nB\x1a", {}, 0, 2, false, -1},
      {"padding after the mark", std::string("A\x1a\x1a\0\r\n ", 7), {}, 0, 1, false, -1},
      {"a line feed after the mark is padding", "A\x1a\n", {}, 0, 1, false, -1},
      {"a line feed before the mark still counts", "A\nB" + kMark + "C", {}, 1, 1, true, -1},
      {"the mark first in the second read", fillingFirstRead() + "\x1a" + "X", {}, 0, 1, true, -1},
      {"text after the mark, in a later read", "A\r\n\x1a" + std::string(5000, ' ') + "X", {}, 0, 2, true, -1},
      {"a key after the mark", "AGE=5\r\n" + kMark + "AGE=7", {"LARKFILE=", "AGE="}, 0, 2, true, 1},
      {"a key after other text, in a later read",
       kMark + "X" + std::string(5000, ' ') + "LARKFILE=",
       {"LARKFILE=", "AGE="},
       0,
       1,
       true,
       0},
      {"a key cut by the reads", fillingFirstRead(5) + kMark + "LARKFILE=", {"LARKFILE="}, 0, 1, true, 0},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFileServices fake;
    fake.files["F.TXT"] = c.bytes;
    lark::Run run{fake};
    const TextScan scan = scanText(run, "F.TXT", c.keys);
    EXPECT_TRUE(scan.read);
    EXPECT_EQ(scan.lineFeedLine, c.lineFeedLine);
    EXPECT_EQ(scan.endMarkLine, c.endMarkLine);
    EXPECT_EQ(scan.textAfterEndMark, c.textAfterEndMark);
    EXPECT_EQ(scan.keyAfterEndMark, c.keyAfterEndMark);
  }
}

TEST(TextScan, AMissingFileIsNotRead) {
  FakeFileServices fake;
  lark::Run run{fake};
  EXPECT_FALSE(scanText(run, "NONE.TXT").read);
  EXPECT_EQ(takeIoError(run), kIoOk);
}

}  // namespace
}  // namespace lark
