// The commit journal's format: what is written reads back whole, and a
// journal cut short, changed by a single byte, or of another format reads
// as damaged, never as a shorter plan.
#include "shared/platform/commit_journal.h"

#include <gtest/gtest.h>

#include <string>

namespace lark {
namespace {

CommitPlan samplePlan() {
  CommitPlan plan;
  EXPECT_TRUE(plan.add(CommitStepKind::Move, "ADDRESS.TXT.LARK-TMP.42", "ADDRESS.TXT"));
  EXPECT_TRUE(plan.add(CommitStepKind::Copy, "LARK-AGE.SYS.LARK-TMP.42", "db dir/LARK AGE\n.SYS"));
  EXPECT_TRUE(plan.add(CommitStepKind::Delete, "", "LARK-AGE.DAT"));
  return plan;
}

std::string encoded(const CommitPlan& plan) {
  static char text[kJournalCapacity];
  std::size_t length = encodeJournal(plan, text, sizeof text);
  return {text, length};
}

bool decodes(const std::string& text, CommitPlan* plan) { return decodeJournal(text.data(), text.size(), plan); }

TEST(CommitJournal, ReadsBackEveryStepAndPathAsWritten) {
  const CommitPlan plan = samplePlan();
  CommitPlan back;
  ASSERT_TRUE(decodes(encoded(plan), &back));
  ASSERT_EQ(back.count, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(back.steps[i].kind, plan.steps[i].kind);
    EXPECT_STREQ(back.steps[i].from, plan.steps[i].from);
    EXPECT_STREQ(back.steps[i].to, plan.steps[i].to);
  }
}

TEST(CommitJournal, AnythingButAWholeJournalIsDamaged) {
  const std::string whole = encoded(samplePlan());
  CommitPlan back;
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    EXPECT_FALSE(decodes(whole.substr(0, cut), &back)) << "cut to " << cut << " bytes";
  }
  for (std::size_t at = 0; at < whole.size(); ++at) {
    std::string changed = whole;
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    EXPECT_FALSE(decodes(changed, &back)) << "byte " << at << " changed";
  }
  EXPECT_FALSE(decodes(whole + whole, &back));
  EXPECT_FALSE(decodes("", &back));
  EXPECT_FALSE(decodes(encoded(CommitPlan{}), &back));  // a journal of no step is none
}

TEST(CommitJournal, APlanHoldsItsStepsAndPathsWithinTheirRoom) {
  CommitPlan plan;
  for (int i = 0; i < kMaxCommitSteps; ++i) EXPECT_TRUE(plan.add(CommitStepKind::Delete, "", "X"));
  EXPECT_FALSE(plan.add(CommitStepKind::Delete, "", "X"));
  CommitPlan longPaths;
  const std::string longest(kJournalPathCapacity - 1, 'a');
  EXPECT_TRUE(longPaths.add(CommitStepKind::Move, longest, longest));
  EXPECT_FALSE(longPaths.add(CommitStepKind::Move, longest + "a", "b"));
  CommitPlan back;
  EXPECT_TRUE(decodes(encoded(longPaths), &back));
}

}  // namespace
}  // namespace lark
