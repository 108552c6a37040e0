// The full cycle: LARK-UPD with AGEOK=OK writes one seen flag per entry,
// LARK-AGE turns them into ages and prunes, and over several rounds the
// flags, the ages and the entry lines stay paired by position.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "ageing/ageing_scenario.h"

namespace lark::testing {
namespace {

class AgeingCycle : public AgeingRun {
 protected:
  void SetUp() override {
    dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\", "AGEOK=OK"}));
    writeConfig(2);
    dir.write(kDatabaseName, kHeader + entries({1, 2, 3, 4}));
    // The BBS keeps all ten mail subdirectories; the walk stops at the
    // first missing message file, not at a missing directory.
    for (int digit = 0; digit <= 9; ++digit) dir.makeDir("bbs/MAIL" + std::to_string(digit));
  }

  // The next message of the walk (numbers from 100 on, in the subdirectory
  // of their last digit), naming the BBSs of the given positions in
  // routing lines; a blank line and text follow, so every routing line
  // counts.
  void postMessage(std::initializer_list<int> named) {
    std::string message;
    for (int i : named) {
      message += "R:920314/0203Z @:QQ" + std::to_string(i) + "AA.#RGN.ST.CTRY.CONT #:4711\r\n";
    }
    message += "\r\nSubject: hello\r\n";
    std::string number = std::to_string(nextMessage_);
    dir.write("bbs/MAIL" + number.substr(number.size() - 1) + "/M_000" + number + ".MES", message);
    ++nextMessage_;
  }

  void update() {
    ProgramResult result = runProgram(updateProgram(), dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.output;
  }

  void age() {
    ProgramResult result = run();
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    lastReport_ = result.output;
  }

  // Lets months pass between ageing runs: the previous run's month line
  // is moved back.
  void storedMonthAgo(int back) {
    std::string ages = dir.read("LARK-AGE.SYS");
    dir.write("LARK-AGE.SYS", std::to_string(monthsAgo(back)) + ages.substr(ages.find('\r')));
  }

  int nextMessage_ = 100;
  std::string lastReport_;
};

TEST_F(AgeingCycle, FlagsAgesAndEntriesStayPairedByPosition) {
  // Round 1: BBS 2 is named and BBS 5 is new; the first ageing run gives
  // every entry age 0.
  postMessage({2, 5});
  update();
  ASSERT_EQ(dir.read("LARK-AGE.DAT"), valueLines({0, 1, 0, 0, 1}));
  age();
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), storedAges({0, 0, 0, 0, 0}));
  EXPECT_EQ(dir.read(kDatabaseName), kHeader + entries({1, 2, 3, 4, 5}));
  EXPECT_FALSE(dir.exists("LARK-AGE.DAT"));

  // Round 2, a month later: BBS 3 is named and BBS 6 is new.
  postMessage({3, 6});
  update();
  ASSERT_EQ(dir.read("LARK-AGE.DAT"), valueLines({0, 0, 1, 0, 0, 1}));
  storedMonthAgo(1);
  age();
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), storedAges({1, 1, 0, 1, 1, 0}));
  EXPECT_EQ(dir.read(kDatabaseName), kHeader + entries({1, 2, 3, 4, 5, 6}));

  // Round 3, two months later: BBS 1 is named and BBS 7 is new. Entries 2,
  // 4 and 5 reach age 3, above the limit of 2, and go.
  postMessage({1, 7});
  update();
  ASSERT_EQ(dir.read("LARK-AGE.DAT"), valueLines({1, 0, 0, 0, 0, 0, 1}));
  storedMonthAgo(2);
  age();
  EXPECT_EQ(lastReport_,
            fullReport(2, deletingLine(entry(2)) + deletingLine(entry(4)) + deletingLine(entry(5)), 3, 4, " 43"));
  EXPECT_EQ(dir.read(kDatabaseName), kHeader + entries({1, 3, 6, 7}));
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), storedAges({0, 2, 2, 0}));

  // Round 4, the same month: the update run loads the pruned database, so
  // its flags line up with the ages that were kept; BBS 6 is named.
  postMessage({6});
  update();
  ASSERT_EQ(dir.read("LARK-AGE.DAT"), valueLines({0, 0, 1, 0}));
  age();
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), storedAges({0, 2, 0, 0}));
  EXPECT_EQ(dir.read(kDatabaseName), kHeader + entries({1, 3, 6, 7}));
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-AGE.CNF LARK-AGE.SYS LARK-UPD.CNF LARK-UPD.NXT LARKP.OLD bbs");
}

