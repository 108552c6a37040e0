// LARK-AGE end to end with a database of more entry lines than 16 bits
// count: the count line and the percentage give the true numbers.
#include <gtest/gtest.h>

#include <string>

#include "ageing/ageing_scenario.h"

namespace lark::testing {
namespace {

struct CountCase {
  const char* label;
  int entries;
  int deleted;  // the first ones, of age 20; the others are of age 0
  const char* percentage;
};

class AgeingCounts : public AgeingRun, public ::testing::WithParamInterface<CountCase> {};

TEST_P(AgeingCounts, CountLineAndPercentageGiveEveryEntry) {
  const CountCase& c = GetParam();
  writeConfig(12);
  std::string database = kHeader;
  std::string ages = std::to_string(thisMonth()) + "\r\n";
  std::string deleting;
  std::string kept = kHeader;
  std::string keptAges = ages;
  for (int i = 1; i <= c.entries; ++i) {
    const std::string line = "@ Q" + std::to_string(i) + "  Q" + std::to_string(i) + ".#R";
    database += line + "\r\n";
    const bool old = i <= c.deleted;
    ages += old ? "20\r\n" : "0\r\n";
    if (old) {
      deleting += deletingLine(line);
    } else {
      kept += line + "\r\n";
      keptAges += "0\r\n";
    }
  }
  dir.write(kDatabaseName, database);
  dir.write("LARK-AGE.SYS", ages);

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, fullReport(12, deleting, c.deleted, c.entries - c.deleted, c.percentage));
  EXPECT_EQ(dir.read(kDatabaseName), kept);
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), keptAges);
}

// 65,540 entry lines pass 65,535; 33,000 deleted pass 32,767; kept and
// deleted alike past 32,767 in the second. 33,000 / 65,540 is 50.35 %.
INSTANTIATE_TEST_SUITE_P(PastSixteenBits, AgeingCounts,
                         ::testing::Values(CountCase{"DeletedPast32767", 65540, 33000, " 50"},
                                           CountCase{"BothPast32767", 70000, 35000, " 50"}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace lark::testing
