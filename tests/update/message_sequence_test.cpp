// Message file paths: counting the number up and telling whether a path
// holds one at all.
#include "update/message_sequence.h"

#include <gtest/gtest.h>

#include <string>

namespace lark {
namespace {

struct NextNameCase {
  const char* name;
  std::string mailDir;
  std::string path;
  std::string next;
};

class NextMessageName : public ::testing::TestWithParam<NextNameCase> {};

TEST_P(NextMessageName, CountsUpWithCarry) {
  const NextNameCase& c = GetParam();
  BoundedString<81> next("stale");
  nextMessageName(c.path, c.mailDir, next);
  EXPECT_EQ(next.view(), c.next);
}

const NextNameCase kNextNames[] = {
    {"NoCarry", "C:\\BBS\\", "C:\\BBS\\MAIL0\\M_000100.MES", "C:\\BBS\\MAIL1\\M_000101.MES"},
    {"NoCarryMidRange", "C:\\BBS\\", "C:\\BBS\\MAIL3\\M_004513.MES", "C:\\BBS\\MAIL4\\M_004514.MES"},
    {"OneCarry", "C:\\BBS\\", "C:\\BBS\\MAIL9\\M_000129.MES", "C:\\BBS\\MAIL0\\M_000130.MES"},
    {"FiveCarries", "C:\\BBS\\", "C:\\BBS\\MAIL9\\M_099999.MES", "C:\\BBS\\MAIL0\\M_100000.MES"},
    {"WrapsToZero", "C:\\BBS\\", "C:\\BBS\\MAIL9\\M_999999.MES", "C:\\BBS\\MAIL0\\M_000000.MES"},
    {"EmptyMailDir", "", "MAIL0\\M_000100.MES", "MAIL1\\M_000101.MES"},
    {"MailDirWithoutBackslash", "C:\\BBS", "C:\\BBSMAIL0\\M_000100.MES", "C:\\BBSMAIL1\\M_000101.MES"},
    // Only the six number characters of the given path are read.
    {"BuiltAfreshFromMailDir", "D:\\XYZ\\", "C:\\BBS\\MAIL7\\M_000100.MES", "D:\\XYZ\\MAIL1\\M_000101.MES"},
    {"OtherCharacterTakesNextCode", "C:\\BBS\\", "C:\\BBS\\MAIL0\\M_00010A.MES", "C:\\BBS\\MAILB\\M_00010B.MES"},
    // A mail directory one shorter than the one the path was built with
    // moves the six characters one place to the left.
    {"NumberPositionFollowsMailDirLength", "C:\\BB\\", "C:\\BBS\\MAIL0\\M_000100.MES", "C:\\BB\\MAIL1\\M__00011.MES"},
    {"LongestMailDir", std::string(50, 'D'), std::string(50, 'D') + "MAIL8\\M_123458.MES",
     std::string(50, 'D') + "MAIL9\\M_123459.MES"},
};

INSTANTIATE_TEST_SUITE_P(Paths, NextMessageName, ::testing::ValuesIn(kNextNames),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HoldsMessageNumber, NeedsSixCharactersAtTheNumberPosition) {
  struct Case {
    std::string path;
    std::string mailDir;
    bool expected;
  } cases[] = {
      {"", "", false},
      {"MAIL0\\M_000100.MES", "", true},
      {"MAIL0\\M_000100", "", true},
      {"MAIL0\\M_00010", "", false},
      {"C:\\BBS\\MAIL0\\M_000100.MES", "C:\\BBS\\", true},
      {"MAIL0\\M_000100.MES", "C:\\BBS\\", false},
      {"C:\\BBS\\MAIL0\\M_000", "C:\\BBS\\", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(holdsMessageNumber(c.path, c.mailDir), c.expected) << '"' << c.path << "\" with \"" << c.mailDir << '"';
  }
}

}  // namespace
}  // namespace lark
