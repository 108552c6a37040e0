// LARK-AGE end to end: how seen flags and stored ages become new ages, seen
// through the "LARK-AGE.SYS" that the run leaves behind.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ageing/ageing_scenario.h"

namespace lark::testing {
namespace {

// With a limit of 12 and every new age at most 12, nothing is deleted, so
// the new ages show whole in the stored ages and the database stays as it is.
struct MergeCase {
  const char* name;
  std::optional<std::string> flags;  // "LARK-AGE.DAT"; nullopt when absent
  std::optional<std::string> ages;   // "LARK-AGE.SYS"; nullopt when absent
  int entryCount;
  std::string newAges;  // value lines after the month line
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const MergeCase& c, std::ostream* out) { *out << c.name; }

std::vector<MergeCase> mergeCases() {
  return {
      {"FlagOneResetsOtherFlagsAddTheMonths", valueLines({1, 0, 2}), agesFile(2, {7, 7, 7}), 3, valueLines({0, 9, 9})},
      {"MoreFlagsThanAgesStartAtZero", valueLines({0, 0, 1, 0}), agesFile(2, {5}), 4, valueLines({7, 0, 0, 0})},
      {"FewerFlagsThanAgesKeepTheRestUnchanged", valueLines({0}), agesFile(2, {5, 5, 3}), 3, valueLines({7, 5, 3})},
      {"AgesFileWithOnlyItsMonthLine", valueLines({0, 1, 0}), agesFile(2, {}), 3, valueLines({0, 0, 0})},
      {"ZeroByteAgesFileCountsAsPresent", valueLines({0, 1}), std::string(), 2, valueLines({0, 0})},
      {"ZeroByteAgesFileAloneIsStillSomethingToProcess", std::nullopt, std::string(), 2, valueLines({0, 0})},
      {"FirstAgeingRunGivesZeroWhateverTheFlag", valueLines({1, 0, 5}), std::nullopt, 3, valueLines({0, 0, 0})},
      {"NoFlagsAgesGrowByTheElapsedMonths", std::nullopt, agesFile(3, {0, 4, 9}), 3, valueLines({3, 7, 12})},
      {"NoFlagsSameMonthChangesNoAge", std::nullopt, agesFile(0, {0, 4, 12}), 3, valueLines({0, 4, 12})},
      {"StoredMonthZeroElapsesTheCurrentMonth", std::nullopt, "0\r\n0\r\n", 1, valueLines({thisMonth()})},
      // Flags read with blanks, signs, "$" hex and trailing words: only a
      // value of exactly 1 counts as seen, and -1 is 65535.
      {"FlagValueForms", "-1\r\n+1\r\n$1\r\n  1\r\n1 0\r\n$0001\r\n", agesFile(1, {3, 3, 3, 3, 3, 3}), 6,
       valueLines({4, 0, 0, 0, 0, 0})},
      {"AgeValueForms", std::nullopt, agesFile(1, {}) + "$A\r\n  2\r\n+3\r\n3 4\r\n", 4, valueLines({11, 3, 4, 4})},
      {"EmptyLinesInsideFilesShiftNothing", "1\r\n\r\n0\r\n", agesFile(1, {}) + "4\r\n\r\n \r\n4\r\n", 2,
       valueLines({0, 5})},
      // A final empty line gives one more value 0: here a flag 0, so the
      // third age grows instead of passing unchanged.
      {"EmptyLineAtEndOfFlagsIsOneMoreFlag", "1\r\n1\r\n\r\n", agesFile(1, {2, 2, 2}), 3, valueLines({0, 0, 3})},
      {"EmptyLineAtEndOfAgesIsOneMoreAge", std::nullopt, agesFile(1, {2}) + "\r\n", 2, valueLines({3, 1})},
      {"NoFlagsAndNoAgesInPresentFiles", std::string(), agesFile(1, {}), 0, ""},
      // Fewer new ages than entry lines: the rest read age 0 and stay.
      {"EmptyFlagFileLeavesEntriesAtAgeZero", std::string(), std::nullopt, 2, valueLines({0, 0})},
  };
}

class MergeRun : public AgeingRun, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(MergeRun, StoresTheNewAgeOfEveryEntry) {
  const MergeCase& c = GetParam();
  std::string database = kHeader;
  for (int i = 1; i <= c.entryCount; ++i) database += entry(i) + "\r\n";
  writeConfig(12);
  dir.write(kDatabaseName, database);
  if (c.flags) dir.write("LARK-AGE.DAT", *c.flags);
  if (c.ages) dir.write("LARK-AGE.SYS", *c.ages);

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  std::optional<std::string> percentage;
  if (c.entryCount > 0) percentage = "  0";
  EXPECT_EQ(result.output, fullReport(12, "", 0, c.entryCount, percentage));
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), std::to_string(thisMonth()) + "\r\n" + c.newAges);
  EXPECT_EQ(dir.read(kDatabaseName), database);
  EXPECT_EQ(dir.read("LARKP.OLD"), database);
  // The seen flags are used up, and the scratch file of new ages is gone.
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-AGE.CNF LARK-AGE.SYS LARKP.OLD");
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeRun, ::testing::ValuesIn(mergeCases()),
                         [](const ::testing::TestParamInfo<MergeCase>& info) { return info.param.name; });

