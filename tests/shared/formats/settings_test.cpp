// Reading "LARK-UPD.CNF" and "LARK-AGE.CNF": keys anywhere in a line, fixed
// untrimmed values, the last line deciding.
#include "shared/formats/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/text/io_error.h"
#include "shared/text/run_context.h"
#include "support/working_dir.h"

namespace lark {
namespace {

using testing::crlf;
using testing::InsideScratchDir;

struct UpdateCase {
  const char* name;
  std::string config;
  // True when a line held the key, even with nothing after it. This tells an empty value from a
  // missing key, which both give an empty string.
  bool pathGiven;
  std::string path;
  bool mailGiven;
  std::string mail;
  bool switchGiven;
  bool ageTracking;
};

class UpdateSettingsTest : public ::testing::TestWithParam<UpdateCase> {
 protected:
  lark::Run run_{platformFileServices()};
};

TEST_P(UpdateSettingsTest, ReadsWhatTheFileGives) {
  const UpdateCase& c = GetParam();
  InsideScratchDir inside;
  inside.dir().write("LARK-UPD.CNF", c.config);
  UpdateSettings settings;
  // The read returns the stop, if there is one. ASSERT leaves the test at that point, so the
  // fields are not compared after a read that failed.
  ASSERT_FALSE(readUpdateSettings(run_, settings));
  EXPECT_EQ(lastIoError(run_), kIoOk);
  EXPECT_EQ(settings.databasePathGiven, c.pathGiven);
  EXPECT_EQ(std::string(settings.databasePath.view()), c.path);
  EXPECT_EQ(settings.mailDirGiven, c.mailGiven);
  EXPECT_EQ(std::string(settings.mailDir.view()), c.mail);
  EXPECT_EQ(settings.ageTrackingGiven, c.switchGiven);
  EXPECT_EQ(settings.ageTracking, c.ageTracking);
}

// Ten characters more than a path value holds, so that the cut to 50 shows.
const std::string k60(60, 'p');

// Each key is looked for on its own in the whole line, so one line can give a value to two keys:
// in ValueHoldsAnotherKey the mail directory runs on over "AGEOK=OK", and the switch is still set.
// KeyBeyondColumn81 puts the nine characters of "LARKFILE=" in columns 76 to 84, so the cut at 81
// breaks the key. In ValueEndsAtColumn81 the key ends at column 69, which leaves room for 81 - 69
// = 12 of the 20 letters.
INSTANTIATE_TEST_SUITE_P(
    Lines, UpdateSettingsTest,
    ::testing::Values(
        UpdateCase{"Typical", crlf({"LARKFILE=C:\\BBS\\ADDRESS.TXT", "BBSMAILDIR=C:\\BBS\\", "AGEOK=OK"}), true,
                   "C:\\BBS\\ADDRESS.TXT", true, "C:\\BBS\\", true, true},
        UpdateCase{"EmptyFile", "", false, "", false, "", false, false},
        UpdateCase{"OkayCountsAsOk", crlf({"AGEOK=OKAY"}), false, "", false, "", true, true},
        UpdateCase{"LowerCaseOkIsOff", crlf({"AGEOK=ok"}), false, "", false, "", true, false},
        UpdateCase{"BlankBeforeOkIsOff", crlf({"AGEOK= OK"}), false, "", false, "", true, false},
        UpdateCase{"SingleOIsOff", crlf({"AGEOK=O"}), false, "", false, "", true, false},
        UpdateCase{"KeyAtLineEndIsSetAndOff", crlf({"AGEOK="}), false, "", false, "", true, false},
        UpdateCase{"LastSwitchLineDecidesOff", crlf({"AGEOK=OK", "AGEOK=NO"}), false, "", false, "", true, false},
        UpdateCase{"LastSwitchLineDecidesOn", crlf({"AGEOK=NO", "AGEOK=OK"}), false, "", false, "", true, true},
        UpdateCase{"PathCutTo50", crlf({"LARKFILE=" + k60}), true, std::string(50, 'p'), false, "", false, false},
        UpdateCase{"TrailingBlanksKept", crlf({"LARKFILE=DB.TXT  "}), true, "DB.TXT  ", false, "", false, false},
        UpdateCase{"ValueHoldsAnotherKey", crlf({"BBSMAILDIR=C:\\BBS\\ AGEOK=OK"}), false, "", true,
                   "C:\\BBS\\ AGEOK=OK", true, true},
        UpdateCase{"TextBeforeKey", crlf({"; LARKFILE=X.TXT"}), true, "X.TXT", false, "", false, false},
        UpdateCase{"LowerCaseKeyIgnored", crlf({"larkfile=X.TXT"}), false, "", false, "", false, false},
        UpdateCase{"EmptyValueCountsAsGiven", crlf({"BBSMAILDIR="}), false, "", true, "", false, false},
        UpdateCase{"LastLineWithoutLineEnd", "AGEOK=NO\r\nLARKFILE=LAST.TXT", true, "LAST.TXT", false, "", true, false},
        // The line is cut at 81 characters: a key past that is not found,
        // and a value ends there.
        UpdateCase{"KeyBeyondColumn81", crlf({std::string(75, ' ') + "LARKFILE=X"}), false, "", false, "", false,
                   false},
        UpdateCase{"ValueEndsAtColumn81", crlf({std::string(60, ' ') + "LARKFILE=" + std::string(20, 'v')}), true,
                   std::string(12, 'v'), false, "", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// "AGEKEEP=" and "SKIPGAPS=" follow the rules of "AGEOK=": two characters
// taken, on exactly for "OK", the last line holding the key decides.
struct SwitchCase {
  const char* name;
  std::string config;
  // Given and value are separate because "NO" and a missing key both leave the switch off; only
  // this flag tells them apart.
  bool keepGiven;
  bool keep;
  bool skipGiven;
  bool skip;
};

class UpdateSwitchesTest : public ::testing::TestWithParam<SwitchCase> {
 protected:
  lark::Run run_{platformFileServices()};
};

TEST_P(UpdateSwitchesTest, AreOnExactlyForOk) {
  const SwitchCase& c = GetParam();
  InsideScratchDir inside;
  inside.dir().write("LARK-UPD.CNF", c.config);
  UpdateSettings settings;
  ASSERT_FALSE(readUpdateSettings(run_, settings));
  EXPECT_EQ(lastIoError(run_), kIoOk);
  EXPECT_EQ(settings.keepSeenFlagsGiven, c.keepGiven);
  EXPECT_EQ(settings.keepSeenFlags, c.keep);
  EXPECT_EQ(settings.skipGapsGiven, c.skipGiven);
  EXPECT_EQ(settings.skipGaps, c.skip);
}

// LastLineDecides mixes the lines of the two keys: each key follows its own last line, so AGEKEEP
// ends off and SKIPGAPS on, whatever the other key's lines say. "OKAY" and "OK!" are on because
// the characters after the first two are not looked at, while " OK" is off because its first two
// are a blank and an O.
INSTANTIATE_TEST_SUITE_P(
    Lines, UpdateSwitchesTest,
    ::testing::Values(
        SwitchCase{"Missing", crlf({"AGEOK=OK"}), false, false, false, false},
        SwitchCase{"BothOn", crlf({"AGEKEEP=OK", "SKIPGAPS=OK"}), true, true, true, true},
        SwitchCase{"OkayCountsAsOk", crlf({"AGEKEEP=OKAY", "SKIPGAPS=OK!"}), true, true, true, true},
        SwitchCase{"LowerCaseAndBlankAreOff", crlf({"AGEKEEP=ok", "SKIPGAPS= OK"}), true, false, true, false},
        SwitchCase{"LastLineDecides", crlf({"AGEKEEP=OK", "SKIPGAPS=NO", "AGEKEEP=NO", "SKIPGAPS=OK"}), true, false,
                   true, true},
        SwitchCase{"AllKeysInOneLine", crlf({"; AGEOK=OK AGEKEEP=OK SKIPGAPS=OK"}), true, true, true, true},
        SwitchCase{"LowerCaseKeyIgnored", crlf({"agekeep=OK", "skipgaps=OK"}), false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct AgeCase {
  const char* name;
  std::string config;
  bool monthsGiven;
  // Compared only when monthsGiven is true; the 0 in the other rows just fills the place.
  std::uint16_t months;
};

class AgeSettingsTest : public ::testing::TestWithParam<AgeCase> {
 protected:
  lark::Run run_{platformFileServices()};
};

TEST_P(AgeSettingsTest, AcceptsOnlyTheTextsZeroToTwelve) {
  const AgeCase& c = GetParam();
  InsideScratchDir inside;
  // The path line stands before the lines of every case, so each case also shows that a bad or
  // missing age does not disturb the database path.
  inside.dir().write("LARK-AGE.CNF", crlf({"LARKFILE=DB.TXT"}) + c.config);
  AgeSettings settings;
  ASSERT_FALSE(readAgeSettings(run_, settings));
  EXPECT_TRUE(settings.databasePathGiven);
  EXPECT_EQ(std::string(settings.databasePath.view()), "DB.TXT");
  EXPECT_EQ(settings.maxAgeMonthsGiven, c.monthsGiven);
  // When no valid age was given, the test makes no demand on the number left in maxAgeMonths, so
  // code that uses it has to look at maxAgeMonthsGiven first.
  if (c.monthsGiven) {
    EXPECT_EQ(settings.maxAgeMonths, c.months);
  }
}

// Two characters are taken and compared as text, not as a number: "123" is cut to "12" and
// accepted, while "06" and "6 " are refused although their number would be in range. A later bad
// line also takes back an earlier good one: "AGE=6" followed by "AGE=x" leaves no age given, and
// the 6 does not come back.
INSTANTIATE_TEST_SUITE_P(Values, AgeSettingsTest,
                         ::testing::Values(AgeCase{"Twelve", crlf({"AGE=12"}), true, 12},
                                           AgeCase{"Zero", crlf({"AGE=0"}), true, 0},
                                           AgeCase{"Six", crlf({"AGE=6"}), true, 6},
                                           AgeCase{"ThreeDigitsGiveTwelve", crlf({"AGE=123"}), true, 12},
                                           AgeCase{"LeadingZero", crlf({"AGE=06"}), false, 0},
                                           AgeCase{"Thirteen", crlf({"AGE=13"}), false, 0},
                                           AgeCase{"BlankBefore", crlf({"AGE= 6"}), false, 0},
                                           AgeCase{"BlankAfter", crlf({"AGE=6 "}), false, 0},
                                           AgeCase{"Missing", "", false, 0},
                                           AgeCase{"LastValueDecidesEvenWhenBad", crlf({"AGE=6", "AGE=x"}), false, 0},
                                           AgeCase{"LastGoodValueWins", crlf({"AGE=x", "AGE=3"}), true, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether a path value was cut short with more than blanks cut off: after
// the 50 characters a value holds, or at column 81, where a line is cut.
struct CutCase {
  const char* name;
  std::string config;
  // Whole when nothing but blanks was lost or the key is missing, AfterLength when text followed
  // the 50 characters, AtLineEnd when column 81 ended the value before it had 50.
  ValueCut path;
  ValueCut mail;
};

class ValueCutTest : public ::testing::TestWithParam<CutCase> {
 protected:
  lark::Run run_{platformFileServices()};
};

TEST_P(ValueCutTest, TellsWhatWasCutOff) {
  const CutCase& c = GetParam();
  InsideScratchDir inside;
  inside.dir().write("LARK-UPD.CNF", c.config);
  UpdateSettings settings;
  ASSERT_FALSE(readUpdateSettings(run_, settings));
  EXPECT_EQ(lastIoError(run_), kIoOk);
  EXPECT_EQ(settings.databasePathCut, c.path);
  EXPECT_EQ(settings.mailDirCut, c.mail);
}

// Exactly as long as a path value can be, so one more character is the first that gets lost.
const std::string k50(50, 'p');

// TextPastColumn81 has its x at column 9 + 50 + 30 + 1 = 90, past what is kept of the line; it
// still counts, as AfterLength, because the value was already full. In ValueEndsAtColumn81 the
// value starts at column 70, so 12 letters fit and the 13th, at column 82, is lost: AtLineEnd.
// With 12 letters and three blanks only the blanks are lost: Whole. In KeyEndsAtColumn81 the key
// takes columns 71 to 81, so its value is empty and the x is cut off. A later line for a key
// replaces the earlier result, as in LastLineDecides.
INSTANTIATE_TEST_SUITE_P(
    Lines, ValueCutTest,
    ::testing::Values(
        CutCase{"Fifty", crlf({"LARKFILE=" + k50}), ValueCut::Whole, ValueCut::Whole},
        CutCase{"FiftyOne", crlf({"LARKFILE=" + k50 + "q"}), ValueCut::AfterLength, ValueCut::Whole},
        CutCase{"BlanksAfterFifty", crlf({"LARKFILE=" + k50 + "    "}), ValueCut::Whole, ValueCut::Whole},
        CutCase{"TextAfterBlanks", crlf({"LARKFILE=" + k50 + "  ;"}), ValueCut::AfterLength, ValueCut::Whole},
        // The rest of a line longer than 81 characters counts too.
        CutCase{"TextPastColumn81", crlf({"LARKFILE=" + k50 + std::string(30, ' ') + "x"}), ValueCut::AfterLength,
                ValueCut::Whole},
        CutCase{"ValueEndsAtColumn81", crlf({std::string(60, ' ') + "LARKFILE=" + std::string(13, 'v')}),
                ValueCut::AtLineEnd, ValueCut::Whole},
        CutCase{"OnlyBlanksPastColumn81", crlf({std::string(60, ' ') + "LARKFILE=" + std::string(12, 'v') + "   "}),
                ValueCut::Whole, ValueCut::Whole},
        CutCase{"KeyEndsAtColumn81", crlf({std::string(70, ' ') + "BBSMAILDIR=x"}), ValueCut::Whole,
                ValueCut::AtLineEnd},
        CutCase{"LastLineDecides", crlf({"LARKFILE=" + k50 + "q", "LARKFILE=DB.TXT"}), ValueCut::Whole,
                ValueCut::Whole},
        CutCase{"EachKeyOnItsOwn", crlf({"LARKFILE=DB.TXT", "BBSMAILDIR=" + k50 + "\\"}), ValueCut::Whole,
                ValueCut::AfterLength}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsFile, MissingFileIsTheErrorStopWithCode2) {
  InsideScratchDir inside;
  lark::Run run{platformFileServices()};
  UpdateSettings settings;
  // Nothing was written to the scratch directory, so the open fails. The stop that the read
  // returns goes straight into endRun, which ends the death test's child process with the stop's
  // code.
  EXPECT_EXIT(endRun(run, readUpdateSettings(run, settings)), ::testing::ExitedWithCode(2), "");
}

}  // namespace
}  // namespace lark
