// End-to-end: a missing message with later ones behind it. Every run names
// the first later message within a thousand numbers; with SKIPGAPS=OK the
// walk goes on there.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "update/update_scenario.h"

namespace lark::testing {
namespace {

using Gaps = UpdateProgramTest;

struct GapCase {
  const char* name;
  int start;                       // its message exists, the next one does not
  std::vector<std::string> files;  // the other message files, by relative path
  std::string gap;                 // the later message named, empty for none
};

class GapLine : public Gaps, public ::testing::WithParamInterface<GapCase> {};

TEST_P(GapLine, NamesTheFirstLaterMessageWithinAThousand) {
  const GapCase& c = GetParam();
  configure(AgeOk::Off);
  startAt(c.start);
  message(c.start, addingMessage(c.start));
  for (const std::string& file : c.files) dir.write(file, addingMessage(c.start));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  const int missing = (c.start + 1) % 1000000;
  EXPECT_EQ(result.output, completeReport({.start = shownPath(c.start),
                                           .scanning = {addedLine(c.start)},
                                           .last = shownPath(missing),
                                           .gap = c.gap,
                                           .total = 1,
                                           .added = 1}));
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({shownPath(missing)}));
}

INSTANTIATE_TEST_SUITE_P(
    Trees, GapLine,
    ::testing::Values(GapCase{"OneNumber", 100, {messageFile(102), messageFile(103)}, shownPath(102)},
                      GapCase{"ManyNumbers", 100, {messageFile(1000), messageFile(600)}, shownPath(600)},
                      GapCase{"TheThousandthNumber", 100, {messageFile(1101)}, shownPath(1101)},
                      GapCase{"BeyondAThousand", 100, {messageFile(1102)}, ""},
                      GapCase{"AcrossTheWrap", 999998, {messageFile(2)}, shownPath(2)},
                      GapCase{"LowerCaseName", 100, {"bbs/MAIL3/m_000103.mes"}, shownPath(103)},
                      GapCase{"InAnotherSubdirectory", 100, {"bbs/MAIL4/M_000103.MES"}, ""},
                      GapCase{"NotAMessageName", 100, {"bbs/MAIL3/M_000103.BAK", "bbs/MAIL3/X_000103.MES"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Gaps, SkipGapsGoesOnAtEachLaterMessageAndStopsWhereNoneFollows) {
  configureWith({"SKIPGAPS=OK"});
  for (int number : {100, 102, 103, 600, 1700}) message(number, addingMessage(number));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  // 1700 lies more than a thousand numbers after the missing 601.
  EXPECT_EQ(result.output, completeReport({.start = shownPath(100),
                                           .scanning = {addedLine(100), skippedLine(101, 102), addedLine(102),
                                                        addedLine(103), skippedLine(104, 600), addedLine(600)},
                                           .last = shownPath(601),
                                           .total = 4,
                                           .added = 4}));
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({shownPath(601)}));

  // A message that fills a gap later is behind the walk: it is never read.
  message(101, addingMessage(101));
  message(601, addingMessage(601));
  ProgramResult next = run();
  EXPECT_EQ(next.output, completeReport({.loading = loadingLines(4),
                                         .start = shownPath(601),
                                         .scanning = {addedLine(601)},
                                         .last = shownPath(602),
                                         .total = 5,
                                         .added = 1}));
}

// A tree copied from a DOS disk, in lower case, across the wrap of the
// numbering: the paths keep their DOS form.
TEST_F(Gaps, SkipGapsAcrossTheWrapInALowerCaseTree) {
  std::filesystem::remove_all(dir.file("bbs"));
  for (char digit = '0'; digit <= '9'; ++digit) dir.makeDir(std::string("bbs/mail") + digit);
  configureWith({"AGEOK=OK", "SKIPGAPS=OK"});
  startAt(999998);
  dir.write("bbs/mail8/m_999998.mes", addingMessage(999998));
  dir.write("bbs/mail1/m_000001.mes", addingMessage(1));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, completeReport({.start = shownPath(999998),
                                           .scanning = {addedLine(999998), skippedLine(999999, 1), addedLine(1)},
                                           .last = shownPath(2),
                                           .total = 2,
                                           .added = 2}));
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({shownPath(2)}));
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), crlf({"1", "1"}));
}

// Messages a little less than a thousand numbers apart all round the
// numbering: the walk goes round once at most. With a message at its start
// it stops there again; with the start missing, before a skip that would
// pass the start, and the gap line names the message it did not go to.
class RoundTheNumbering : public Gaps, public ::testing::WithParamInterface<bool> {};

TEST_P(RoundTheNumbering, IsWalkedOnceAtMost) {
  const bool startPresent = GetParam();
  configureWith({"SKIPGAPS=OK"});
  constexpr int kSpacing = 999;
  std::vector<int> numbers;
  for (int n = startPresent ? 100 : 100 + kSpacing; n <= 999999; n += kSpacing) numbers.push_back(n);
  numbers.push_back(startPresent ? 99 : 98);  // across the wrap, just before the start
  std::vector<std::string> scanning;
  if (!startPresent) scanning.push_back(skippedLine(100, numbers.front()));
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    message(numbers[i], crlf({"Text"}));
    if (i + 1 < numbers.size()) scanning.push_back(skippedLine(numbers[i] + 1, numbers[i + 1]));
  }

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  const int last = startPresent ? 100 : 99;
  EXPECT_EQ(result.output, completeReport({.start = shownPath(100),
                                           .scanning = scanning,
                                           .last = shownPath(last),
                                           .gap = startPresent ? "" : shownPath(1099),
                                           .total = 0}));
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({shownPath(last)}));
}

INSTANTIATE_TEST_SUITE_P(Start, RoundTheNumbering, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Present" : "Missing"); });

}  // namespace
}  // namespace lark::testing
