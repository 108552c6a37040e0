// LARK-AGE end to end: an error stop keeps its report line on standard
// output and says on standard error what is wrong, then what it was doing,
// with the file as the program names it and as it was opened.
#include <gtest/gtest.h>

#include "ageing/ageing_scenario.h"
#include "support/test_platform.h"

namespace lark::testing {
namespace {

TEST_F(AgeingRun, MissingSettingsAreNamedOnStandardError) {
  ProgramResult result = run();

  expectStop(result, bannerLines(), 2);
  EXPECT_EQ(result.errors, "LARK-AGE: file not found: cannot open LARK-AGE.CNF (" + asOpened("LARK-AGE.CNF") +
                               ") (code 2)" + kErrorLineEnd);
}

// A value that is no number: the token itself is named.
TEST_F(AgeingRun, ATokenThatIsNoNumberIsNamed) {
  writeConfig(6);
  dir.write(kDatabaseName, kHeader + entries({1, 2}));
  dir.write("LARK-AGE.SYS", crlf({"1", "0", "7x"}));

  ProgramResult result = run();

  expectStop(result, mergeLines(), 106);
  EXPECT_EQ(result.errors, "LARK-AGE: \"7x\" is not a number: cannot read LARK-AGE.SYS (" + asOpened("LARK-AGE.SYS") +
                               ") (code 106)" + kErrorLineEnd);
}

#ifndef _WIN32
// The file as opened is the one found ignoring case.
TEST_F(AgeingRun, TheFileAsOpenedIsTheOneFoundIgnoringCase) {
  writeConfig(6);
  dir.write(kDatabaseName, kHeader + entries({1}));
  dir.write("lark-age.dat", crlf({"$1G"}));

  ProgramResult result = run();

  expectStop(result, mergeLines(), 106);
  EXPECT_EQ(result.errors, "LARK-AGE: \"$1G\" is not a number: cannot read LARK-AGE.DAT (./lark-age.dat) (code 106)\n");
}
#endif

}  // namespace
}  // namespace lark::testing
