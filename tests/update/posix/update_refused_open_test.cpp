// LARK-UPD end to end with a file that is there but cannot be opened when
// the database is backed up or rewritten, or the kept flags are read: the
// run stops with the code, and the database, the flags and the message
// counter stay as they were. A mail subdirectory that cannot be listed
// only keeps the walk from looking past a gap.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/posix/refused_call.h"
#include "update/update_scenario.h"

namespace lark::testing {
namespace {

struct RefusedOpenCase {
  const char* label;
  CallRefusal refusal;
  int code;
  bool backupMade;  // the copy to "LARKP.OLD" was done before the refusal
};

class UpdateRefusedOpen : public UpdateProgramTest, public ::testing::WithParamInterface<RefusedOpenCase> {};

const std::string kDatabase = crlf({"Our routes", "#***START", "@ QQ1AAA  QQ1AAA.#OLD"});
const std::string kOlderBackup = crlf({"#***START", "@ QQ7OLD  QQ7OLD.#GONE"});

TEST_P(UpdateRefusedOpen, StopsWithTheCodeAndChangesNothing) {
  const RefusedOpenCase& c = GetParam();
  configure(AgeOk::On);
  database(kDatabase);
  dir.write("LARKP.OLD", kOlderBackup);
  startAt(100);
  const std::string counter = dir.read("LARK-UPD.NXT");
  message(100, crlf({"R:1 @QQ1AAA.#NEW", "R:2 @QQ2BBB.#B", "Text"}));

  ProgramResult result = runRefusing(updateProgram(), dir.path(), c.refusal);

  std::string before =
      bannerLines() + joinLines(loadingLines(1)) +
      crlf({"*** Starting at Message " + shownPath(100), "*** Scanning Headers and Updating Database",
            "QQ1AAA.#OLD  Updated to: QQ1AAA.#NEW", "QQ2BBB.#B Added to Database.",
            "*** Last Message Processed - " + shownPath(101), "*** Copy old ADDRESS.TXT file to LARKP.OLD"});
  if (c.backupMade) before += crlf({"*** Writing New ADDRESS.TXT File."});
  EXPECT_TRUE(endsWithErrorStop(result.output, before, c.code));
  EXPECT_EQ(result.exitStatus, c.code);
  EXPECT_EQ(dir.read("ADDRESS.TXT"), kDatabase);
  EXPECT_EQ(dir.read("LARKP.OLD"), c.backupMade ? kDatabase : kOlderBackup);
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), counter);
  EXPECT_FALSE(dir.exists("LARK-AGE.DAT"));

  // The rerun scans the same message again and ends as an unbroken run.
  ProgramResult rerun = run();
  EXPECT_EQ(rerun.exitStatus, 0);
  EXPECT_EQ(dir.read("ADDRESS.TXT"), crlf({"Our routes", "#***START", "@ QQ1AAA  QQ1AAA.#NEW", "@ QQ2BBB  QQ2BBB.#B"}));
  EXPECT_EQ(dir.read("LARKP.OLD"), kDatabase);
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), crlf({"1", "1"}));
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({shownPath(101)}));
}

// The database is opened for reading three times: for a look at its line
// ends, at the load, then at the copy (its lock is a lock file beside it).
// The backup twice: before the load, for what stands there, then at the
// header.
INSTANTIATE_TEST_SUITE_P(
    Refusals, UpdateRefusedOpen,
    ::testing::Values(RefusedOpenCase{"DatabaseAtTheCopy", {RefusedCall::Open, "ADDRESS.TXT", EACCES, 3}, 5, false},
                      RefusedOpenCase{"BackupAtTheHeader", {RefusedCall::Open, "LARKP.OLD", EMFILE, 2}, 4, true}),
    [](const ::testing::TestParamInfo<RefusedOpenCase>& info) { return std::string(info.param.label); });

using UpdateRefusedList = UpdateProgramTest;

TEST_F(UpdateRefusedList, KeptFlagsThatCannotBeOpenedStopTheRunBeforeAnyWrite) {
  configureWith({"AGEOK=OK", "AGEKEEP=OK"});
  database(kDatabase);
  dir.write("LARK-AGE.DAT", crlf({"1"}));
  message(100, crlf({"R:1 @QQ1AAA.#NEW", "Text"}));

  ProgramResult result = runRefusing(updateProgram(), dir.path(), {RefusedCall::Open, "LARK-AGE.DAT", EIO, 1});

  EXPECT_TRUE(endsWithErrorStop(result.output, bannerLines() + joinLines(loadingLines(1)), 162));
  EXPECT_EQ(dir.read("ADDRESS.TXT"), kDatabase);
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), crlf({"1"}));
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-AGE.DAT LARK-UPD.CNF bbs");
}

// With SKIPGAPS=OK the listing decides where the walk goes on: one that
// fails stops the run before anything is written. Without it the listing
// only names the gap, and a failure names nothing.
TEST_F(UpdateRefusedList, ASubdirectoryThatCannotBeListedStopsASkippingWalk) {
  configureWith({"SKIPGAPS=OK"});
  database(kDatabase);
  startAt(100);
  message(100, crlf({"R:1 @QQ1AAA.#OLD", "Text"}));
  message(102, crlf({"R:1 @QQ1AAA.#NEW", "Text"}));
  const CallRefusal refusal{RefusedCall::List, "MAIL5", EACCES, 1};

  ProgramResult skipping = runRefusing(updateProgram(), dir.path(), refusal);

  const std::string before =
      bannerLines() + joinLines(loadingLines(1)) +
      crlf({"*** Starting at Message " + shownPath(100), "*** Scanning Headers and Updating Database",
            "*** Cannot look past " + shownPath(101) + ": bbs\\MAIL5 cannot be listed"});
  EXPECT_TRUE(endsWithErrorStop(skipping.output, before, 5));
  EXPECT_EQ(dir.read("ADDRESS.TXT"), kDatabase);
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({shownPath(100)}));
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-UPD.CNF LARK-UPD.NXT bbs");

  configureWith({});
  ProgramResult plain = runRefusing(updateProgram(), dir.path(), refusal);
  EXPECT_EQ(plain.output,
            completeReport({.loading = loadingLines(1), .start = shownPath(100), .last = shownPath(101), .total = 1}));
}

}  // namespace
}  // namespace lark::testing
