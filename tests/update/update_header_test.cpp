// End-to-end: which lines at the head of a message count as routing lines,
// and what each routing line does to the database.
#include <gtest/gtest.h>

#include "update/update_scenario.h"

namespace lark::testing {
namespace {

const std::string kRoute1 = "R:920314/0203Z @:QQ1AAA.#A #:1";
const std::string kRoute2 = "R:920314/0100Z @:QQ2BBB.#B #:2";
const std::string kAdded1 = "QQ1AAA.#A Added to Database.";
const std::string kAdded2 = "QQ2BBB.#B Added to Database.";

struct HeaderCase {
  const char* name;
  std::string message;             // bytes of M_000100.MES
  std::vector<std::string> added;  // the per-entry lines expected
  bool readToTheLimit = false;     // the scan wanted more than the first 64 KiB
};

constexpr std::size_t kReadLimit = 65536;

// Routing lines for QQ1AAA (the first padded with blanks, which end no
// route), then `last`, whose line end is the byte at offset `end` - 1.
std::string headerEndingAt(std::size_t end, const std::string& last) {
  const std::size_t line = kRoute1.size() + 2;
  const std::size_t before = end - (last.size() + 2);
  std::string bytes = crlf({kRoute1 + std::string(before % line, ' ')});
  for (std::size_t i = 1; i < before / line; ++i) bytes += crlf({kRoute1});
  return bytes + crlf({last});
}

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class HeaderLoop : public UpdateProgramTest, public ::testing::WithParamInterface<HeaderCase> {};

// Each case is one message, followed by message 101 whose routing line
// shows that the walk went on to the next number.
TEST_P(HeaderLoop, HandlesOnlyRoutingLinesAtTheHeadWithTextAfterThem) {
  const HeaderCase& c = GetParam();
  configure(AgeOk::Off);
  database(crlf({"#***START"}));
  message(100, c.message);
  message(101, crlf({"R:1 @QQ9ZZZ.#Z", "Text"}));

  ProgramResult result = run();

  std::vector<std::string> scanning = c.added;
  const int added = static_cast<int>(scanning.size()) + 1;
  if (c.readToTheLimit) scanning.emplace_back("*** Only the first 65536 bytes of " + shownPath(100) + " are read");
  scanning.emplace_back("QQ9ZZZ.#Z Added to Database.");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, completeReport({.loading = loadingLines(0),
                                           .start = shownPath(100),
                                           .scanning = scanning,
                                           .last = shownPath(102),
                                           .total = added,
                                           .added = added}));
}

const HeaderCase kHeaderCases[] = {
    {"TwoRoutingLinesThenBlank", crlf({kRoute1, kRoute2, "", "Text"}), {kAdded1, kAdded2}},
    {"TwoRoutingLinesThenText", crlf({kRoute1, kRoute2, "Subject"}), {kAdded1, kAdded2}},
    {"TwoRoutingLinesAtTheEnd", crlf({kRoute1, kRoute2}), {kAdded1}},
    {"LastRoutingLineWithoutLineEnd", crlf({kRoute1}) + kRoute2, {kAdded1}},
    {"LastRoutingLineBeforeCtrlZ", crlf({kRoute1, kRoute2}) + "\x1a" + crlf({"Text"}), {kAdded1}},
    {"OnlyRoutingLine", crlf({kRoute1}), {}},
    {"OnlyRoutingLineWithoutLineEnd", kRoute1, {}},
    {"FirstLineNotRouting", crlf({"Subject", kRoute1, kRoute2, "Text"}), {}},
    {"LowerCaseR", crlf({"r:920314/0203Z @:QQ1AAA.#A", kRoute2, "Text"}), {}},
    {"BlankBeforeR", crlf({" " + kRoute1, kRoute2, "Text"}), {}},
    {"RoutingLinesAfterBlankAreNotRead", crlf({kRoute1, "", kRoute2, "Text"}), {kAdded1}},
    {"EmptyMessage", "", {}},
    {"CtrlZAtStart", "\x1a" + crlf({kRoute1, kRoute2, "Text"}), {}},
    {"LineEndsWithCarriageReturnAlone", kRoute1 + "\r" + kRoute2 + "\rText\r", {kAdded1, kAdded2}},
    // A line feed alone ends no line, but it ends the route as a blank does:
    // the rest of the joined line is no second routing line.
    {"LineFeedAloneJoinsLines", kRoute1 + "\n" + crlf({kRoute2, "Text"}), {"QQ1AAA.#A Added to Database."}},
    {"LineFeedInRoute", "R:1 @QQ1AAA.#A\nR:2" + crlf({" @QQ2BBB.#B", "Text"}), {"QQ1AAA.#A Added to Database."}},
    // The line is cut to 81 characters: the "." ending the call is the 81st,
    // so no route follows; the rest of the line is skipped.
    {"LongLineIsCutAt81", crlf({"R:" + std::string(70, 'x') + " @QQ1AAA.#ABCDEFGHIJ", kRoute2, "Text"}), {kAdded2}},
    // A message is read no further than its first 64 KiB, and reads as
    // ending there: a routing line counts only when more text follows it
    // within them.
    {"RoutingLinesWithinTheReadLimitCount",
     headerEndingAt(kReadLimit - 6, kRoute2) + crlf({"Text"}),
     {kAdded1, kAdded2}},
    {"ALineEndingJustBeforeTheReadLimitCounts",
     headerEndingAt(kReadLimit - 1, kRoute2) + crlf({"Text"}),
     {kAdded1, kAdded2},
     true},
    {"ALineEndingAtTheReadLimitIsTheLast", headerEndingAt(kReadLimit, kRoute2) + crlf({"Text"}), {kAdded1}, true},
    {"ALineCutByTheReadLimitIsTheLast", headerEndingAt(kReadLimit + 10, kRoute2) + crlf({"Text"}), {kAdded1}, true},
    {"RoutingLinesPastTheReadLimitAreNotRead",
     headerEndingAt(4 * kReadLimit, kRoute2) + crlf({"Text"}),
     {kAdded1},
     true},
};

INSTANTIATE_TEST_SUITE_P(Messages, HeaderLoop, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

using RoutingLines = UpdateProgramTest;

TEST_F(RoutingLines, EachShapeUpdatesAddsOrOnlyMarksSeen) {
  configure(AgeOk::On);
  database(crlf({"#***START", "@ QQ1AAA  QQ1AAA.#OLD.ST.CTRY.CONT", "@ QQ2BBB  QQ2BBB.#B", "@ QQ9ZZZ  QQ9ZZZ.#Z"}));
  message(100, crlf({
                   "R:920314/0203Z @:QQ1AAA.#RGN.ST.CTRY.CONT #:4711 $:4711_QQ1AAA",
                   "R:920314/0203 4711@QQ1AAA.#RGN.ST.CTRY.CONT",                // same route
                   "R:920314/0203Z @QQ1AAAB.#ABCDEFGHIJ.KLMNOPQRST.UVWXYZ #:1",  // both cut
                   "R:920314/0203Z @:QQ2BBB #:1",                                // no route: seen
                   "R:920314/0203Z @ QQ1AAA.#RGN",                               // empty call
                   "R:920314.0203Z 4711",                                        // no "@"
                   "R:1 @qq1aaa.#LOW",                                           // case distinct
                   "R:1 @QQ1AAA.#ABCDEFGHIJ.KLMNOPQRST.UV",                      // same as cut
                   "R:1 @QQ3CCC #:1",                                            // unknown, no route
                   "R:1 @QQ1AAA.#RGN.ST.CTRY.CONT",                              // back again
                   "",
               }));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output,
            completeReport({.loading = loadingLines(3),
                            .start = shownPath(100),
                            .scanning = {"QQ1AAA.#OLD.ST.CTRY.CONT  Updated to: QQ1AAA.#RGN.ST.CTRY.CONT",
                                         "QQ1AAA.#RGN.ST.CTRY.CONT  Updated to: QQ1AAA.#ABCDEFGHIJ.KLMNOPQRST.UV",
                                         "R:9203.0203Z Added to Database.", "qq1aaa.#LOW Added to Database.",
                                         "QQ1AAA.#ABCDEFGHIJ.KLMNOPQRST.UV  Updated to: QQ1AAA.#RGN.ST.CTRY.CONT"},
                            .last = shownPath(101),
                            .total = 5,
                            .updated = 3,
                            .added = 2}));
  EXPECT_EQ(dir.read("ADDRESS.TXT"), crlf({"#***START", "@ QQ1AAA  QQ1AAA.#RGN.ST.CTRY.CONT", "@ QQ2BBB  QQ2BBB.#B",
                                           "@ QQ9ZZZ  QQ9ZZZ.#Z", "@ R:9203  R:9203.0203Z", "@ qq1aaa  qq1aaa.#LOW"}));
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), crlf({"1", "1", "0", "1", "1"}));
}

