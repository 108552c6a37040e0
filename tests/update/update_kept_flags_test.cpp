// End-to-end: with AGEOK=OK and AGEKEEP=OK the flags of the "LARK-AGE.DAT"
// in place are kept, by position, and ORed with this run's; a file that
// cannot belong to the database, or cannot be read, stops the run before
// anything is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "support/test_platform.h"
#include "update/update_scenario.h"

namespace lark::testing {
namespace {

const std::string kDatabase =
    crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A", "@ QQ2BBB  QQ2BBB.#B", "@ QQ3CCC  QQ3CCC.#C", "@ QQ4DDD  QQ4DDD.#D"});
// Flags for the first three entries: seen, not seen, and a value other
// than 1, which counts as not seen.
const std::string kOlderFlags = crlf({"1", "0", "2"});

struct KeepCase {
  const char* name;
  std::vector<std::string> switches;
  bool flagsBefore;  // kOlderFlags in place before the run
  std::string flagsAfter;
};

class KeptFlags : public UpdateProgramTest, public ::testing::WithParamInterface<KeepCase> {};

// The run names entry 4 and adds a fifth.
TEST_P(KeptFlags, AreOredWithThisRunsByPosition) {
  const KeepCase& c = GetParam();
  configureWith(c.switches);
  database(kDatabase);
  if (c.flagsBefore) dir.write("LARK-AGE.DAT", kOlderFlags);
  message(100, crlf({"R:1 @QQ4DDD.#D", "R:2 @QQ5EEE.#E", "Text"}));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, completeReport({.loading = loadingLines(4),
                                           .start = shownPath(100),
                                           .scanning = {"QQ5EEE.#E Added to Database."},
                                           .last = shownPath(101),
                                           .total = 5,
                                           .added = 1}));
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), c.flagsAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, KeptFlags,
    ::testing::Values(
        KeepCase{"Kept", {"AGEOK=OK", "AGEKEEP=OK"}, true, crlf({"1", "0", "0", "1", "1"})},
        KeepCase{"BothInOneLine", {"AGEOK=OK AGEKEEP=OK"}, true, crlf({"1", "0", "0", "1", "1"})},
        KeepCase{"MissingIsTheMonthsFirstRun", {"AGEOK=OK", "AGEKEEP=OK"}, false, crlf({"0", "0", "0", "1", "1"})},
        KeepCase{"WithoutAgeKeep", {"AGEOK=OK"}, true, crlf({"0", "0", "0", "1", "1"})},
        KeepCase{
            "LastAgeKeepLineDecides", {"AGEOK=OK", "AGEKEEP=OK", "AGEKEEP=NO"}, true, crlf({"0", "0", "0", "1", "1"})},
        KeepCase{"WithoutAgeOkNothingIsWritten", {"AGEKEEP=OK"}, true, kOlderFlags}),
    [](const auto& info) { return std::string(info.param.name); });

using KeptFlagsFile = UpdateProgramTest;

// More flags than entry lines: mostly a database emptied or cut short.
// Writing it would make "LARKP.OLD" the short file and lose the entries
// for good, so the run stops with status 1 and every file as it was.
struct SurplusCase {
  const char* name;
  std::string database;
  int entries;  // the entry lines it holds, as loaded
  std::string problem;
};

std::string surplusProblem(int entries) {
  return "LARK-AGE.DAT holds 3 seen flags for the " + std::to_string(entries) +
         (entries == 1 ? " entry line" : " entry lines") +
         " of ADDRESS.TXT, so they cannot belong to it: restore ADDRESS.TXT from LARKP.OLD if it was cut short, or "
         "delete LARK-AGE.DAT to start the month's flags afresh";
}

class SurplusFlags : public UpdateProgramTest, public ::testing::WithParamInterface<SurplusCase> {};

TEST_P(SurplusFlags, StopTheRunBeforeTheBackupIsWritten) {
  const SurplusCase& c = GetParam();
  configureWith({"AGEOK=OK", "AGEKEEP=OK"});
  database(c.database);
  const std::string backup = crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A", "@ QQ2BBB  QQ2BBB.#B", "@ QQ3CCC  QQ3CCC.#C"});
  dir.write("LARKP.OLD", backup);
  const std::string flags = crlf({"1", "1", "1"});
  dir.write("LARK-AGE.DAT", flags);
  message(100, crlf({"R:1 @QQ2BBB.#B", "Text"}));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, bannerLines() + joinLines(loadingLines(c.entries)) + crlf({"*** " + c.problem}));
  EXPECT_EQ(result.errors, "LARK-UPD: " + c.problem + kErrorLineEnd);
  EXPECT_EQ(dir.read("ADDRESS.TXT"), c.database);
  EXPECT_EQ(dir.read("LARKP.OLD"), backup);
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), flags);
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-AGE.DAT LARK-UPD.CNF LARKP.OLD bbs");
}

