// LARK-AGE end to end: a configuration without a database path or without
// a valid age limit ends the run with status 1 before any file is touched.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ageing/ageing_scenario.h"

namespace lark::testing {
namespace {

const std::string kPathMissing = "*** LARKFILE= not found in LARK-AGE.CNF\r\n";
const std::string kAgeInvalid = "*** AGE= in LARK-AGE.CNF must be a whole number of months from 0 to 12\r\n";
// The line for a value that is given but not usable quotes it as read.
std::string ageRefused(const std::string& value) {
  return "*** AGE= in LARK-AGE.CNF is \"" + value + "\": it must be a whole number of months from 0 to 12\r\n";
}

struct ConfigCase {
  const char* name;
  std::string config;
  std::string complaints;  // the lines after "*** Read Config File."
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const ConfigCase& c, std::ostream* out) { *out << c.name; }

class IncompleteConfigRun : public AgeingRun, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(IncompleteConfigRun, EndsWithStatusOneAndChangesNothing) {
  const ConfigCase& c = GetParam();
  const std::string database = kHeader + entries({1, 2});
  const std::string flags = valueLines({0, 0});
  const std::string ages = agesFile(5, {12, 12});
  dir.write("LARK-AGE.CNF", c.config);
  dir.write(kDatabaseName, database);
  dir.write("LARK-AGE.DAT", flags);
  dir.write("LARK-AGE.SYS", ages);

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, bannerLines() + c.complaints);
  EXPECT_EQ(dir.read(kDatabaseName), database);
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), flags);
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), ages);
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-AGE.CNF LARK-AGE.DAT LARK-AGE.SYS");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IncompleteConfigRun,
    ::testing::Values(
        ConfigCase{"NoPathLine", crlf({"AGE=6"}), kPathMissing},
        ConfigCase{"PathKeyInLowerCase", crlf({"larkfile=ADDRESS.TXT", "AGE=6"}), kPathMissing},
        ConfigCase{"NoAgeLine", crlf({"LARKFILE=ADDRESS.TXT"}), kAgeInvalid},
        ConfigCase{"AgeAboveTwelve", crlf({"LARKFILE=ADDRESS.TXT", "AGE=13"}), ageRefused("13")},
        ConfigCase{"AgeWithLeadingZero", crlf({"LARKFILE=ADDRESS.TXT", "AGE=06"}), ageRefused("06")},
        ConfigCase{"AgeWithBlankBefore", crlf({"LARKFILE=ADDRESS.TXT", "AGE= 6"}), ageRefused(" 6")},
        ConfigCase{"AgeWithBlankAfter", crlf({"LARKFILE=ADDRESS.TXT", "AGE=6 "}), ageRefused("6 ")},
        ConfigCase{"AgeKeyWithNothingAfterIt", crlf({"LARKFILE=ADDRESS.TXT", "AGE="}), ageRefused("")},
        // Only the last "AGE=" line counts, even when an earlier one was valid.
        ConfigCase{"LastAgeLineInvalid", crlf({"AGE=6", "LARKFILE=ADDRESS.TXT", "AGE=x"}), ageRefused("x")},
        ConfigCase{"NeitherSetting", crlf({"; settings of the ageing run"}), kPathMissing + kAgeInvalid},
        ConfigCase{"EmptyFile", "", kPathMissing + kAgeInvalid},
        // An empty path would back standard input up over LARKP.OLD.
        ConfigCase{"EmptyPath", crlf({"LARKFILE=", "AGE=6"}), "*** LARKFILE= in LARK-AGE.CNF is empty\r\n"},
        ConfigCase{"EmptyPathAndNoAge", crlf({"LARKFILE="}),
                   "*** LARKFILE= in LARK-AGE.CNF is empty\r\n" + kAgeInvalid}),
    [](const ::testing::TestParamInfo<ConfigCase>& info) { return info.param.name; });

// The values are taken as the settings rules say: a key anywhere in the
// line, the last valid "AGE=" of the file, two characters of it ("123" is
// 12), and up to 50 characters of the path, trailing blanks included.
TEST_F(AgeingRun, SettingsAreTakenByTheirLastLines) {
  dir.write("LARK-AGE.CNF", crlf({"LARKFILE=OTHER.TXT", "; LARKFILE=ADDRESS.TXT", "AGE=0", "limit AGE=123"}));
  dir.write(kDatabaseName, kHeader + entries({1, 2}));
  dir.write("LARK-AGE.SYS", agesFile(0, {12, 13}));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, fullReport(12, deletingLine(entry(2)), 1, 1, " 50"));
  EXPECT_EQ(dir.read(kDatabaseName), kHeader + entries({1}));
  EXPECT_FALSE(dir.exists("OTHER.TXT"));
}

TEST_F(AgeingRun, MissingConfigurationStopsWithCodeTwo) {
  const std::string database = kHeader + entries({1});
  dir.write(kDatabaseName, database);
  dir.write("LARK-AGE.DAT", valueLines({1}));

  ProgramResult result = run();

  expectStop(result, bannerLines(), 2);
  EXPECT_EQ(dir.read(kDatabaseName), database);
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-AGE.DAT");
}

}  // namespace
}  // namespace lark::testing
