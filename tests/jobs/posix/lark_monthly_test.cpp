// lark-monthly, the monthly cycle the systemd unit and the cron example run,
// on copies of the example setup: whatever LARK-UPD.CNF says about AGEOK=,
// the update run writes the seen flags and LARK-AGE consumes them, and the
// settings file is afterwards byte for byte what it was. Without AGEKEEP=OK
// in force it warns on standard error.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>  // NOLINT(modernize-deprecated-headers): POSIX nanosleep
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "support/months.h"
#include "support/posix/background_run.h"
#include "support/posix/refused_call.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace lark::testing {
namespace {

namespace fs = std::filesystem;

std::string loginOf(uid_t user) {
  const passwd* entry = getpwuid(user);  // NOLINT(concurrency-mt-unsafe): the test has one thread
  return entry != nullptr ? std::string(entry->pw_name) : "user " + std::to_string(user);
}

const std::string kSettingsStart = crlf({"; LARK-UPD settings for QQ1HOM", "LARKFILE=ADDRESS.TXT", "BBSMAILDIR=BBS\\"});

// The ages after one month: the entries seen in the example's mail at 0, the
// unseen QQ7FAR from 5 to 6 (kept at AGE=6), QQ6ISL and QZ2DLT deleted.
// Without the seen flags every entry would age instead.
const std::string kAgesAfterTheCycle = crlf({"0", "0", "0", "0", "0", "6", "0", "0", "0", "0", "0", "0"});

class LarkMonthly : public ::testing::Test {
 protected:
  ScratchDir tree;  // the installed layout: the script and, where it looks, the programs
  ScratchDir bbs;   // the BBS directory, a copy of the example setup

  void SetUp() override {
    fs::path scriptDir = fs::path(tree.path()) / "libexec" / "lark-bbs";
    fs::create_directories(scriptDir);
    fs::copy_file(LARK_MONTHLY_SCRIPT, scriptDir / "lark-monthly");
    fs::path binDir = (scriptDir / LARK_BIN_FROM_SCRIPT_DIR).lexically_normal();
    fs::create_directories(binDir);
    fs::create_symlink(updateProgram(), binDir / "LARK-UPD");
    fs::create_symlink(ageingProgram(), binDir / "LARK-AGE");
    script = (scriptDir / "lark-monthly").string();

    fs::copy(LARK_EXAMPLES_DIR, bbs.path(), fs::copy_options::recursive);
    fs::remove(bbs.file("LARK-UPD.CNF"));
    // The last ageing run was a month ago, whatever month this runs in.
    bbs.write("LARK-AGE.SYS",
              std::to_string(monthsAgo(1)) + "\r\n" + crlf({"0", "0", "1", "2", "3", "6", "5", "0", "4", "8"}));
  }

  ProgramResult cycle() { return runProgram(script, bbs.path()); }

  void expectTheAgeingDone(const ProgramResult& result) {
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find("*** There were 2 BBS's Deleted & 12 Stored. \r\n"), std::string::npos)
        << result.output;
    EXPECT_EQ(bbs.read("LARK-AGE.SYS"), std::to_string(monthsAgo(0)) + "\r\n" + kAgesAfterTheCycle);
    EXPECT_FALSE(bbs.exists("LARK-AGE.DAT"));
  }

  std::string script;
};

TEST_F(LarkMonthly, SettingsWithoutAnAgeokLineGetTheFlagsAndComeBackAsTheyWere) {
  const std::string settings = kSettingsStart + "\x1A";
  bbs.write("LARK-UPD.CNF", settings);

  expectTheAgeingDone(cycle());
  EXPECT_EQ(bbs.read("LARK-UPD.CNF"), settings);
  EXPECT_FALSE(bbs.exists("LARK-UPD.CNF.LARK-MONTHLY"));
  EXPECT_FALSE(bbs.exists("LARK-UPD.CNF.LARK-MONTHLY-NEW"));
}

TEST_F(LarkMonthly, AnAgeokNoOnALastLineWithoutLineEndIsOverruled) {
  const std::string settings = kSettingsStart + "AGEOK=NO";
  bbs.write("LARK-UPD.CNF", settings);

  expectTheAgeingDone(cycle());
  EXPECT_EQ(bbs.read("LARK-UPD.CNF"), settings);
}

