// The commit journal's format: what is written reads back whole, and a
// journal cut short, changed by a single byte, or of another format reads
// as damaged, never as a shorter plan.
#include "shared/platform/commit_journal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "shared/platform/journal_scope.h"

namespace lark {
namespace {

// One step of each kind, so that a single round trip covers them all. The Delete has an empty
// source, and one target holds a slash, spaces and a line break, so a format that ended a path at
// any of these would not read it back.
CommitPlan samplePlan() {
  CommitPlan plan;
  EXPECT_TRUE(plan.add(CommitStepKind::Move, "ADDRESS.TXT.LARK-TMP.42", "ADDRESS.TXT"));
  EXPECT_TRUE(plan.add(CommitStepKind::Copy, "LARK-AGE.SYS.LARK-TMP.42", "db dir/LARK AGE\n.SYS"));
  EXPECT_TRUE(plan.add(CommitStepKind::Delete, "", "LARK-AGE.DAT"));
  return plan;
}

// The buffer is static and the next call overwrites it, so the journal goes back as a string of
// its own. The string is built from the length, not up to a null, so a zero byte inside the
// journal would not shorten it.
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
  // Runs from no bytes at all to one byte short of the whole, so the complete journal is never
  // among the cuts.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    EXPECT_FALSE(decodes(whole.substr(0, cut), &back)) << "cut to " << cut << " bytes";
  }
  for (std::size_t at = 0; at < whole.size(); ++at) {
    std::string changed = whole;
    // Flipping the lowest bit gives a different byte whatever was there, 'A' (0x41) becoming '@'
    // (0x40), while the length stays right.
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    EXPECT_FALSE(decodes(changed, &back)) << "byte " << at << " changed";
  }
  EXPECT_FALSE(decodes(whole + whole, &back));
  EXPECT_FALSE(decodes("", &back));
  EXPECT_FALSE(decodes(encoded(CommitPlan{}), &back));  // a journal of no step is none
}

TEST(CommitJournal, APlanHoldsItsStepsAndPathsWithinTheirRoom) {
  CommitPlan plan;
  // The same step over and over: repeats are accepted, so only the number of steps can make the
  // next add fail.
  for (int i = 0; i < kMaxCommitSteps; ++i) EXPECT_TRUE(plan.add(CommitStepKind::Delete, "", "X"));
  EXPECT_FALSE(plan.add(CommitStepKind::Delete, "", "X"));
  CommitPlan longPaths;
  // One less than the capacity leaves room for the closing null; with one more "a" the path has to
  // be refused, not cut.
  const std::string longest(kJournalPathCapacity - 1, 'a');
  EXPECT_TRUE(longPaths.add(CommitStepKind::Move, longest, longest));
  EXPECT_FALSE(longPaths.add(CommitStepKind::Move, longest + "a", "b"));
  CommitPlan back;
  // Both paths of this step are at their limit, so this also shows that the journal buffer takes
  // them at full length.
  EXPECT_TRUE(decodes(encoded(longPaths), &back));
}

// The temporaries the services make, beside the target or in the working
// directory, and names that only look like them.
TEST(JournalScope, KnowsATemporaryOnlyByTheFormTheServicesMake) {
  struct Case {
    const char* from;
    const char* target;
    bool isTemporary;
  };
  // After the marker come one or two groups of digits parted by a dot: "42" and "42.7" pass, while
  // no digits, a letter, a trailing dot or a third group do not. The directory must be the
  // target's own or none.
  const Case cases[] = {
      {"ADDRESS.TXT.LARK-TMP.42", "ADDRESS.TXT", true},
      {"ADDRESS.TXT.LARK-TMP.42.7", "ADDRESS.TXT", true},  // a later attempt at a free name
      {"db/ADDRESS.TXT.LARK-TMP.42", "db/ADDRESS.TXT", true},
      {"ADDRESS.TXT.LARK-TMP.42", "db/ADDRESS.TXT", true},  // made in the working directory
      {"ADDRESS.TXT.LARK-TMP.", "ADDRESS.TXT", false},
      {"ADDRESS.TXT.LARK-TMP.42x", "ADDRESS.TXT", false},
      {"ADDRESS.TXT.LARK-TMP.42.", "ADDRESS.TXT", false},
      {"ADDRESS.TXT.LARK-TMP.4.2.1", "ADDRESS.TXT", false},
      {"ADDRESS.TXT.LARK-TMP.42", "OTHER.TXT", false},
      {"../ADDRESS.TXT.LARK-TMP.42", "ADDRESS.TXT", false},
      {"other/ADDRESS.TXT.LARK-TMP.42", "db/ADDRESS.TXT", false},
      {"/tmp/ADDRESS.TXT.LARK-TMP.42", "ADDRESS.TXT", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isTemporaryFor(c.from, c.target), c.isTemporary) << c.from << " for " << c.target;
  }
}

TEST(JournalScope, HoldsEachTargetOnlyAsSpeltAndTheStepsOnlyWithTheirTemporaries) {
  static JournalScope scope;
  // A static object keeps its targets from one run of the test to the next, as when tests are
  // repeated in one process.
  scope.clear();
  scope.add("ADDRESS.TXT");
  scope.add("LARK-AGE.DAT");
  CommitPlan plan;
  ASSERT_TRUE(plan.add(CommitStepKind::Move, "ADDRESS.TXT.LARK-TMP.42", "ADDRESS.TXT"));
  ASSERT_TRUE(plan.add(CommitStepKind::Delete, "", "LARK-AGE.DAT"));
  // The result is the index of the first step outside the scope, and -1 when there is none.
  EXPECT_EQ(firstForeignStep(plan, scope), -1);
  // Each spelling could lead to a file in scope, yet must count as foreign. Step 0 stays valid
  // throughout, so the answer has to be 1.
  for (const char* target : {"./ADDRESS.TXT", "address.txt", "ADDRESS.TXT/", "x/../ADDRESS.TXT"}) {
    plan.steps[1].kind = CommitStepKind::Delete;
    (void)std::snprintf(plan.steps[1].to, sizeof plan.steps[1].to, "%s", target);
    EXPECT_EQ(firstForeignStep(plan, scope), 1) << target;
  }
}

}  // namespace
}  // namespace lark
