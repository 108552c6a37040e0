// Value lines of the age-tracking files: the low 16 bits of each number,
// blank and empty lines passed over, 0 at the end.
#include "shared/formats/age_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/text/io_error.h"
#include "shared/text/run_context.h"
#include "support/working_dir.h"

namespace lark {
namespace {

using testing::InsideScratchDir;

// The loop ends at the end of the file or as soon as the run is stopped, so a bad number leaves
// its stop in the run, where the caller can take it with runStop.
std::vector<std::uint16_t> readFlagFile(Run& run) {
  TextFile file{run};
  nameFile(file, kSeenFlagsName);
  openForReading(file);
  std::vector<std::uint16_t> values;
  while (!atEndOfFile(file) && !runStopped(run)) values.push_back(readAgeValue(file));
  closeFile(file);
  return values;
}

std::vector<std::uint16_t> readAll(const std::string& bytes) {
  InsideScratchDir inside;
  inside.dir().write("LARK-AGE.DAT", bytes);
  lark::Run run{platformFileServices()};
  return readFlagFile(run);
}

using Values = std::vector<std::uint16_t>;

TEST(AgeValueReading, FollowsTheNumberLineRules) {
  EXPECT_EQ(readAll("1\r\n0\r\n2\r\n"), (Values{1, 0, 2}));
  // Only the first number of a line counts, and blanks before it are passed over.
  EXPECT_EQ(readAll("3 4\r\n  7\r\n"), (Values{3, 7}));
  EXPECT_EQ(readAll("1\r\n\r\n\r\n2\r\n"), (Values{1, 2}));  // empty lines inside give nothing
  EXPECT_EQ(readAll("1\r\n2\r\n\r\n"), (Values{1, 2, 0}));   // an empty line at the end gives one 0
  // The values wrap modulo 65536: -1 gives 65535, 70000 - 65536 gives 4464, and $FFFF is read as a
  // hexadecimal number.
  EXPECT_EQ(readAll("-1\r\n65536\r\n70000\r\n$FFFF\r\n"), (Values{65535, 0, 4464, 65535}));
  // Ctrl-Z ends the file, so the 9 is not read. The literal is split because a 9 right after \x1a
  // would be taken as one more hex digit.
  EXPECT_EQ(readAll("5\r\n\x1a"
                    "9\r\n"),
            (Values{5}));
  EXPECT_EQ(readAll(""), (Values{}));
}

TEST(AgeValueReading, ANonNumberStopsWithCode106) {
  InsideScratchDir inside;
  inside.dir().write("LARK-AGE.DAT", "1\r\nx\r\n");
  lark::Run run{platformFileServices()};
  // endRun ends the process, so both calls run in the child process of the death test; the file is
  // written before that, in the parent.
  EXPECT_EXIT(
      {
        (void)readFlagFile(run);
        endRun(run, runStop(run));
      },
      ::testing::ExitedWithCode(106), "");
}

TEST(AgeValueWriting, WritesDigitsAndCrLf) {
  InsideScratchDir inside;
  lark::Run run{platformFileServices()};
  TextFile file{run};
  nameFile(file, kAgesName);
  openForWriting(file);
  for (std::uint16_t value : {std::uint16_t{0}, std::uint16_t{12}, std::uint16_t{65535}})
    EXPECT_FALSE(writeAgeValue(file, value));
  closeFile(file);
  EXPECT_EQ(lastIoError(run), kIoOk);
  EXPECT_EQ(inside.dir().read("LARK-AGE.SYS"), "0\r\n12\r\n65535\r\n");
}

}  // namespace
}  // namespace lark