TEST_F(LarkMonthly, TextAfterTheCtrlZStaysAfterIt) {
  // A second Ctrl-Z block, as some DOS editors leave one: an AGEOK= after
  // the first Ctrl-Z is not part of the settings and stays after it, where
  // the update run refuses it as every run does; nothing is aged.
  const std::string settings = kSettingsStart + "AGEOK=NO\r\n\x1A" + "AGEOK=XX\r\n";
  bbs.write("LARK-UPD.CNF", settings);
  const std::string ages = bbs.read("LARK-AGE.SYS");

  ProgramResult result = cycle();
  EXPECT_EQ(result.exitStatus, 1) << result.output;
  EXPECT_NE(result.errors.find("LARK-UPD: LARK-UPD.CNF has AGEOK= after the Ctrl-Z in line 6, which a run never "
                               "reads: delete that Ctrl-Z, or what follows it\n"),
            std::string::npos)
      << result.errors;
  EXPECT_EQ(bbs.read("LARK-AGE.SYS"), ages);
  EXPECT_EQ(bbs.read("LARK-UPD.CNF"), settings);
}

TEST_F(LarkMonthly, ALowerCaseSettingsFileIsFoundAndKeepsItsName) {
  const std::string settings = kSettingsStart;
  bbs.write("lark-upd.cnf", settings);

  expectTheAgeingDone(cycle());
  EXPECT_EQ(bbs.read("lark-upd.cnf"), settings);
  EXPECT_FALSE(bbs.exists("LARK-UPD.CNF"));
}

TEST_F(LarkMonthly, ASettingsFileThatIsALinkStaysALink) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "a run as root refuses a link at the settings name (AsRootRefusesASetupThatIsNotRootsAlone)";
  }
  const std::string settings = kSettingsStart;
  bbs.write("conf/LARK-UPD.CNF", settings);
  fs::create_symlink("conf/LARK-UPD.CNF", bbs.file("LARK-UPD.CNF"));

  expectTheAgeingDone(cycle());
  EXPECT_TRUE(fs::is_symlink(bbs.file("LARK-UPD.CNF")));
  EXPECT_EQ(bbs.read("conf/LARK-UPD.CNF"), settings);
  EXPECT_EQ(bbs.listing("conf"), "LARK-UPD.CNF");
}

TEST_F(LarkMonthly, ACopyLeftByAKilledCycleIsPutBackFirst) {
  // A cycle killed while it ran left its rewritten settings and the copy of
  // the operator's beside them.
  const std::string settings = kSettingsStart + "AGEOK=NO\r\n";
  bbs.write("LARK-UPD.CNF.LARK-MONTHLY", settings);
  bbs.write("LARK-UPD.CNF", settings + "AGEOK=OK\r\n");
  bbs.write("LARK-UPD.CNF.LARK-MONTHLY-NEW", settings);

  expectTheAgeingDone(cycle());
  EXPECT_EQ(bbs.read("LARK-UPD.CNF"), settings);
  EXPECT_FALSE(bbs.exists("LARK-UPD.CNF.LARK-MONTHLY"));
  EXPECT_FALSE(bbs.exists("LARK-UPD.CNF.LARK-MONTHLY-NEW"));
}

TEST_F(LarkMonthly, AFailedUpdateRunSkipsTheAgeingAndGivesItsStatus) {
  const std::string settings = crlf({"LARKFILE=ADDRESS.TXT"});  // no BBSMAILDIR=: status 1
  bbs.write("LARK-UPD.CNF", settings);
  const std::string ages = bbs.read("LARK-AGE.SYS");
  const std::string database = bbs.read("ADDRESS.TXT");

  ProgramResult result = cycle();
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.output.find("*** BBSMAILDIR= not found in LARK-UPD.CNF"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("AGEING"), std::string::npos) << result.output;
  EXPECT_EQ(bbs.read("LARK-AGE.SYS"), ages);
  EXPECT_EQ(bbs.read("ADDRESS.TXT"), database);
  EXPECT_EQ(bbs.read("LARK-UPD.CNF"), settings);
  EXPECT_FALSE(bbs.exists("LARK-UPD.CNF.LARK-MONTHLY"));
}

