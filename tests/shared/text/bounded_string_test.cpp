// BoundedString: storing cuts to the capacity, temporaries hold at most 255,
// and substring, search and equality.
#include "shared/text/bounded_string.h"

#include <gtest/gtest.h>

#include <string>

namespace lark {
namespace {

TEST(BoundedString, StoringKeepsTheFirstCharactersThatFit) {
  const std::string hundred(100, 'x');
  BoundedString<81> line(hundred);
  EXPECT_EQ(line.view(), hundred.substr(0, 81));
  BoundedString<6> call;
  call.assign("QQ1AAAB");
  EXPECT_EQ(call.view(), "QQ1AAA");
  call.assign("AB");  // a shorter value replaces the whole old one
  EXPECT_EQ(call.view(), "AB");
  BoundedString<1> one = std::string_view("XY");
  EXPECT_EQ(one.view(), "X");
  BoundedString<255> full(std::string(300, 'y'));
  EXPECT_EQ(full.length(), 255);
  // Storing a string into itself, or a part of itself, keeps what fits.
  BoundedString<10> self("ABCDEFGHIJ");
  // Positions count from 1, so 3 and 4 pick CDEF. The destination is also the source, so storing
  // must not overwrite characters still to be copied.
  self = substring(self, 3, 4);
  EXPECT_EQ(self.view(), "CDEF");
}

TEST(BoundedString, ControlCharactersAreOrdinary) {
  // The explicit length 6 keeps the NUL and what follows it; built from the bare literal, the
  // string would end after the A.
  const std::string bytes("A\0\r\n\x1a\xff", 6);
  BoundedString<81> s(bytes);
  EXPECT_EQ(s.length(), 6);
  EXPECT_EQ(s.view(), bytes);
  EXPECT_EQ(TempString(std::string_view("\0", 1)).view(), std::string(1, '\0'));
}

TEST(BoundedString, Substring) {
  struct Case {
    std::int16_t start;
    std::int16_t count;
    const char* result;
  };
  // A start below 1 counts as 1 without shortening the count: -5 and 2 still give AB. A count past
  // the end is cut, and INT16_MAX shows that start plus count, here 32768, may exceed 16 bits.
  const Case cases[] = {
      {0, 2, "AB"}, {-5, 2, "AB"}, {1, 3, "ABC"}, {4, 1, ""},   {3, 5, "C"},
      {2, -1, ""},  {2, 0, ""},    {2, 1, "B"},   {100, 1, ""}, {1, INT16_MAX, "ABC"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(substring("ABC", c.start, c.count).view(), c.result) << c.start << ", " << c.count;
  }
  EXPECT_EQ(substring("", 1, 1).view(), "");
}

TEST(BoundedString, FindSubstring) {
  struct Case {
    const char* pattern;
    const char* s;
    std::int16_t position;
  };
  // The first match counts, from 1, and 0 means not found: B in ABCB gives 2, not 4. An empty
  // pattern is found at 1, even in an empty string.
  const Case cases[] = {
      {"B", "ABCB", 2}, {"ABCD", "ABC", 0}, {"", "ABC", 1},
      {"", "", 1},      {"ABC", "ABC", 1},  {"CB", "ABCB", 3},
      {"b", "ABCB", 0}, {"X", "", 0},       {"#***START", "x#***START#***START", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findSubstring(c.pattern, c.s), c.position) << c.pattern << " in " << c.s;
  }
  // The only b is the last of 255 characters, so the search must reach the final position of a
  // full string.
  const std::string long255 = std::string(254, 'a') + "b";
  EXPECT_EQ(findSubstring("b", BoundedString<255>(long255)), 255);
}

TEST(BoundedString, ConcatStringsHoldsAtMost255) {
  const std::string two00(200, 'a');
  TempString joined = concatStrings(two00, std::string(200, 'b'));
  EXPECT_EQ(joined.view(), two00 + std::string(55, 'b'));
  EXPECT_EQ(concatStrings("A", "BC", "", "D").view(), "ABCD");
  // The second part already overfills the result, 200 + 60 against 255, so the c adds nothing.
  EXPECT_EQ(concatStrings(two00, std::string(60, 'b'), "c").view(), two00 + std::string(55, 'b'));
  BoundedString<6> call;
  call = concatStrings("QQ1", "AAA", "B");  // stored, cut to the destination
  EXPECT_EQ(call.view(), "QQ1AAA");
}

TEST(BoundedString, StringsEqualComparesLengthAndEveryByte) {
  EXPECT_TRUE(stringsEqual("QQ1AAA", "QQ1AAA"));
  EXPECT_FALSE(stringsEqual("QQ1AAA", "qq1aaa"));
  EXPECT_FALSE(stringsEqual("QQ1AA", "QQ1AAA"));
  EXPECT_FALSE(stringsEqual("QQ1AAA ", "QQ1AAA"));
  EXPECT_TRUE(stringsEqual("", ""));
  // The lengths 2 and 1 differ; a comparison that stopped at the NUL would find these equal.
  EXPECT_FALSE(stringsEqual(std::string_view("A\0", 2), "A"));
}

}  // namespace
}  // namespace lark