TEST_F(RoutingLines, LongestCallAndRouteGiveA42CharacterEntryLine) {
  configure(AgeOk::Off);
  message(100, crlf({"R:1 @QQ1AAA.1234567890123456789012345", "Text"}));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  const std::string line = "@ QQ1AAA  QQ1AAA.1234567890123456789012345";
  ASSERT_EQ(line.size(), 42u);
  EXPECT_EQ(dir.read("ADDRESS.TXT"), crlf({"#***START", line}));
}

TEST_F(RoutingLines, DuplicateCallsOnlyTheFirstIsUpdatedAndBothAreKept) {
  configure(AgeOk::On);
  database(crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A", "@ QQ1AAA  QQ1AAA.#B"}));
  message(100, crlf({"R:1 @QQ1AAA.#C", "R:2 @QQ1AAA.#B", "Text"}));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output,
            completeReport({.loading = loadingLines(2),
                            .start = shownPath(100),
                            .scanning = {"QQ1AAA.#A  Updated to: QQ1AAA.#C", "QQ1AAA.#C  Updated to: QQ1AAA.#B"},
                            .last = shownPath(101),
                            .total = 2,
                            .updated = 2}));
  EXPECT_EQ(dir.read("ADDRESS.TXT"), crlf({"#***START", "@ QQ1AAA  QQ1AAA.#B", "@ QQ1AAA  QQ1AAA.#B"}));
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), crlf({"1", "0"}));
}

TEST_F(RoutingLines, CallAddedInThisRunIsFoundByLaterLines) {
  configure(AgeOk::On);
  database(crlf({"#***START"}));
  message(100, crlf({"R:1 @QQ1AAA.#A", "R:2 @QQ1AAA.#A", "Text"}));
  message(101, crlf({"R:3 @QQ1AAA.#B", "Text"}));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output,
            completeReport({.loading = loadingLines(0),
                            .start = shownPath(100),
                            .scanning = {"QQ1AAA.#A Added to Database.", "QQ1AAA.#A  Updated to: QQ1AAA.#B"},
                            .last = shownPath(102),
                            .total = 1,
                            .updated = 1,
                            .added = 1}));
  EXPECT_EQ(dir.read("ADDRESS.TXT"), crlf({"#***START", "@ QQ1AAA  QQ1AAA.#B"}));
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), crlf({"1"}));
}

}  // namespace
}  // namespace lark::testing