// The service's start timeout, like timeout(1), stops the cycle by a
// SIGTERM to all its processes: the cycle fails with status 255, LARK-AGE
// never runs, and the settings are back as they were.
TEST_F(LarkMonthly, ACycleStoppedByATimeLimitFailsAndPutsTheSettingsBack) {
  const std::string settings = kSettingsStart + "AGEOK=NO\r\n";
  bbs.write("LARK-UPD.CNF", settings);
  const std::string ages = bbs.read("LARK-AGE.SYS");
  const std::string waiting = tree.file("waiting");
  pid_t child = startInBackground(script, bbs.path(),
                                  {.environment = holdingOpenOf("M_000101.MES", waiting), .ownProcessGroup = true});

  EXPECT_EQ(statusOfAJobStoppedAtMark(child, waiting), 255);
  EXPECT_EQ(bbs.read("LARK-UPD.CNF"), settings);
  EXPECT_EQ(bbs.read("LARK-AGE.SYS"), ages);
  EXPECT_FALSE(bbs.exists("LARK-AGE.DAT"));
  EXPECT_FALSE(bbs.exists("LARK-UPD.CNF.LARK-MONTHLY"));
  EXPECT_FALSE(bbs.exists("LARK-UPD.CNF.LARK-MONTHLY-NEW"));
}

// The example's own settings keep the month's flags: the sightings of the
// update runs between two ageing runs all count, not only the cycle's own
// (which here hears nothing new), and nothing warns.
TEST_F(LarkMonthly, TheExampleSettingsKeepTheFlagsOfTheMonthsRuns) {
  fs::copy_file(fs::path(LARK_EXAMPLES_DIR) / "LARK-UPD.CNF", bbs.file("LARK-UPD.CNF"));
  ASSERT_EQ(runProgram(updateProgram(), bbs.path()).exitStatus, 0);

  ProgramResult result = cycle();

  expectTheAgeingDone(result);
  EXPECT_NE(result.output.find("*** Total No. in Database: 14  No. Updated: 0  No. Added: 0\r\n"), std::string::npos)
      << result.output;
  EXPECT_EQ(result.errors, "");
}

// Whether AGEKEEP=OK is in force, read by the settings rules: the last line
// that holds the key decides, its two characters after the "=", within the
// first 81 characters of the line, before a Ctrl-Z.
struct KeepCase {
  const char* label;
  std::string lines;
  bool warns;
  int status = 0;            // a key after the Ctrl-Z stays there, and the update run refuses it
  const char* refusal = "";  // what it says then
};

class KeepSwitch : public LarkMonthly, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(KeepSwitch, WarnsWhenTheMonthsFlagsAreNotKept) {
  bbs.write("LARK-UPD.CNF", kSettingsStart + GetParam().lines);

  ProgramResult result = cycle();

  EXPECT_EQ(result.exitStatus, GetParam().status) << result.output;
  EXPECT_EQ(result.errors, GetParam().warns ? "lark-monthly: warning: AGEKEEP=OK is not set in LARK-UPD.CNF: only "
                                              "the BBSs that this cycle's update run hears count as seen, and those "
                                              "heard earlier in the month age and may be deleted; add AGEKEEP=OK "
                                              "(see LARK-UPD(1))\n" +
                                                  std::string(GetParam().refusal)
                                            : std::string(GetParam().refusal));
}

INSTANTIATE_TEST_SUITE_P(Settings, KeepSwitch,
                         ::testing::Values(KeepCase{"Missing", crlf({"AGEOK=OK"}), true},
                                           KeepCase{"On", crlf({"AGEKEEP=OK"}), false},
                                           KeepCase{"OnAmongOtherKeys", crlf({"; AGEOK=OK AGEKEEP=OKAY"}), false},
                                           KeepCase{"LastLineDecides", crlf({"AGEKEEP=OK", "AGEKEEP=NO"}), true},
                                           KeepCase{"LowerCaseValue", crlf({"AGEKEEP=ok"}), true},
                                           KeepCase{"AfterTheCtrlZ", "\x1A" + crlf({"AGEKEEP=OK"}), true, 1,
                                                    "LARK-UPD: LARK-UPD.CNF has AGEKEEP= after the Ctrl-Z in "
                                                    "line 5, which a run never reads: delete that Ctrl-Z, or "
                                                    "what follows it\n"},
                                           KeepCase{"LastLineWithoutLineEnd", "AGEKEEP=OK", false},
                                           KeepCase{"PastColumn81", crlf({std::string(75, ' ') + "AGEKEEP=OK"}), true}),
                         [](const auto& info) { return std::string(info.param.label); });

