// Reading entry lines back into call and route.
#include "update/address_table.h"

#include <gtest/gtest.h>

#include <string>

namespace lark {
namespace {

// Checks how an entry line is split into its call and route, and what a table slot keeps of each.
// Every row of the table becomes a named test that compares the two words first and their slot
// copies afterwards. The scanning helpers skipBlanks and wordAt are then tested alone, with
// positions counted from 1.
struct EntryLineCase {
  const char* name;
  std::string line;
  std::string callWord;   // what entryCallOf gives
  std::string routeWord;  // what entryRouteOf gives
  std::string call;       // as a slot holds it (6 characters)
  std::string route;      // as a slot holds it (25 characters)
};

class EntryLine : public ::testing::TestWithParam<EntryLineCase> {};

TEST_P(EntryLine, SplitsIntoCallAndRoute) {
  const EntryLineCase& c = GetParam();
  const BoundedString<81> line(c.line);
  const TempString callWord = entryCallOf(line);
  const TempString routeWord = entryRouteOf(line);
  EXPECT_EQ(callWord.view(), c.callWord);
  EXPECT_EQ(routeWord.view(), c.routeWord);
  AddressEntry slot;
  // Assignment cuts a long word instead of rejecting it: "QQ1AAAB" is stored as "QQ1AAA".
  slot.call = callWord;
  slot.route = routeWord;
  EXPECT_EQ(slot.call.view(), c.call);
  EXPECT_EQ(slot.route.view(), c.route);
}

const EntryLineCase kEntryLines[] = {
    {"AsWritten", "@ QQ1AAA  QQ1AAA.#RGN.ST.CTRY.CONT", "QQ1AAA", "#RGN.ST.CTRY.CONT", "QQ1AAA", "#RGN.ST.CTRY.CONT"},
    {"LongWordsCutByTheSlot", "@QQ1AAAB  QQ1AAAB.#ABCDEFGHIJ.KLMNOPQRST.UVWXYZ", "QQ1AAAB",
     "#ABCDEFGHIJ.KLMNOPQRST.UVWXYZ", "QQ1AAA", "#ABCDEFGHIJ.KLMNOPQRST.UV"},
    {"NoAt", "QQ3CCC  QQ3CCC.#R", "QQ3CCC", "#R", "QQ3CCC", "#R"},
    {"NoDotGivesFirstWordAsRoute", "@ QQ1AAA  QQ1AAA", "QQ1AAA", "@", "QQ1AAA", "@"},
    {"EmptyLine", "", "", "", "", ""},
    {"DotAfterBlanks", "@   .", ".", "", ".", ""},
    {"TabIsNotSkipped", "@\tQQ1AAA  QQ1AAA.#R", "\tQQ1AAA", "#R", "\tQQ1AA", "#R"},
    {"BlanksOnly", "   ", "", "", "", ""},
    {"CommentLine", "; BBS list", ";", ";", ";", ";"},
    {"RouteEndsAtBlank", "@ QQ1AAA  QQ1AAA.#R extra.text", "QQ1AAA", "#R", "QQ1AAA", "#R"},
    {"FirstDotMayComeBeforeAt", "x.y @QQ1", "QQ1", "y", "QQ1", "y"},
    {"AtAtLineEnd", "QQ1AAA.#R @", "", "#R", "", "#R"},
};

// GoogleTest puts this name into the test's name, so rows need unique names of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Lines, EntryLine, ::testing::ValuesIn(kEntryLines),
                         [](const auto& info) { return std::string(info.param.name); });

// Three blanks from 1 give 4, one past the end; a start already there stays put, and a tab stops
// the scan.
TEST(SkipBlanks, StopsAtFirstNonBlankOrOnePastTheEnd) {
  struct Case {
    std::string text;
    std::int16_t start;
    std::int16_t expected;
  } cases[] = {
      {"  AB", 1, 3}, {"AB", 1, 1}, {"AB", 3, 3}, {"   ", 1, 4}, {"A B", 2, 3}, {"\tA", 1, 1}, {"", 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(skipBlanks(c.start, c.text), c.expected) << '"' << c.text << "\" from " << c.start;
  }
}

// A start on a blank or past the end gives an empty word: position 3 of "AB CD" is the blank. A
// tab does not end a word.
TEST(WordAt, RunsToNextBlankOrEnd) {
  struct Case {
    std::string text;
    std::int16_t start;
    std::string expected;
  } cases[] = {
      {"AB CD", 1, "AB"}, {"AB CD", 4, "CD"}, {"AB CD", 3, ""}, {"AB", 2, "B"}, {"AB", 3, ""}, {"A\tB C", 1, "A\tB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wordAt(c.start, c.text).view(), c.expected) << '"' << c.text << "\" from " << c.start;
  }
}

}  // namespace
}  // namespace lark