// An update run without age tracking between the flagged run and the
// ageing run leaves the older flags in place: its new entry has neither a
// flag nor an age, so it starts at age 0.
TEST_F(AgeingCycle, UpdateWithoutAgeTrackingLeavesTheOlderFlags) {
  postMessage({2});
  update();
  age();
  postMessage({3});
  update();
  ASSERT_EQ(dir.read("LARK-AGE.DAT"), valueLines({0, 0, 1, 0}));
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\", "AGEOK=NO"}));
  postMessage({5, 2});
  update();
  ASSERT_EQ(dir.read("LARK-AGE.DAT"), valueLines({0, 0, 1, 0}));
  storedMonthAgo(1);
  age();
  // Flags 0 0 1 0 against ages 0 0 0 0 a month old; entry 5 has no flag.
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), storedAges({1, 1, 0, 1, 0}));
  EXPECT_EQ(dir.read(kDatabaseName), kHeader + entries({1, 2, 3, 4, 5}));
}

// With AGEKEEP=OK every update run of the month adds its sightings to
// "LARK-AGE.DAT"; the ageing run consumes them all, and the next update run
// starts the new month's flags afresh.
TEST_F(AgeingCycle, KeptFlagsCoverEveryUpdateRunBeforeTheAgeingRun) {
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\", "AGEOK=OK", "AGEKEEP=OK"}));
  dir.write("LARK-AGE.SYS", agesFile(1, {2, 2, 2, 2}));
  postMessage({2});
  update();
  ASSERT_EQ(dir.read("LARK-AGE.DAT"), valueLines({0, 1, 0, 0}));
  postMessage({3, 5});
  update();
  ASSERT_EQ(dir.read("LARK-AGE.DAT"), valueLines({0, 1, 1, 0, 1}));
  postMessage({1});
  update();
  ASSERT_EQ(dir.read("LARK-AGE.DAT"), valueLines({1, 1, 1, 0, 1}));

  // Only BBS 4 went unseen all month: its age 3 is above the limit of 2.
  // (Without AGEKEEP=OK the flags of the last run alone would have let
  // BBSs 2 and 3 go too.)
  age();
  EXPECT_EQ(lastReport_, fullReport(2, deletingLine(entry(4)), 1, 4, " 20"));
  EXPECT_EQ(dir.read(kDatabaseName), kHeader + entries({1, 2, 3, 5}));
  EXPECT_EQ(dir.read("LARK-AGE.SYS"), storedAges({0, 0, 0, 0}));
  EXPECT_FALSE(dir.exists("LARK-AGE.DAT"));

  postMessage({5});
  update();
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), valueLines({0, 0, 0, 1}));
}

// A database with long header lines and long lines beyond the table's
// 1850 entries goes through an update and an ageing run keeping every
// byte; the backup of each run is the database as it was, byte for byte.
TEST_F(AgeingCycle, LongHeaderLinesAndLinesBeyondTheTableKeepEveryByte) {
  std::string database = std::string(120, 'N') + "\r\n" + "Sysop notes: " + std::string(250, '=') + "\r\n#***START\r\n";
  for (int i = 1; i <= 1850; ++i) {
    const std::string call = "C" + std::to_string(10000 + i);
    database.append("@ ").append(call).append("  ").append(call).append(".#R\r\n");
  }
  database += "@ C99999  C99999.#BEYOND " + std::string(200, 'b') + "\r\n;" + std::string(90, 'c') + "\r\n";
  dir.write(kDatabaseName, database);

  update();
  EXPECT_EQ(dir.read(kDatabaseName), database);
  EXPECT_EQ(dir.read("LARKP.OLD"), database);
  age();
  EXPECT_EQ(dir.read(kDatabaseName), database);
  EXPECT_EQ(dir.read("LARKP.OLD"), database);
  EXPECT_FALSE(dir.exists("LARK-AGE.DAT"));
}

}  // namespace
}  // namespace lark::testing