// A key after the Ctrl-Z, which the update run refuses with a guard, stays
// after it in the cycle's settings: the update run stops, LARK-AGE never
// runs, no entry is aged or deleted, and the settings come back as they were.
TEST_F(LarkMonthly, AKeyAfterTheCtrlZStopsTheCycleAsItStopsARun) {
  const std::string settings = kSettingsStart + "\x1A" + crlf({"AGEKEEP=OK"});
  bbs.write("LARK-UPD.CNF", settings);
  const std::string ages = bbs.read("LARK-AGE.SYS");
  const std::string database = bbs.read("ADDRESS.TXT");

  ProgramResult result = cycle();
  EXPECT_EQ(result.exitStatus, 1) << result.output;
  // Line 5 of the cycle's settings: AGEOK=OK is line 4.
  EXPECT_NE(result.errors.find("LARK-UPD: LARK-UPD.CNF has AGEKEEP= after the Ctrl-Z in line 5, which a run never "
                               "reads: delete that Ctrl-Z, or what follows it\n"),
            std::string::npos)
      << result.errors;
  EXPECT_EQ(bbs.read("LARK-AGE.SYS"), ages);
  EXPECT_EQ(bbs.read("ADDRESS.TXT"), database);
  EXPECT_EQ(bbs.read("LARK-UPD.CNF"), settings);
  EXPECT_FALSE(bbs.exists("LARK-UPD.CNF.LARK-MONTHLY"));
}

// What stands at the name of the copy that an interrupted cycle leaves, if
// it is no file of this user's (a link to a file the attacker wants
// overwritten, a directory), is refused: status 1, the file it leads to and
// the settings untouched, nothing run.
TEST_F(LarkMonthly, ACopyThatIsNoFileOfThisUserIsRefused) {
  const std::string settings = kSettingsStart;
  struct Planted {
    const char* label;
    void (*plant)(ScratchDir& bbs, ScratchDir& tree);
  };
  const Planted planted[] = {
      {"ALink",
       [](ScratchDir& bbs, ScratchDir& tree) {
         fs::create_symlink(tree.file("victim"), bbs.file("LARK-UPD.CNF.LARK-MONTHLY"));
       }},
      {"ADirectory", [](ScratchDir& bbs, ScratchDir&) { bbs.makeDir("LARK-UPD.CNF.LARK-MONTHLY"); }},
  };
  const std::string ages = bbs.read("LARK-AGE.SYS");
  for (const Planted& plant : planted) {
    SCOPED_TRACE(plant.label);
    bbs.write("LARK-UPD.CNF", settings);
    tree.write("victim", "#!/bin/sh\n");
    plant.plant(bbs, tree);
    ProgramResult result = cycle();
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors,
              "lark-monthly: LARK-UPD.CNF.LARK-MONTHLY is not a file of this user, root or the directory's owner: "
              "refused; remove it\n");
    EXPECT_EQ(tree.read("victim"), "#!/bin/sh\n");
    EXPECT_EQ(bbs.read("LARK-UPD.CNF"), settings);
    EXPECT_EQ(bbs.read("LARK-AGE.SYS"), ages);
    fs::remove_all(bbs.file("LARK-UPD.CNF.LARK-MONTHLY"));
  }
}

// A directory where the cycles before wrote the new settings by a fixed
// name no longer matters: the new settings go to a new name of their own.
TEST_F(LarkMonthly, NothingIsWrittenThroughTheOldFixedName) {
  const std::string settings = kSettingsStart;
  bbs.write("LARK-UPD.CNF", settings);
  bbs.makeDir("LARK-UPD.CNF.LARK-MONTHLY-NEW");

  expectTheAgeingDone(cycle());
  EXPECT_EQ(bbs.read("LARK-UPD.CNF"), settings);
  EXPECT_EQ(bbs.listing("LARK-UPD.CNF.LARK-MONTHLY-NEW"), "");
}