// Ages are unsigned 16-bit values: 65535 plus one month wraps to 0 and the
// entry stays; the low 16 bits of a larger number are its age.
TEST_F(AgeingRun, AgesWrapAroundAtSixteenBits) {
  writeConfig(12);
  dir.write(kDatabaseName, kHeader + entries({1, 2, 3, 4, 5}));
  dir.write("LARK-AGE.SYS", agesFile(1, {65535, -1, 65536, 70000, 131083}));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  // 70000 is 4464 in 16 bits, one month older 4465; 131083 is 11, then 12.
  EXPECT_EQ(result.output, fullReport(12, deletingLine(entry(4)), 1, 4, " 20"));
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), storedAges({0, 0, 1, 12}));
  EXPECT_EQ(dir.read(kDatabaseName), kHeader + entries({1, 2, 3, 5}));
}

TEST_F(AgeingRun, SecondRunInTheSameMonthChangesNoAge) {
  writeConfig(12);
  dir.write(kDatabaseName, kHeader + entries({1, 2}));
  dir.write("LARK-AGE.DAT", valueLines({0, 1}));
  dir.write("LARK-AGE.SYS", agesFile(4, {2, 8}));

  ASSERT_EQ(run().exitStatus, 0);
  ASSERT_EQ(dir.read("LARK-AGE.SYS"), storedAges({6, 0}));
  ProgramResult again = run();

  EXPECT_EQ(again.exitStatus, 0);
  EXPECT_EQ(again.output, fullReport(12, "", 0, 2, "  0"));
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), storedAges({6, 0}));
  EXPECT_EQ(dir.read(kDatabaseName), kHeader + entries({1, 2}));
}

TEST_F(AgeingRun, WithoutFlagsOrAgesNothingIsTouched) {
  writeConfig(6);
  const std::string database = kHeader + entries({1, 2});
  dir.write(kDatabaseName, database);
  dir.write("LARKP.OLD", "an older backup\r\n");
  dir.write("LARK-AGE.NEW", valueLines({9, 9}));  // left by an interrupted run

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output,
            mergeLines() + crlf({"*** No Age Update Files to Process - Run LARK-UPD with AGEOK=OK first!"}));
  EXPECT_EQ(dir.read(kDatabaseName), database);
  EXPECT_EQ(dir.read("LARKP.OLD"), "an older backup\r\n");
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-AGE.CNF LARKP.OLD");
}

// A value that is not a number stops the run during the merge with code
// 106, before the database is touched; both input files stay as they were.
struct BadValueCase {
  const char* name;
  std::optional<std::string> flags;
  std::string ages;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const BadValueCase& c, std::ostream* out) { *out << c.name; }

class BadValueRun : public AgeingRun, public ::testing::WithParamInterface<BadValueCase> {};

TEST_P(BadValueRun, StopsWithCode106AndTouchesNothing) {
  const BadValueCase& c = GetParam();
  writeConfig(12);
  const std::string database = kHeader + entries({1, 2, 3});
  dir.write(kDatabaseName, database);
  if (c.flags) dir.write("LARK-AGE.DAT", *c.flags);
  dir.write("LARK-AGE.SYS", c.ages);

  ProgramResult result = run();

  expectStop(result, mergeLines(), 106);
  EXPECT_EQ(dir.read(kDatabaseName), database);
  if (c.flags) {
    EXPECT_EQ(dir.read("LARK-AGE.DAT"), *c.flags);
  }
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), c.ages);
  EXPECT_FALSE(dir.exists("LARKP.OLD"));
  EXPECT_FALSE(dir.exists("LARK-AGE.NEW"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadValueRun,
    ::testing::Values(BadValueCase{"WordInFlags", "1\r\nseen\r\n1\r\n", agesFile(1, {1, 1, 1})},
                      BadValueCase{"DigitsThenLetterInFlags", "1\r\n1\r\n12a\r\n", agesFile(1, {1, 1, 1})},
                      BadValueCase{"LoneMinusInAges", std::nullopt, agesFile(1, {1}) + "-\r\n"},
                      BadValueCase{"TooLargeForThirtyTwoBits", std::nullopt, agesFile(1, {2147483648LL})},
                      BadValueCase{"WordAsMonthLine", valueLines({1, 1, 1}), "MAY\r\n1\r\n"}),
    [](const ::testing::TestParamInfo<BadValueCase>& info) { return info.param.name; });

}  // namespace
}  // namespace lark::testing
