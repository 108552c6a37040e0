// Taking the address out of routing lines, and looking calls up in the table.
#include "update/routing_line.h"

#include <gtest/gtest.h>

#include <string>

namespace lark {
namespace {

// Checks how a routing line is split into a call and a route, and how a call is then looked up in
// an AddressTable. A table of cases feeds one parameterised test, which parses each line and
// compares both results. The lookup tests fill a table through clearTable and appendEntry, then
// check the slot number that findEntry returns, counted from 1 with 0 for no match, and the seen
// flags it leaves behind. Each lookup test has its own static table and clears it before use, so
// no test depends on another.
struct RoutingCase {
  const char* name;
  std::string line;
  std::string call;
  std::string route;
};

class ParseRoutingLine : public ::testing::TestWithParam<RoutingCase> {};

TEST_P(ParseRoutingLine, GivesCallAndRoute) {
  const RoutingCase& c = GetParam();
  // Both strings start out filled, so a case that expects "" also proves that parseRoutingLine
  // overwrites what was there before.
  BoundedString<6> call("stale");
  BoundedString<25> route("stale");
  parseRoutingLine(c.line, call, route);
  EXPECT_EQ(call.view(), c.call);
  EXPECT_EQ(route.view(), c.route);
}

// Without an "@" the call is read from the first character: "R:920314.0203Z 4711" gives "R:9203",
// the first six of the eight characters before the dot, and the route "0203Z" up to the blank.
const RoutingCase kRoutingCases[] = {
    {"ColonAfterAtIsSkipped", "R:920314/0203Z @:QQ1AAA.#RGN.ST.CTRY.CONT #:4711 $:4711_QQ1AAA", "QQ1AAA",
     "#RGN.ST.CTRY.CONT"},
    {"NumberRightBeforeAt", "R:920314/0203 4711@QQ1AAA.#RGN.ST.CTRY.CONT", "QQ1AAA", "#RGN.ST.CTRY.CONT"},
    {"LongCallAndRouteAreCut", "R:920314/0203Z @QQ1AAAB.#ABCDEFGHIJ.KLMNOPQRST.UVWXYZ #:1", "QQ1AAA",
     "#ABCDEFGHIJ.KLMNOPQRST.UV"},
    {"CallEndingAtBlankHasNoRoute", "R:920314/0203Z @:QQ2BBB #:1", "QQ2BBB", ""},
    {"BlankAfterAtGivesNothing", "R:920314/0203Z @ QQ1AAA.#RGN", "", ""},
    {"NoAtReadsFromFirstCharacter", "R:920314.0203Z 4711", "R:9203", "0203Z"},
    {"CallRunningToLineEndHasNoRoute", "R:920314/0203Z @QQ1AAA", "QQ1AAA", ""},
    {"RouteRunningToLineEnd", "R:920314/0203Z @QQ1AAA.#RGN", "QQ1AAA", "#RGN"},
    {"OnlyFirstAtCounts", "R:1 @QQ1AAA.#A @QQ2BBB.#B", "QQ1AAA", "#A"},
    {"SecondColonStartsTheCall", "R:1 @::QQ1AAA.#R", ":QQ1AA", "#R"},
    {"SeventhCallCharacterDroppedRouteStillRead", "R:1 @QQ1AAAXYZ.#R", "QQ1AAA", "#R"},
    {"DotRightAfterAtGivesEmptyCall", "R:1 @.#R", "", "#R"},
    {"AtAtLineEnd", "R:1 @", "", ""},
    {"AtColonAtLineEnd", "R:1 @:", "", ""},
    {"DotAtLineEndGivesEmptyRoute", "R:1 @QQ1AAA.", "QQ1AAA", ""},
    {"LineFeedEndsTheRoute", "R:1 @QQ2BB.#NE\x06W.\n #:1", "QQ2BB", "#NE\x06W."},
    {"LineFeedEndsTheCall", "R:1 @QQ\n2BB.#R", "QQ", ""},
    {"BlankBeforeALineFeedEndsTheRoute", "R:1 @QQ2BB.#NE W.\n #:1", "QQ2BB", "#NE"},
    {"TabIsNoBlank", "R:1 @QQ\t1.#A\tB C", "QQ\t1", "#A\tB"},
    {"RouteOfExactly25", "R:1 @Q.1234567890123456789012345", "Q", "1234567890123456789012345"},
    {"RouteCutAt25EvenWithoutBlank", "R:1 @Q.1234567890123456789012345678", "Q", "1234567890123456789012345"},
};

INSTANTIATE_TEST_SUITE_P(Lines, ParseRoutingLine, ::testing::ValuesIn(kRoutingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A table holding the given calls, each with route "#OLD".
void fill(AddressTable& table, std::initializer_list<const char*> calls) {
  // The tables are static and outlive a single filling, so without this the new calls would land
  // after the old ones and the expected slot numbers would be off.
  clearTable(table);
  for (const char* call : calls) appendEntry(table, call, "#OLD", false);
}

TEST(FindEntry, FirstMatchingSlotIsFoundAndMarkedSeen) {
  static AddressTable table;
  fill(table, {"QQ1AAA", "QQ2BBB", "QQ2BBB", "QQ3CCC"});
  EXPECT_EQ(findEntry(table, "QQ2BBB"), 2);
  EXPECT_FALSE(table.slot(1).seen);
  EXPECT_TRUE(table.slot(2).seen);
  EXPECT_FALSE(table.slot(3).seen) << "a later slot with the same call is never found";
  EXPECT_FALSE(table.slot(4).seen);
}

TEST(FindEntry, CallsDifferingInCaseOrLengthDoNotMatch) {
  static AddressTable table;
  fill(table, {"QQ1AAA", "QQ1AA"});
  for (const char* other : {"qq1aaa", "QQ1AAa", "QQ1A", ""}) {
    EXPECT_EQ(findEntry(table, other), 0) << other;
  }
  // A failed search must leave the flags alone, even for "QQ1A", which both stored calls begin
  // with.
  EXPECT_FALSE(table.slot(1).seen);
  EXPECT_FALSE(table.slot(2).seen);
}

// What lies beyond a call's length in its slot (left there by a longer
// call the slot held in an earlier filling) must not count.
TEST(FindEntry, EveryCallLengthIsFoundWhateverTheSlotHeldBefore) {
  static AddressTable table;
  // Six full-length calls go in first, so that "Q" later lands in a slot that held "QQ1ABC".
  fill(table, {"QQ1ABC", "QQ1ABC", "QQ1ABC", "QQ1ABC", "QQ1ABC", "QQ1ABC"});
  const char* const calls[] = {"Q", "QQ", "QQ1", "QQ1A", "QQ1AB", "QQ1ABC"};
  clearTable(table);
  for (const char* call : calls) appendEntry(table, call, "#OLD", false);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(findEntry(table, calls[i]), i + 1) << calls[i];
  }
  // Only the sixth character differs from a stored call, so the comparison has to reach the last
  // one.
  EXPECT_EQ(findEntry(table, "QQ1ABD"), 0);
}

// A table filled anew finds nothing of what it held before.
TEST(FindEntry, SlotsAboveEntryCountAreNotSearched) {
  static AddressTable table;
  fill(table, {"QQ1AAA", "QQ2BBB"});
  fill(table, {"QQ1AAA"});
  // Slot 2 held this call in the first filling, but the second one uses slot 1 alone.
  EXPECT_EQ(findEntry(table, "QQ2BBB"), 0);
  EXPECT_FALSE(table.slot(2).seen);
}

TEST(FindEntry, EmptyTableFindsNothing) {
  static AddressTable table;
  clearTable(table);
  EXPECT_EQ(findEntry(table, ""), 0);
}

}  // namespace
}  // namespace lark