// Another user's link at the settings name, or another user's settings file
// (in a directory of root's), is refused as the programs refuse it: a run as
// root would otherwise write where that user wants.
TEST_F(LarkMonthly, SettingsOfAnotherUserAreRefused) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "giving a file to another user needs root";
  }
  const std::string ages = bbs.read("LARK-AGE.SYS");
  tree.write("victim", "#!/bin/sh\n");
  fs::create_symlink(tree.file("victim"), bbs.file("LARK-UPD.CNF"));
  ASSERT_EQ(lchown(bbs.file("LARK-UPD.CNF").c_str(), 65534, 65534), 0);
  ProgramResult linked = cycle();
  EXPECT_EQ(linked.exitStatus, 1);
  EXPECT_EQ(linked.errors, "lark-monthly: LARK-UPD.CNF is a symbolic link of another user: refused\n");
  EXPECT_EQ(tree.read("victim"), "#!/bin/sh\n");
  EXPECT_FALSE(fs::exists(tree.file("victim.LARK-MONTHLY")));

  fs::remove(bbs.file("LARK-UPD.CNF"));
  bbs.write("LARK-UPD.CNF", kSettingsStart);
  ASSERT_EQ(chown(bbs.file("LARK-UPD.CNF").c_str(), 65534, 65534), 0);
  ProgramResult owned = cycle();
  EXPECT_EQ(owned.exitStatus, 1);
  EXPECT_EQ(owned.errors, "lark-monthly: run as root with a LARK-UPD.CNF of " + loginOf(65534) +
                              ": its settings could send root to any file, so nothing was read or changed - run it "
                              "as " +
                              loginOf(65534) + ": runuser -u " + loginOf(65534) + " -- " + script + "\n");
  EXPECT_EQ(bbs.read("LARK-UPD.CNF"), kSettingsStart);
  EXPECT_EQ(bbs.read("LARK-AGE.SYS"), ages);
}

// Run as root by hand, the cycle works only where the setup is root's
// alone, as the programs do: in a directory of another user, or with
// settings that others may write, it stops before it edits LARK-UPD.CNF.
TEST_F(LarkMonthly, AsRootRefusesASetupThatIsNotRootsAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "the rule is that of a run as root";
  struct Case {
    const char* label;
    void (*arrange)(const ScratchDir& bbs);
    std::string reason;
    std::string remedy;
  };
  const std::string owner = loginOf(65534);
  const Case cases[] = {
      {"DirectoryOfAnotherUser", [](const ScratchDir& bbs) { ASSERT_EQ(chown(bbs.path().c_str(), 65534, 65534), 0); },
       "in a directory of " + owner, "run it as " + owner + ": runuser -u " + owner + " -- " + script},
      {"GroupWritableDirectory", [](const ScratchDir& bbs) { ASSERT_EQ(chmod(bbs.path().c_str(), 02775), 0); },
       "in a directory that users other than root may write",
       "let root alone write it (chmod go-w), or run it as the job's user: runuser -u USER -- " + script},
      {"GroupWritableSettings",
       [](const ScratchDir& bbs) { ASSERT_EQ(chmod(bbs.file("LARK-UPD.CNF").c_str(), 0664), 0); },
       "with a LARK-UPD.CNF that users other than root may write",
       "let root alone write LARK-UPD.CNF (chmod go-w), or run it as the job's user: runuser -u USER -- " + script},
      {"GroupWritableAgeingSettings",
       [](const ScratchDir& bbs) { ASSERT_EQ(chmod(bbs.file("LARK-AGE.CNF").c_str(), 0664), 0); },
       "with a LARK-AGE.CNF that users other than root may write",
       "let root alone write LARK-AGE.CNF (chmod go-w), or run it as the job's user: runuser -u USER -- " + script},
      {"SettingsLink",
       [](const ScratchDir& bbs) {
         fs::rename(bbs.file("LARK-UPD.CNF"), bbs.file("kept.cnf"));
         fs::create_symlink("kept.cnf", bbs.file("LARK-UPD.CNF"));
       },
       "with a LARK-UPD.CNF that is a symbolic link",
       "put the file itself in its place, or run it as the job's user: runuser -u USER -- " + script},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir setup;
    fs::copy(bbs.path(), setup.path(), fs::copy_options::recursive);
    setup.write("LARK-UPD.CNF", kSettingsStart);
    ASSERT_EQ(chmod(setup.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(setup.file("LARK-UPD.CNF").c_str(), 0644), 0);
    c.arrange(setup);
    const auto before = setup.contents();
    const std::string names = setup.listing();

    ProgramResult result = runProgram(script, setup.path());

    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors, "lark-monthly: run as root " + c.reason +
                                 ": its settings could send root to any file, so nothing was read or changed - " +
                                 c.remedy + "\n");
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(setup.contents(), before);
    EXPECT_EQ(setup.listing(), names);
  }
}

TEST_F(LarkMonthly, NoSettingsFileStopsWithCodeTwoAndLeavesNothing) {
  const std::string listing = bbs.listing();

  ProgramResult result = cycle();
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(bbs.listing(), listing);
}

}  // namespace
}  // namespace lark::testing