INSTANTIATE_TEST_SUITE_P(
    Databases, SurplusFlags,
    ::testing::Values(SurplusCase{"CutShort", crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A", "@ QQ2BBB  QQ2BBB.#B"}), 2,
                                  surplusProblem(2)},
                      SurplusCase{"CutInsideItsLastLine", crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A"}) + "@ QQ2", 2,
                                  surplusProblem(2)},
                      SurplusCase{"CutToOneEntry", crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A"}), 1, surplusProblem(1)},
                      SurplusCase{"Emptied", "", 0, surplusProblem(0)},
                      SurplusCase{"OnlyACtrlZ", "\x1a", 0, surplusProblem(0)}),
    [](const auto& info) { return std::string(info.param.name); });

// As many flags as entry lines belong to the database: kept, not stopped.
TEST_F(KeptFlagsFile, AsManyFlagsAsEntryLinesAreKept) {
  configureWith({"AGEOK=OK", "AGEKEEP=OK"});
  database(crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A", "@ QQ2BBB  QQ2BBB.#B"}));
  dir.write("LARK-AGE.DAT", crlf({"1", "0"}));
  message(100, crlf({"R:1 @QQ2BBB.#B", "Text"}));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output,
            completeReport({.loading = loadingLines(2), .start = shownPath(100), .last = shownPath(101), .total = 2}));
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), crlf({"1", "1"}));
}

// Without AGEKEEP=OK the flags in place are not read: a run writes them
// anew, however many they were.
TEST_F(KeptFlagsFile, WithoutAgeKeepMoreFlagsThanEntryLinesAreWrittenAnew) {
  configureWith({"AGEOK=OK"});
  database(crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A", "@ QQ2BBB  QQ2BBB.#B"}));
  dir.write("LARK-AGE.DAT", crlf({"1", "1", "1"}));
  message(100, crlf({"R:1 @QQ2BBB.#B", "Text"}));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output,
            completeReport({.loading = loadingLines(2), .start = shownPath(100), .last = shownPath(101), .total = 2}));
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), crlf({"0", "1"}));
}

// Entry lines beyond the table's 1850 slots count as entry lines, so their
// flags match; no run can see them, so they stay 0.
TEST_F(KeptFlagsFile, FlagsOfLinesBeyondTheTableAreCountedNotKept) {
  configureWith({"AGEOK=OK", "AGEKEEP=OK"});
  std::string bytes = crlf({"#***START"});
  std::string older;
  char line[32];
  for (int i = 1; i <= 1852; ++i) {
    (void)std::snprintf(line, sizeof line, "@ C%05d  C%05d.#R\r\n", i, i);
    bytes += line;
    older += "1\r\n";
  }
  database(bytes);
  dir.write("LARK-AGE.DAT", older);

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output,
            completeReport(
                {.loading = loadingLines(1850, 2), .start = shownPath(100), .last = shownPath(100), .total = 1850}));
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), older.substr(0, std::size_t{1850} * 3) + crlf({"0", "0"}));
}

struct UnreadableCase {
  const char* name;
  const char* flags;  // the file's bytes; nullptr: a directory of that name
  int code;
};

class UnreadableKeptFlags : public UpdateProgramTest, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableKeptFlags, StopTheRunWithTheirCodeBeforeAnyFileIsWritten) {
  const UnreadableCase& c = GetParam();
  configureWith({"AGEOK=OK", "AGEKEEP=OK"});
  database(kDatabase);
  if (c.flags != nullptr) {
    dir.write("LARK-AGE.DAT", c.flags);
  } else {
    dir.makeDir("LARK-AGE.DAT");
  }
  message(100, crlf({"R:1 @QQ5EEE.#E", "Text"}));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, c.code);
  EXPECT_TRUE(endsWithErrorStop(result.output, bannerLines() + joinLines(loadingLines(4)), c.code));
  EXPECT_EQ(dir.read("ADDRESS.TXT"), kDatabase);
  if (c.flags != nullptr) {
    EXPECT_EQ(dir.read("LARK-AGE.DAT"), c.flags);
  }
  // Not even the "LARK-UPD.NXT" of a first run.
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-AGE.DAT LARK-UPD.CNF bbs");
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableKeptFlags,
                         ::testing::Values(UnreadableCase{"NotANumber", "1\r\nseen\r\n0\r\n", 106},
                                           UnreadableCase{"ADirectory", nullptr, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lark::testing
